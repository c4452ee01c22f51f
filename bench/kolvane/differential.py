#!/usr/bin/env python3
"""Runs two builds of kolvane on the same generated and damaged shader files and compares what
they make byte for byte: `kolvane --info FILE` on every file alone (standard output, standard
error, exit status), and a creation (`kolvane` with no arguments) in directories of them (the
catalog, standard output, standard error, exit status).

    differential.py OLD NEW [--files N] [--mutants N] [--per-dir N] [--seed S] [--tmp DIR]
                    [--jobs N] [--keep]

The damaged files are made from generated ones by one or more of: a byte replaced (by one of
the bytes the reader treats apart: blanks, tabs, CR, LF, NUL, "#", "-", "+", ".", digits,
letters, or any byte), a line removed, doubled, joined to the next or made longer than a section
line, a number replaced (by values at and past the 16-bit bounds, signs, hexadecimal, exponents,
infinity, NaN, nothing), the file cut at any byte, a section cut short, a comment line put in,
extra blanks, and CR LF line ends. Exit status 1 when any output differs; the first
differences are printed.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import gen_slo  # noqa: E402

SPECIAL = b" \t\r\n\x00#-+.0123456789aZ_x\x1a\x7f\xff"
NUMBERS = [b"0", b"-0", b"7", b"-1", b"999", b"1000", b"32767", b"32768", b"-32768", b"-32769",
           b"65535", b"99999", b"123456", b"+5", b"--3", b"0x1f", b"0x", b"1e40", b"-1e-50",
           b"1.5", b".5", b"5.", b"inf", b"infinity", b"infx", b"nan", b"NAN(12)", b"", b"12a",
           b"00012", b"000000000007", b"3.4028236e38", b"1e-46", b"0.1f"]


def mutate(data, rng):
    """One damaged copy of a shader file's bytes."""
    lines = data.split(b"\n")
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        kind = rng.randrange(12)
        if kind == 0 and data:  # a byte replaced
            i = rng.randrange(len(data))
            b = rng.choice(SPECIAL) if rng.random() < 0.8 else rng.randrange(256)
            data = data[:i] + bytes([b]) + data[i + 1:]
        elif kind == 1 and len(lines) > 1:  # a line removed
            del lines[rng.randrange(len(lines))]
            data = b"\n".join(lines)
        elif kind == 2 and lines:  # a line doubled
            i = rng.randrange(len(lines))
            lines.insert(i, lines[i])
            data = b"\n".join(lines)
        elif kind == 3 and len(lines) > 1:  # a line joined to the next
            i = rng.randrange(len(lines) - 1)
            lines[i:i + 2] = [lines[i] + rng.choice([b"", b" ", b"\t"]) + lines[i + 1]]
            data = b"\n".join(lines)
        elif kind == 4 and lines:  # a line longer than a section line (or just long)
            i = rng.randrange(len(lines))
            lines[i] += b" " + b" ".join([b"1"] * rng.choice([40, 500, 520, 1100]))
            data = b"\n".join(lines)
        elif kind == 5:  # a number replaced
            spans = []
            start = None
            for j, c in enumerate(data):
                if 48 <= c <= 57 or c == 45:
                    if start is None:
                        start = j
                elif start is not None:
                    spans.append((start, j))
                    start = None
            if spans:
                a, b = rng.choice(spans)
                data = data[:a] + rng.choice(NUMBERS) + data[b:]
        elif kind == 6 and data:  # cut at any byte
            data = data[:rng.randrange(len(data))]
        elif kind == 7 and len(lines) > 2:  # a section cut short: lines from here on dropped
            data = b"\n".join(lines[:rng.randrange(2, len(lines))]) + rng.choice([b"", b"\n"])
        elif kind == 8 and lines:  # a comment line put in
            i = rng.randrange(len(lines))
            lines.insert(i, rng.choice([b"#", b"# note", b"#" + b"x" * 1100]))
            data = b"\n".join(lines)
        elif kind == 9 and lines:  # blanks doubled, or leading and trailing blanks
            i = rng.randrange(len(lines))
            lines[i] = rng.choice([lines[i].replace(b" ", b"  "), b" " + lines[i],
                                   lines[i] + b" ", lines[i].replace(b" ", b"\t")])
            data = b"\n".join(lines)
        elif kind == 10:  # CR LF line ends
            data = data.replace(b"\n", b"\r\n")
        elif kind == 11 and lines:  # a word made long
            i = rng.randrange(len(lines))
            lines[i] = b"w" * rng.choice([98, 99, 100, 200]) + lines[i]
            data = b"\n".join(lines)
        lines = data.split(b"\n")
    return data


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env={"PATH": "/usr/bin:/bin", "HOME": cwd},
                       timeout=120)
    return p.returncode, p.stdout, p.stderr


