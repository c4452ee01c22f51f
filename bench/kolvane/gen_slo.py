#!/usr/bin/env python3
"""Writes realistic compiled shader object files (.slo) for the kolvane benchmarks.

Each file holds one shader of about 8 parameters of mixed types (scalar, color, point, string),
each with a constant default set by an initialising operator (_assign, _color, _point,
_pointtransform), about 60 symbols (parameters, graphics-state globals, variables, temporaries,
constants) and about 100 operators: a few kilobytes, as the shader compiler writes them.

    gen_slo.py DIR COUNT [--start N] [--prefix sh] [--upper] [--seed S] [--expect FILE]

Files are named <prefix><number>.slo (five digits at least), and the shader inside bears the
file's base name. --upper names the files in upper case (SH00001.SLO), as copied from DOS; the
shader names stay lower case. --expect writes the catalog that kolvane must make of the
directory, entries in file-name order, CR LF line ends. Output depends only on the arguments.
"""

import argparse
import os
import random
import struct
import sys

# Shader kinds: name, file type code, catalog type code, weight.
KINDS = [
    ("surface", 13, 3, 60),
    ("light", 14, 1, 15),
    ("displacement", 15, 2, 15),
    ("volume", 16, 4, 10),
]

# Parameter types: file type code, catalog code, words of storage.
T_POINT, T_COLOR, T_SCALAR, T_STRING = 2, 3, 4, 6
CATALOG_CODE = {T_SCALAR: 11, T_COLOR: 12, T_POINT: 13, T_STRING: 14}
WORDS = {T_POINT: 3, T_COLOR: 3, T_SCALAR: 1, T_STRING: 0}

PARAM_NAMES = {
    "surface": {
        T_SCALAR: ["Ka", "Kd", "Ks", "Kr", "Kt", "roughness", "eta", "ringscale", "grainy",
                   "veinfreq", "veinwidth", "sharpness", "txtscale", "frequency", "octaves",
                   "lacunarity", "gain", "fuzz", "bumpiness", "mortarwidth", "brickwidth",
                   "brickheight", "specpower", "edgewidth"],
        T_COLOR: ["specularcolor", "basecolor", "veincolor", "darkcolor", "edgecolor",
                  "mortarcolor", "brickcolor", "tint", "ambientcolor"],
        T_POINT: ["origin", "axis", "center", "offset", "direction", "stretch"],
        T_STRING: ["texturename", "envname", "bumpname", "reflname", "mapname", "specmap"],
    },
    "light": {
        T_SCALAR: ["intensity", "coneangle", "conedeltaangle", "beamdistribution", "falloff",
                   "shadowblur", "samples", "nonspecular", "nondiffuse", "radius", "width",
                   "bias"],
        T_COLOR: ["lightcolor", "shadowcolor", "rimcolor", "filtercolor"],
        T_POINT: ["from", "to", "position", "up"],
        T_STRING: ["shadowname", "projmap", "lightmap", "cookie"],
    },
    "displacement": {
        T_SCALAR: ["Km", "amplitude", "frequency", "octaves", "sharpness", "ripples", "depth",
                   "scale", "phase", "lacunarity", "gain", "cutoff"],
        T_COLOR: ["debugcolor", "tint", "maskcolor"],
        T_POINT: ["origin", "axis", "direction", "center"],
        T_STRING: ["bumpname", "dispmap", "noisetex", "mapname"],
    },
    "volume": {
        T_SCALAR: ["density", "attenuation", "mindistance", "maxdistance", "stepsize",
                   "scattering", "extinction", "falloff", "noisescale", "gain", "octaves"],
        T_COLOR: ["fogcolor", "background", "scattercolor", "lightcolor"],
        T_POINT: ["origin", "center", "windvector", "boxmin"],
        T_STRING: ["densitymap", "shadowname", "volumetex", "mapname"],
    },
}

SCALARS = [0, 0.001, 0.01, 0.05, 0.1, 0.125, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5, 0.6, 0.65,
           0.75, 0.8, 0.9, 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10, 16, 30, 45, 60, 100, 0.015625]
COMPONENTS = [0, 0.1, 0.2, 0.25, 0.3, 0.5, 0.6, 0.75, 0.8, 0.9, 1]
COORDS = [-10, -1, -0.5, 0, 0, 0, 0.5, 1, 1, 2, 10]
SPACES = ["shader", "world", "object", "camera", "current"]
TEXWORDS = ["oak", "brick", "marble", "rust", "granite", "slate", "cloth", "bark", "tile",
            "grass", "sand", "chrome", "sky", "water", "plaster", "leather", "spot", "key"]
