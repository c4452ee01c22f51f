#!/usr/bin/env python3
"""Writes a "rendermn.ini" of name mappings for the kolvane benchmarks.

    gen_ini.py FILE COUNT [--seed S]

Each line maps a long file name (textures, shadow maps, shaders, libraries of a production,
some in subdirectories) onto the DOS name to open for it, as a site keeps them for files
copied to DOS: "long-name  DOS-NAME". None of the long names is one that kolvane asks for when
it reads the generated shaders (sh00001.slo and so on). Output depends only on the arguments.
"""

import argparse
import random
import sys

DIRS = ["", "", "", "textures/", "maps/", "shadows/", "shaders/", "lib/"]
WORDS = ["weathered", "copper", "panel", "oak", "floor", "planks", "granite", "counter",
         "brushed", "steel", "rusty", "bolts", "cracked", "plaster", "ceiling", "mossy",
         "cobble", "street", "velvet", "curtain", "stained", "glass", "window", "marble",
         "column", "frosted", "checker", "board", "terrazzo", "lobby", "spotlight", "key"]
EXTS = [".tex", ".tex", ".tx", ".shd", ".slo", ".slb", ".map", ".env"]


def line(i, rng):
    words = rng.sample(WORDS, rng.randint(2, 4))
    ext = rng.choice(EXTS)
    long_name = "%s%s_%04d%s" % (rng.choice(DIRS), "_".join(words), i, ext)
    dos = ("%s%03d" % ("".join(w[:2] for w in words)[:5], i % 1000)).upper() + ext.upper()
    return "%s%s%s\n" % (long_name, " " * rng.randint(1, 4), dos)


def generate(path, count, seed=1):
    rng = random.Random("%s/ini" % seed)
    with open(path, "w", newline="") as f:
        f.write("# long file names and the DOS names to open for them\n")
        for i in range(1, count + 1):
            f.write(line(i, rng))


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
