#!/usr/bin/env python3
"""Writes a large catalog "shaders.txt" for the kolvane update benchmarks.

    gen_catalog.py FILE COUNT [--seed S]

The entries stand exactly as kolvane's writer puts them (CR LF line ends): a header with the
shader type code and name, one line per parameter with its type code, name and default text,
and an empty line. Shaders are light, surface, displacement and volume shaders with realistic
names, distinct within the catalog, and 0 to 10 parameters of mixed types; a few parameters have
no default. entry_name(i) gives the name of entry i (from 0). Output depends only on the
arguments.
"""

import argparse
import os
import random
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_slo  # noqa: E402

WORDS = ["marble", "wood", "brick", "granite", "plastic", "metal", "chrome", "rust", "glass",
         "cloth", "velvet", "leather", "bark", "stone", "slate", "tile", "water", "cloud",
         "fog", "smoke", "spot", "point", "area", "distant", "ambient", "bumpy", "dented",
         "ripple", "grain", "veined", "cellular", "turbulent", "plaster", "copper", "gold",
         "terrazzo", "parquet", "screen", "glow", "fresnel"]
SUFFIXES = ["", "", "_old", "_fine", "_rough", "_v2", "_hq", "_aniso", "_tiled", "_soft"]
KIND_OF = {"spot": "light", "point": "light", "area": "light", "distant": "light",
           "ambient": "light", "bumpy": "displacement", "dented": "displacement",
           "ripple": "displacement", "fog": "volume", "smoke": "volume", "cloud": "volume"}


def entry_name(i):
    """Name of entry i: a word, a variant and the entry's number, so names are distinct."""
    word = WORDS[(i * 7919) % len(WORDS)]
    return "%s%s_%06d" % (word, SUFFIXES[(i // len(WORDS)) % len(SUFFIXES)], i)


def entry(i, seed):
    name = entry_name(i)
    rng = random.Random("%s/catalog/%d" % (seed, i))
    kind = KIND_OF.get(name.split("_")[0], "surface")
    code = {k[0]: k[2] for k in gen_slo.KINDS}[kind]
    lines = ['(%d "%s")' % (code, name)]
    if rng.random() >= 0.05:
        for t, pname, dflt in gen_slo.make_params(rng, kind):
            text = "" if rng.random() < 0.08 else gen_slo.default_text(t, dflt)
            lines.append('(%d "%s" "%s")' % (gen_slo.CATALOG_CODE[t], pname, text))
    lines.append("")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def generate(path, count, seed=1):
    with open(path, "wb") as f:
        for i in range(count):
            f.write(entry(i, seed))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("file")
    ap.add_argument("count", type=int)
    ap.add_argument("--seed", default="1")
    a = ap.parse_args()
    if a.count < 0:
        ap.error("bad count")
    generate(a.file, a.count, a.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
