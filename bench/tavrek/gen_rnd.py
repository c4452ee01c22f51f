#!/usr/bin/env python3
"""Writes a replay file (".rnd") of a given size with a realistic mix of records: mostly
polygons (RDPOLY) and continuously shaded polygons (RDCPOLY, half of them with shade values),
some pixel packets, colour maps and colour ranges, now and then a screen clear.

usage: gen_rnd.py OUTPUT [--mb 200] [--seed 1] [--no-clear]

--no-clear leaves the screen clears out, so that a picture of the file has every polygon to draw.
"""
import argparse
import random
import struct

MAGIC = b"Corvantix Rendering Slide\r\n"
XDOTS, YDOTS = 1280, 1024


def header():
    writer = b"tavrek benchmark generator".ljust(70, b"\0")
    device = struct.pack("<BBhhhhhhhh", 1, 4, XDOTS, YDOTS, 256, 255, 64, 1, 1, 0)
    return MAGIC + b"W" + bytes(12) + writer + device


def vertices(rng, n):
    cx, cy = rng.randrange(XDOTS), rng.randrange(YDOTS)
    out = []
    for _ in range(n):
        out += [max(0, min(XDOTS - 1, cx + rng.randint(-40, 40))),
                max(0, min(YDOTS - 1, cy + rng.randint(-40, 40)))]
    return struct.pack("<%dh" % (2 * n), *out)


def vertex_count(rng):
    return rng.choices([3, 4, 5, 6, 8], weights=[50, 30, 10, 6, 4])[0]


def poly(rng):
    n = vertex_count(rng)
    return (b"\x0a" + struct.pack("<Hhhh", rng.randrange(4), rng.randrange(256),
                                  rng.randrange(256), n) + vertices(rng, n))


def cpoly(rng):
    n = vertex_count(rng)
    shaded = rng.random() < 0.5
    flags = (0x10 if shaded else 0) | rng.randrange(4)
    colours = [rng.random() for _ in range(6)]
    rec = (b"\x0d" + struct.pack("<H7dh", flags, *colours, rng.random(), n) +
           vertices(rng, n))
    if shaded:
        rec += struct.pack("<%dd" % n, *[rng.random() for _ in range(n)])
    return rec


def packet(rng):
    length = rng.randrange(16, 640)
    return (b"\x0e" + struct.pack("<hhhh", rng.randrange(XDOTS), rng.randrange(YDOTS),
                                  rng.randrange(1, 9), length) + rng.randbytes(length))


def colour_map(rng):
    entries = b"".join(b"\x08" + struct.pack("<hhhh", i, rng.randrange(256), rng.randrange(256),
                                             rng.randrange(256)) for i in range(16))
    return b"\x07" + entries + b"\x09"


def crange(rng):
    return b"\x0c" + struct.pack("<ddhdddd", rng.random(), 1 + rng.random(), rng.randrange(4),
                                 rng.random(), rng.random(), rng.random(), rng.random())


KINDS = [(poly, 48), (cpoly, 44), (packet, 3), (colour_map, 2), (crange, 2.5),
         (lambda rng: b"\x06", 0.5)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output")
    ap.add_argument("--mb", type=float, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-clear", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    kinds = KINDS[:-1] if args.no_clear else KINDS
    makers = [k for k, _ in kinds]
    weights = [w for _, w in kinds]
    # A pool of distinct records, drawn from at random: fast to write, and varied enough that
    # the dumper sees no repeating pattern.
    pool = [rng.choices(makers, weights)[0](rng) for _ in range(200_000)]
    target = int(args.mb * 1_000_000)
    with open(args.output, "wb") as f:
        written = f.write(header())
        # Whole records only, so that the dump ends normally; the last one may pass the target.
        while target - written > 4_000_000:
            written += f.write(b"".join(rng.choices(pool, k=20_000)))
        while written < target:
            written += f.write(rng.choice(pool))

if __name__ == "__main__":
    main()