TEXEXT = [".tex", ".tex", ".tx", ".map", ".shd"]

GLOBALS = {  # name, file type code
    "surface": [("Cs", 3), ("Os", 3), ("Ci", 3), ("Oi", 3), ("N", 2), ("Ng", 2), ("P", 2),
                ("I", 2), ("s", 4), ("t", 4), ("u", 4), ("v", 4), ("du", 4), ("dv", 4),
                ("dPdu", 2), ("dPdv", 2), ("E", 2)],
    "light": [("Ps", 2), ("L", 2), ("Cl", 3), ("E", 2), ("N", 2), ("I", 2), ("s", 4),
              ("t", 4), ("u", 4), ("v", 4), ("du", 4), ("dv", 4)],
    "displacement": [("P", 2), ("N", 2), ("Ng", 2), ("I", 2), ("s", 4), ("t", 4), ("u", 4),
                     ("v", 4), ("du", 4), ("dv", 4), ("dPdu", 2), ("dPdv", 2), ("E", 2)],
    "volume": [("Ci", 3), ("Oi", 3), ("Cs", 3), ("Os", 3), ("P", 2), ("I", 2), ("E", 2),
               ("s", 4), ("t", 4), ("u", 4), ("v", 4)],
}
LOCALS = [("Nf", 2), ("V", 2), ("R", 2), ("ramp", 4), ("mixv", 4), ("ss", 4), ("tt", 4),
          ("nz", 4), ("sum", 4), ("freq", 4), ("Ct", 3), ("Ot", 3), ("lum", 4), ("Pt", 2)]

# Operators of the shader bodies: name, argument count.
BODY_OPS = [
    ("_assign", 2), ("_mul", 3), ("_add", 3), ("_sub", 3), ("_div", 3), ("_neg", 2),
    ("_dot", 3), ("_cross", 3), ("_normalize", 2), ("_faceforward", 3), ("_length", 2),
    ("_distance", 3), ("_diffuse", 2), ("_specular", 4), ("_ambient", 1), ("_phong", 4),
    ("_texture", 4), ("_environment", 3), ("_noise", 2), ("_snoise", 2), ("_mix", 4),
    ("_smoothstep", 4), ("_clamp", 4), ("_min", 3), ("_max", 3), ("_abs", 2), ("_floor", 2),
    ("_mod", 3), ("_pow", 3), ("_sqrt", 2), ("_sin", 2), ("_cos", 2), ("_transform", 3),
    ("_vtransform", 3), ("_ntransform", 3), ("_calculatenormal", 2), ("_colortransform", 3),
    ("_lt", 3), ("_gt", 3), ("_and", 3), ("_if", 1), ("_else", 0), ("_endif", 0),
    ("_for", 1), ("_endfor", 0), ("_illuminance", 3), ("_endilluminance", 0),
]


def f32(x):
    """The value as a single-precision float widened to double, as the reader stores it."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def g(x):
    """C's "%g" of a single-precision value."""
    return format(f32(x), "g")


def num(x):
    """A constant as the compiler writes it."""
    return format(float(x), "g")


def pick_kind(rng):
    return rng.choices(KINDS, weights=[k[3] for k in KINDS])[0]


def make_params(rng, kind):
    """About 8 parameters with their defaults: list of (file type, name, default).

    The default of a scalar is a number, of a color or point a triple, of a string a text.
    """
    count = rng.choice([6, 7, 8, 8, 8, 9, 9, 10])
    types = [T_STRING, T_COLOR, T_POINT]
    if rng.random() < 0.5:
        types.append(T_COLOR)
    types += [T_SCALAR] * (count - len(types))
    rng.shuffle(types)
    pools = PARAM_NAMES[kind]
    used = {t: rng.sample(pools[t], min(len(pools[t]), types.count(t))) for t in set(types)}
    params = []
    seen = set()
    for t in types:
        name = used[t].pop() if used[t] else None
        if name is None or name in seen:
            name = "%s%d" % (rng.choice(pools[T_SCALAR]), len(params))
        seen.add(name)
        if t == T_SCALAR:
            dflt = rng.choice(SCALARS)
        elif t == T_COLOR:
            if rng.random() < 0.4:
                v = rng.choice(COMPONENTS)
                dflt = (v, v, v)
            else:
                dflt = tuple(rng.choice(COMPONENTS) for _ in range(3))
        elif t == T_POINT:
            dflt = tuple(rng.choice(COORDS) for _ in range(3))
        else:
            dflt = rng.choice(TEXWORDS) + str(rng.randint(1, 40)) + rng.choice(TEXEXT)
        params.append((t, name, dflt))
    return params