def compare_info(old, new, path):
    d = os.path.dirname(path)
    name = os.path.basename(path)
    a = run([old, "--info", name], d)
    b = run([new, "--info", name], d)
    return (None if a == b else "--info %s: %s" % (path, describe(a, b))), b[0] == 0


def compare_create(old, new, src, work):
    """A creation in a copy of directory `src` by each build."""
    results = []
    for label, prog in (("old", old), ("new", new)):
        d = os.path.join(work, label)
        shutil.rmtree(d, ignore_errors=True)
        shutil.copytree(src, d)
        status, out, err = run([prog], d)
        files = {}
        for f in ("shaders.txt", "shaders.bak", "shaders.tmp"):
            p = os.path.join(d, f)
            if os.path.exists(p):
                with open(p, "rb") as fh:
                    files[f] = fh.read()
        results.append((status, out, err, files))
    a, b = results
    return None if a == b else "creation in %s: %s" % (src, describe(a, b))


def describe(a, b):
    names = ["exit status", "standard output", "standard error", "files"]
    for n, x, y in zip(names, a, b):
        if x != y:
            return "%s differs: %r / %r" % (n, shorten(x), shorten(y))
    return "?"


def shorten(v):
    s = repr(v)
    return s if len(s) < 300 else s[:300] + "..."


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--files", type=int, default=200, help="generated files (default 200)")
    ap.add_argument("--mutants", type=int, default=3000, help="damaged files (default 3000)")
    ap.add_argument("--per-dir", type=int, default=50, help="files a creation directory")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    root = tempfile.mkdtemp(prefix="kolvane-diff-", dir=args.tmp)
    rng = random.Random(args.seed)
    try:
        gen = os.path.join(root, "gen")
        gen_slo.generate(gen, args.files, seed=args.seed)
        originals = sorted(os.listdir(gen))
        texts = []
        for f in originals:
            with open(os.path.join(gen, f), "rb") as fh:
                texts.append(fh.read())
        # Every file goes in a directory of its own kind: the generated ones as they are, then
        # the damaged ones, named so that they do not collide.
        dirs = []
        files = []

        def new_dir():
            d = os.path.join(root, "d%04d" % len(dirs))
            os.mkdir(d)
            dirs.append(d)
            return d

        d = new_dir()
        for f, t in zip(originals, texts):
            p = os.path.join(d, f)
            with open(p, "wb") as fh:
                fh.write(t)
            files.append(p)
        for i in range(args.mutants):
            if i % args.per_dir == 0:
                d = new_dir()
            p = os.path.join(d, "m%05d.slo" % i)
            with open(p, "wb") as fh:
                fh.write(mutate(texts[rng.randrange(len(texts))], rng))
            files.append(p)
        print("%d files (%d damaged) in %d directories" % (len(files), args.mutants, len(dirs)))

        problems = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            infos = list(pool.map(lambda p: compare_info(old, new, p), files))
            problems += [r for r, _ in infos if r]
            accepted = sum(1 for _, ok in infos if ok)
            works = [os.path.join(root, "work%04d" % i) for i in range(len(dirs))]
            for w in works:
                os.mkdir(w)
            problems += [r for r in pool.map(lambda dw: compare_create(old, new, *dw),
                                             zip(dirs, works)) if r]
        print("--info runs compared: %d; creations compared: %d" % (len(files), len(dirs)))
        print("files giving an entry: %d of %d" % (accepted, len(files)))
        if problems:
            print("%d differences; the first:" % len(problems))
            for p in problems[:10]:
                print("  " + p)
            return 1
        print("no differences")
        return 0
    finally:
        if args.keep:
            print("data kept in %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