def default_text(t, dflt):
    """The default as kolvane writes it into the catalog."""
    if dflt is None:
        return ""
    if t == T_SCALAR:
        return g(dflt)
    if t in (T_COLOR, T_POINT):
        return ",".join(g(c) for c in dflt)
    return dflt


class Shader:
    """One compiled shader under construction: symbols, tables, operators."""

    def __init__(self):
        self.strings = []
        self.string_index = {}
        self.consts = []          # the constants table (floats)
        self.syms = []            # symbol lines, as lists of fields
        self.scalar_sym = {}      # constant value -> symbol index
        self.string_sym = {}      # string constant -> symbol index
        self.args = []
        self.ops = []             # (name, argument count, first argument)

    def string(self, text):
        if text not in self.string_index:
            self.string_index[text] = len(self.strings)
            self.strings.append(text)
        return self.string_index[text]

    def symbol(self, name, ftype, storage, detail, space=-1, cidx=0, init=0, used=1):
        self.syms.append([name, ftype, storage, space, cidx, detail, used, 0, init, 0, 0, 0])
        return len(self.syms) - 1

    def scalar_const(self, value):
        key = float(value)
        if key not in self.scalar_sym:
            self.consts.append(value)
            self.scalar_sym[key] = self.symbol("_k%d" % len(self.scalar_sym), T_SCALAR, 2, 3,
                                               cidx=len(self.consts) - 1, used=0)
        return self.scalar_sym[key]

    def string_const(self, text):
        if text not in self.string_sym:
            self.string_sym[text] = self.symbol("_s%d" % len(self.string_sym), T_STRING, 2, 3,
                                                cidx=self.string(text), used=0)
        return self.string_sym[text]

    def op(self, name, operands):
        self.ops.append((name, len(operands), len(self.args)))
        self.args.extend(operands)


def build(name, seed):
    """Returns (file bytes, catalog entry bytes) of the shader `name`."""
    rng = random.Random("%s/%s" % (seed, name))
    kind, ftype, ccode, _ = pick_kind(rng)
    params = make_params(rng, kind)
    sh = Shader()
    for text in ("rgb", "current", "shader"):
        sh.string(text)

    # Parameters come first; parameter k is initialised by operator k.
    for k, (t, pname, _) in enumerate(params):
        space = sh.string("rgb") if t == T_COLOR else sh.string("current") if t == T_POINT else -1
        sh.symbol(pname, t, 5, 3, space=space, init=k + 1)
    globs = rng.sample(GLOBALS[kind], min(len(GLOBALS[kind]), rng.randint(10, 13)))
    for gname, gt in globs:
        sh.symbol(gname, gt, 10, 2)
    locs = rng.sample(LOCALS, rng.randint(4, 6))
    for lname, lt in locs:
        sh.symbol(lname, lt, 3, 2)
    for i in range(rng.randint(8, 11)):
        sh.symbol("_t%d" % i, rng.choice([T_SCALAR, T_SCALAR, T_COLOR, T_POINT]), 4, 2)
    writable = list(range(len(params) + len(globs), len(sh.syms)))
    writable += [len(params) + i for i, (gname, _) in enumerate(globs)
                 if gname in ("Ci", "Oi", "Cl", "P", "N")]

    # Initialisers: constants set up here are the defaults kolvane finds.
    for k, (t, _, dflt) in enumerate(params):
        if t == T_SCALAR:
            sh.op("_assign", [k, sh.scalar_const(dflt)])
        elif t == T_COLOR:
            if dflt[0] == dflt[1] == dflt[2] and rng.random() < 0.8:
                sh.op("_assign", [k, sh.scalar_const(dflt[0])])
            else:
                sh.op("_color", [k] + [sh.scalar_const(c) for c in dflt])
        elif t == T_POINT:
            if rng.random() < 0.6:
                space = sh.string_const(rng.choice(SPACES))
                sh.op("_pointtransform", [k, space] + [sh.scalar_const(c) for c in dflt])
            else:
                sh.op("_point", [k] + [sh.scalar_const(c) for c in dflt])
        else:
            sh.op("_assign", [k, sh.string_const(dflt)])

    # A point constant (three table entries) and more scalar constants for the body.
    sh.consts.extend([0, 0, 1])
    sh.symbol("_p0", T_POINT, 2, 3, cidx=len(sh.consts) - 3, used=0)
    sh.string_const(rng.choice(SPACES))
    target = rng.randint(57, 63)
    while len(sh.syms) < target:
        sh.scalar_const(rng.choice(SCALARS + [0.7, 0.05, 0.45, 1.1, 12, 20, 0.33, 0.66]))
    every = list(range(len(sh.syms)))

    # The body: about 100 operators in all, ending with a return.
    nops = rng.randint(95, 108)
    depth = 0
    while len(sh.ops) < nops - 1:
        oname, argc = rng.choice(BODY_OPS)
        if oname in ("_else", "_endif", "_endfor", "_endilluminance"):
            if depth == 0:
                continue
            if oname != "_else":
                depth -= 1
        elif oname in ("_if", "_for", "_illuminance"):
            if depth >= 3:
                continue
            depth += 1
        operands = [rng.choice(writable)] + [rng.choice(every) for _ in range(argc - 1)]
        sh.op(oname, operands[:argc])
    sh.op("_return", [])

    # Definition line: name, storage symbols, parameters, uniform and varying words,
    # operators, first operator of the body, strings, constants, arguments, 0, type.
    uniform = sum(WORDS.get(s[1], 1) for s in sh.syms if s[2] == 5 or (s[2] in (3, 4) and s[5] == 3))
    varying = sum(WORDS.get(s[1], 1) for s in sh.syms if s[2] in (3, 4) and s[5] != 3)
    lines = ["shader_obj 3.0 1 0",
             "%s %d %d %d %d %d %d %d %d %d 0 %d" % (
                 name, len(sh.syms), len(params), uniform, varying, len(sh.ops), len(params),
                 len(sh.strings), len(sh.consts), len(sh.args), ftype)]
    lines.append("%d %d" % (len(sh.strings), sum(len(s) + 1 for s in sh.strings)))
    lines.extend(sh.strings)
    lines.append("%d" % len(sh.consts))
    lines.extend(num(c) for c in sh.consts)
    lines.append("0")
    lines.append("%d" % len(sh.syms))
    lines.extend(" ".join(str(f) for f in s) for s in sh.syms)
    lines.append("%d" % len(sh.args))
    for i in range(0, len(sh.args), 16):
        lines.append(" ".join(str(a) for a in sh.args[i:i + 16]))
    lines.extend("%s\t%d %d" % op for op in sh.ops)
    data = ("\n".join(lines) + "\n").encode("ascii")

    entry = ['(%d "%s")' % (ccode, name)]
    entry += ['(%d "%s" "%s")' % (CATALOG_CODE[t], pname, default_text(t, d))
              for t, pname, d in params]
    entry.append("")
    return data, ("\r\n".join(entry) + "\r\n").encode("ascii")


def file_name(prefix, number, width, upper):
    base = "%s%0*d" % (prefix, width, number)
    return (base.upper() + ".SLO") if upper else (base + ".slo"), base


def generate(directory, count, start=1, prefix="sh", upper=False, seed=1):
    """Writes the files; returns their catalog entries (bytes) in file-name order."""
    os.makedirs(directory, exist_ok=True)
    width = max(5, len(str(start + count - 1)))
    entries = []
    for number in range(start, start + count):
        fname, base = file_name(prefix, number, width, upper)
        data, entry = build(base, seed)
        with open(os.path.join(directory, fname), "wb") as f:
            f.write(data)
        entries.append((os.fsencode(fname), entry))
    entries.sort()
    return [e for _, e in entries]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("dir")
    ap.add_argument("count", type=int)
    ap.add_argument("--start", type=int, default=1)
    ap.add_argument("--prefix", default="sh")
    ap.add_argument("--upper", action="store_true", help="upper-case file names (SH00001.SLO)")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--expect", help="write the expected shaders.txt here")
    a = ap.parse_args()
    if a.count < 0 or a.start < 0 or not a.prefix:
        ap.error("bad count, start or prefix")
    expected = generate(a.dir, a.count, a.start, a.prefix, a.upper, a.seed)
    if a.expect:
        with open(a.expect, "wb") as f:
            f.write(b"".join(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
