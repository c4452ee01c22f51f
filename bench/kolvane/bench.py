#!/usr/bin/env python3
"""The kolvane (and tavrek) benchmarks: each scenario prints the ratio of two commands measured
in one run, the median of several timed runs each, against its target.

    run.sh KOLVANE [SCENARIO ...] [--runs N] [--tmp DIR] [--keep] [--tavrek PATH] [--report FILE]

Scenarios (all by default):
  1  create from 20,000 shader files, against cat reading them          target <= 1.5
  2  the same at 2,500 ... 40,000 files: time per file at 40,000 against
     2,500, and peak memory at 40,000                                  <= 1.2, <= 64 MiB
  3  the 20,000 files named in upper case, against scenario 1, and
     100,000 files against the same in lower case                       <= 1.2, <= 1.1
  4  scenario 1 with a rendermn.ini of 2,000 mappings, against 1        <= 1.5
  5  update of a 100,000-entry catalog (-x, -a), against cp of it and
     against the durable floor of the same bytes; at 200,000 entries
     against 100,000                                                    <= 10, <= 1.3, <= 2.2
  6  tavrek on a 200 MB replay file, against cat of it and against
     od -An -v -t d2 (through bench/tavrek/run.sh), and its peak memory
     at 20 and 200 MB                                             <= 20, <= 0.25, no growth
  7  kolvane lib: 1,000 new shader files appended to a 100,000-entry
     catalog, against the durable floor of the same bytes               <= 1.5
  8  kolvane -a new00001.slo, -x NAME and -r new00001.slo on the
     100,000-entry catalog, each against the durable floor of the same
     bytes; and -a with the backup of an earlier update in place,
     against -a without one (for information)                           <= 1.3
  9  create from 100,000 shader files, against the minimal reader
     (minread.cpp: readdir, then open, read and close of each .slo file) <= 2.0
 10  peak memory of kolvane --list --json on a 400,000-entry catalog, and
     of kolvane --info --json on the 20,000 shader files of scenario 1   <= 64 MiB each
 11  kolvane --refresh --prune --libraries on the catalog of 100,000
     shader files and 1,000 libraries of 20 members, one file changed,
     against the minimal reader of the same files (.slo and .slb)       <= 2.0

The durable floor of an update is what any update that keeps a backup and commits the new
catalog in one step must do with its bytes: copy the old catalog to the backup, write the new
catalog to a temporary file, fsync it and rename it over the catalog (cp, dd conv=fsync, mv:
durable_floor.sh).

Every run of kolvane has a controlled environment (env -i PATH=/usr/bin:/bin HOME=<empty dir>),
standard input from /dev/null and standard output to /dev/null. Before the timed runs each
command runs once untimed (warm cache), and kolvane's result of that run is checked against the
catalog the generators expect, and its peak memory (maximum resident set size) is taken with
/usr/bin/time -f %M, or with a small fork-and-wait4 wrapper where that is missing (whose own
size, some 7 MiB, is then the floor). Timed runs of the two commands alternate.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
import gen_catalog  # noqa: E402
import gen_ini  # noqa: E402
import gen_slo  # noqa: E402

SIZES = [2500, 5000, 10000, 20000, 40000]
BASE = 20000
INI_LINES = 2000
CATALOGS = [100000, 200000]
REPLAY_MB = 200
APPENDED = 1000
UPPER_LARGE = 100000
FLOOR_TARGET = 1.3
APPEND_TARGET = 1.5  # the search of the appended files comes on top of the update
MINIMAL = 100000
LISTED = 400000
LIBRARIES = 1000
MEMBERS = 20
TIMEOUT = 900


class Failure(Exception):
    pass


class Command:
    """One command of a comparison: what to run, where, and what to do before each run."""

    def __init__(self, label, argv, cwd, env=None, setup=None, check=None):
        self.label, self.argv, self.cwd, self.env = label, argv, cwd, env
        self.setup, self.check = setup, check
        self.times, self.rss = [], []

    def run(self, root, timed=True):
        """A timed run, or the untimed one that checks the result and measures peak memory."""
        if self.setup:
            self.setup()
        os.sync()
        out_path = os.path.join(root, "last.out")
        err_path = os.path.join(root, "last.err")
        rss_path = os.path.join(root, "last.rss")
        argv = self.argv if timed else rss_wrapper(rss_path) + self.argv
        with open(err_path, "wb") as err, \
                open(os.devnull if timed else out_path, "wb") as out:
            start = time.perf_counter()
            p = subprocess.Popen(argv, cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err)
            killer = threading.Timer(TIMEOUT, p.kill)
            killer.start()
            _, status, _ = os.wait4(p.pid, 0)
            elapsed = time.perf_counter() - start
            killer.cancel()
            p.returncode = os.waitstatus_to_exitcode(status)
        if p.returncode != 0:
            with open(err_path, "rb") as f:
                tail = f.read()[-2000:].decode("latin-1")
            raise Failure("%s: exit status %d (after %.1f s)\n%s"
                          % (self.label, p.returncode, elapsed, tail))
        if timed:
            self.times.append(elapsed)
            return
        with open(rss_path) as f:
            self.rss.append(int(f.read().split()[-1]) * 1024)
        if self.check:
            self.check(out_path)

    @property
    def median(self):
        return statistics.median(self.times)

    @property
    def peak(self):
        return max(self.rss)


# Peak memory is taken from a small process between the harness and the command: a process
# started straight from this one inherits the harness's own high-water mark.
RSS_WRAPPER = """import os, sys
pid = os.fork()
if pid == 0:
    os.execvp(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
open(sys.argv[1], "w").write("%d\\n" % usage.ru_maxrss)
sys.exit(os.waitstatus_to_exitcode(status))
"""


def rss_wrapper(rss_path):
    """Command prefix that writes the peak resident set size (KiB) of the command to rss_path."""
    if os.access("/usr/bin/time", os.X_OK):
        return ["/usr/bin/time", "-f", "%M", "-o", rss_path]
    return [sys.executable, "-S", "-c", RSS_WRAPPER, rss_path]


def measure(root, runs, *commands):
    """Runs each command once untimed (and checks it), then `runs` rounds, alternating order."""
    for c in commands:
        c.run(root, timed=False)
    for r in range(runs):
        for c in (commands if r % 2 == 0 else commands[::-1]):
            c.run(root)
    return commands


def verdict(ok):
    return "PASS" if ok else "FAIL"


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def spread(c):
    """Median and range of a command's timed runs."""
    return "%.1f ms (%.0f-%.0f)" % (c.median * 1000, min(c.times) * 1000, max(c.times) * 1000)


class Bench:
    def __init__(self, args):
        self.kolvane = os.path.abspath(args.kolvane)
        self.runs = args.runs
        self.root = tempfile.mkdtemp(prefix="kolvane-bench-", dir=args.tmp)
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home}
        self.results = []     # (scenario, command text, figure, target, verdict)
        self.scaling = {}     # files -> (kolvane, cat)
        self.entries = []
        self.need = BASE
        self.catalog_entries = []
        self.tavrek = args.tavrek
        self.cat_glob = True
        self.keep = args.keep

    # -- data -------------------------------------------------------------------------------

    def shaders(self, count):
        """The master directory of shader files, generated once for the largest size needed."""
        master = os.path.join(self.root, "master")
        if len(self.entries) < count:
            shutil.rmtree(master, ignore_errors=True)
            t = time.perf_counter()
            self.entries = gen_slo.generate(master, count)
            print("  (generated %d shader files in %.1f s)" % (count, time.perf_counter() - t))
        return master

    def shader_dir(self, name, count, upper=False, ini=0):
        """A fresh directory holding the first `count` shader files (hard links to the master)."""
        master = self.shaders(max(count, self.need))
        d = os.path.join(self.root, name)
        if os.path.isdir(d):
            return d
        os.mkdir(d)
        width = max(5, len(str(len(self.entries))))
        for n in range(1, count + 1):
            src, _ = gen_slo.file_name("sh", n, width, False)
            dst, _ = gen_slo.file_name("sh", n, width, upper)
            try:
                os.link(os.path.join(master, src), os.path.join(d, dst))
            except OSError:
                shutil.copyfile(os.path.join(master, src), os.path.join(d, dst))
        if ini:
            gen_ini.generate(os.path.join(d, "rendermn.ini"), ini)
        return d

    # -- commands ---------------------------------------------------------------------------

    def kolvane_cmd(self, *args):
        return ["env", "-i", "PATH=/usr/bin:/bin", "HOME=" + self.home, self.kolvane] + list(args)

    def create(self, label, d, count, entries=None):
        catalog = os.path.join(d, "shaders.txt")
        expected = b"".join((entries if entries is not None else self.entries)[:count])

        def setup():
            for f in ("shaders.txt", "shaders.bak", "shaders.tmp"):
                if os.path.exists(os.path.join(d, f)):
                    os.remove(os.path.join(d, f))

        def check(out_path):
            with open(catalog, "rb") as f:
                got = f.read()
            if got != expected:
                raise Failure("%s: shaders.txt is not the expected catalog (%s)"
                              % (label, first_difference(got, expected)))

        return Command(label, self.kolvane_cmd(), d, setup=setup, check=check)

    def cat(self, d):
        if self.cat_glob:
            argv = ["sh", "-c", "cat -- *.slo >/dev/null"]
        else:
            argv = ["sh", "-c", "find . -name '*.slo' -print0 | xargs -0 cat >/dev/null"]
        return Command("cat", argv, d)

    # -- scenarios --------------------------------------------------------------------------

    def row(self, count):
        if count not in self.scaling:
            d = self.shader_dir("n%d" % count, count)
            k, c = measure(self.root, self.runs, self.create("kolvane (%d files)" % count, d, count),
                           self.cat(d))
            self.scaling[count] = (k, c)
            print("  %6d files: kolvane %s, cat %s, ratio %.2f, peak %.1f MiB"
                  % (count, spread(k), spread(c), k.median / c.median, k.peak / 2**20))
        return self.scaling[count]

    def scenario1(self):
        k, c = self.row(BASE)
        ratio = k.median / c.median
        self.result("1", "kolvane in a directory of %d .slo files / %s" % (BASE, self.cat_text()),
                    "%.2f" % ratio, "<= 1.5", ratio <= 1.5)

    def scenario2(self):
        for n in SIZES:
            self.row(n)
        small, large = self.scaling[SIZES[0]][0], self.scaling[SIZES[-1]][0]
        growth = (large.median / SIZES[-1]) / (small.median / SIZES[0])
        self.result("2", "time per file at %d / at %d files" % (SIZES[-1], SIZES[0]),
                    "%.2f" % growth, "<= 1.2", growth <= 1.2)
        peak = large.peak / 2**20
        self.result("2", "peak memory at %d files" % SIZES[-1], "%.1f MiB" % peak, "<= 64 MiB",
                    peak <= 64)

    def scenario3(self):
        lower = self.shader_dir("n%d" % BASE, BASE)
        upper = self.shader_dir("upper%d" % BASE, BASE, upper=True)
        u, l = measure(self.root, self.runs, self.create("kolvane (upper case)", upper, BASE),
                       self.create("kolvane (lower case)", lower, BASE))
        ratio = u.median / l.median
        print("  upper case %s, lower case %s" % (spread(u), spread(l)))
        self.result("3", "kolvane on %d files named SH00001.SLO ... / on sh00001.slo ..." % BASE,
                    "%.2f" % ratio, "<= 1.2", ratio <= 1.2)
        self.upper_large()

    def upper_large(self):
        """Upper against lower case at UPPER_LARGE files, in directories of their own."""
        count = UPPER_LARGE * BASE // 20000
        lower = os.path.join(self.root, "lower%d" % count)
        upper = os.path.join(self.root, "upper%d" % count)
        t = time.perf_counter()
        entries = gen_slo.generate(lower, count, seed=1)
        os.mkdir(upper)
        width = max(5, len(str(count)))
        for n in range(1, count + 1):
            src, _ = gen_slo.file_name("sh", n, width, False)
            dst, _ = gen_slo.file_name("sh", n, width, True)
            os.link(os.path.join(lower, src), os.path.join(upper, dst))
        print("  (generated %d shader files in %.1f s)" % (count, time.perf_counter() - t))
        u, l = measure(self.root, self.runs,
                       self.create("kolvane (upper case)", upper, count, entries),
                       self.create("kolvane (lower case)", lower, count, entries))
        ratio = u.median / l.median
        print("  %d files: upper case %s, lower case %s" % (count, spread(u), spread(l)))
        self.result("3", "kolvane on %d files named %s ... / on %s ..."
                    % (count, gen_slo.file_name("sh", 1, width, True)[0],
                       gen_slo.file_name("sh", 1, width, False)[0]),
                    "%.2f" % ratio, "<= 1.1", ratio <= 1.1)
        shutil.rmtree(lower, ignore_errors=True)
        shutil.rmtree(upper, ignore_errors=True)

    def scenario4(self):
        plain = self.shader_dir("n%d" % BASE, BASE)
        mapped = self.shader_dir("ini%d" % BASE, BASE, ini=INI_LINES)
        m, p = measure(self.root, self.runs, self.create("kolvane (rendermn.ini)", mapped, BASE),
                       self.create("kolvane (no rendermn.ini)", plain, BASE))
        ratio = m.median / p.median
        print("  with rendermn.ini %s, without %s" % (spread(m), spread(p)))
        self.result("4", "kolvane with a rendermn.ini of %d mappings / without" % INI_LINES,
                    "%.2f" % ratio, "<= 1.5", ratio <= 1.5)

    def old_catalog(self, count):
        """The entries of the generated catalog of `count` entries, and its file."""
        if len(self.catalog_entries) < count:
            t = time.perf_counter()
            self.catalog_entries = [gen_catalog.entry(i, 1) for i in range(max(CATALOGS))]
            print("  (generated %d catalog entries in %.1f s)"
                  % (len(self.catalog_entries), time.perf_counter() - t))
        old = self.catalog_entries[:count]
        master = os.path.join(self.root, "catalog%d.txt" % count)
        if not os.path.exists(master):
            with open(master, "wb") as f:
                f.write(b"".join(old))
        return old, master

    def updating(self, label, d, master, expected, *args):
        """kolvane updating d/shaders.txt (a fresh copy of `master` each run) with `args`; its
        result must be `expected`, and shaders.bak the old catalog."""
        catalog = os.path.join(d, "shaders.txt")

        def setup():
            for f in ("shaders.bak", "shaders.tmp", "x.txt"):
                if os.path.exists(os.path.join(d, f)):
                    os.remove(os.path.join(d, f))
            shutil.copyfile(master, catalog)

        def check(out_path):
            with open(catalog, "rb") as f:
                got = f.read()
            if got != expected:
                raise Failure("%s: shaders.txt is not the expected catalog (%s)"
                              % (label, first_difference(got, expected)))
            with open(os.path.join(d, "shaders.bak"), "rb") as f, open(master, "rb") as m:
                if f.read() != m.read():
                    raise Failure("%s: shaders.bak differs from the old catalog" % label)

        return Command(label, self.kolvane_cmd(*args), d, setup=setup, check=check), setup

    def update(self, count):
        d = os.path.join(self.root, "update%d" % count)
        os.mkdir(d)
        old, master = self.old_catalog(count)
        gone = count // 2
        name = gen_catalog.entry_name(gone)
        add_name = "new00001"
        new_entry = gen_slo.generate(d, 1, prefix="new")[0]
        expected = b"".join(old[:gone] + old[gone + 1:] + [new_entry])
        args = ("-x", name, "-a", add_name + ".slo")
        k, setup = self.updating("kolvane -x %s -a %s.slo" % (name, add_name), d, master,
                                 expected, *args)
        c = Command("cp", ["cp", "shaders.txt", "x.txt"], d, setup=setup)
        measure(self.root, self.runs, k, c)
        print("  %6d entries (%.1f MB): kolvane %s, cp %s, ratio %.2f, peak %.1f MiB"
              % (count, os.path.getsize(master) / 1e6, spread(k), spread(c),
                 k.median / c.median, k.peak / 2**20))
        return k, c, name, d, master, expected, args

    def scenario5(self):
        k1, c1, name, d, master, expected, args = self.update(CATALOGS[0])
        ratio = k1.median / c1.median
        self.result("5", "kolvane -x %s -a new00001.slo on %d entries / cp shaders.txt x.txt"
                    % (name, CATALOGS[0]), "%.2f" % ratio, "<= 10", ratio <= 10)
        self.durable("5", "kolvane -x %s -a new00001.slo" % name, d, master, expected, *args)
        k2, c2, _, _, _, _, _ = self.update(CATALOGS[1])
        growth = k2.median / k1.median
        self.result("5", "the same update at %d entries / at %d" % (CATALOGS[1], CATALOGS[0]),
                    "%.2f" % growth, "<= 2.2", growth <= 2.2)

    def floor(self, d, master, expected):
        """The durable floor of an update of d/shaders.txt from `master` to `expected`
        (durable_floor.sh): the backup copied, the new catalog written to a temporary file and
        flushed to the disk, and renamed over the catalog."""
        new = os.path.join(d, "floor.new")
        with open(new, "wb") as f:
            f.write(expected)
        catalog = os.path.join(d, "shaders.txt")

        def setup():
            for f in ("shaders.bak", "shaders.tmp"):
                if os.path.exists(os.path.join(d, f)):
                    os.remove(os.path.join(d, f))
            shutil.copyfile(master, catalog)

        def check(out_path):
            with open(catalog, "rb") as f:
                if f.read() != expected:
                    raise Failure("durable floor: shaders.txt is not the new catalog")

        argv = ["sh", os.path.join(HERE, "durable_floor.sh"), d, new]
        return Command("durable floor", argv, d, setup=setup, check=check)

    def durable(self, scenario, label, d, master, expected, *args, target=FLOOR_TARGET):
        k, _ = self.updating(label, d, master, expected, *args)
        f = self.floor(d, master, expected)
        measure(self.root, self.runs, k, f)
        ratio = k.median / f.median
        print("  %d bytes: kolvane %s, durable floor %s, ratio %.2f, peak %.1f MiB"
              % (len(expected), spread(k), spread(f), ratio, k.peak / 2**20))
        self.result(scenario, "%s on %d entries / durable floor" % (label, CATALOGS[0]),
                    "%.2f" % ratio, "<= %.1f" % target, ratio <= target)
        return k

    def scenario7(self):
        d = os.path.join(self.root, "append%d" % CATALOGS[0])
        os.mkdir(d)
        old, master = self.old_catalog(CATALOGS[0])
        added = gen_slo.generate(os.path.join(d, "lib"), APPENDED, prefix="new")
        self.durable("7", "kolvane lib (%d new files)" % APPENDED, d, master,
                     b"".join(old + added), "lib", target=APPEND_TARGET)

    def scenario8(self):
        d = os.path.join(self.root, "add%d" % CATALOGS[0])
        os.mkdir(d)
        old, master = self.old_catalog(CATALOGS[0])
        added = gen_slo.generate(d, 1, prefix="new")
        k = self.durable("8", "kolvane -a new00001.slo", d, master, b"".join(old + added), "-a",
                         "new00001.slo")
        gone = len(old) // 2
        name = gen_catalog.entry_name(gone)
        self.durable("8", "kolvane -x %s" % name, d, master, b"".join(old[:gone] + old[gone + 1:]),
                     "-x", name)
        # -r on a catalog that holds an entry of the shader's name: the new entry comes first.
        replaced = os.path.join(self.root, "replace%d.txt" % len(old))
        with open(replaced, "wb") as f:
            f.write(b"".join(old[:gone] + added + old[gone:]))
        self.durable("8", "kolvane -r new00001.slo", d, replaced, b"".join(added + old), "-r",
                     "new00001.slo")
        self.earlier_backup(d, master, b"".join(old + added), k)

    def earlier_backup(self, d, master, expected, without):
        """-a with the backup of an earlier update in place (the commit drops it) against -a
        without one (measured again in the same rounds)."""
        catalog = os.path.join(d, "shaders.txt")
        label = "kolvane -a new00001.slo"

        def setup():
            for f in ("shaders.tmp",):
                if os.path.exists(os.path.join(d, f)):
                    os.remove(os.path.join(d, f))
            shutil.copyfile(master, catalog)
            shutil.copyfile(master, os.path.join(d, "shaders.bak"))

        def check(out_path):
            with open(catalog, "rb") as f:
                if f.read() != expected:
                    raise Failure("%s: shaders.txt is not the expected catalog" % label)

        e = Command(label + " (earlier backup)", self.kolvane_cmd("-a", "new00001.slo"), d,
                    setup=setup, check=check)
        k, _ = self.updating(label, d, master, expected, "-a", "new00001.slo")
        measure(self.root, self.runs, e, k)
        print("  with an earlier backup %s, without %s: %+.1f ms"
              % (spread(e), spread(k), (e.median - k.median) * 1000))
        self.result("8", "%s with an earlier shaders.bak / without" % label,
                    "%.2f" % (e.median / k.median), "for information", "INFO")

    def minimal_reader(self):
        """The minimal reader, built here with the system compiler."""
        exe = os.path.join(self.root, "minread")
        if not os.path.exists(exe):
            cxx = os.environ.get("CXX") or shutil.which("c++") or "g++"
            subprocess.run([cxx, "-O2", "-std=c++17", "-o", exe,
                            os.path.join(HERE, "minread.cpp")], check=True)
        return exe

    def scenario9(self):
        d = self.shader_dir("n%d" % MINIMAL, MINIMAL)
        k = self.create("kolvane (%d files)" % MINIMAL, d, MINIMAL)
        m = Command("minimal reader", [self.minimal_reader(), "."], d)
        measure(self.root, self.runs, k, m)
        ratio = k.median / m.median
        print("  kolvane %s (%.1f µs a file), minimal reader %s (%.1f µs a file), ratio %.2f"
              % (spread(k), k.median / MINIMAL * 1e6, spread(m), m.median / MINIMAL * 1e6, ratio))
        self.result("9", "kolvane in a directory of %d .slo files / the minimal reader" % MINIMAL,
                    "%.2f" % ratio, "<= 2.0", ratio <= 2.0)

    def listing(self, label, d, count, *args):
        """kolvane with `args` in d, printing a JSON array of `count` elements."""
        def check(out_path):
            elements, first, last = 0, None, None
            with open(out_path, "rb") as f:
                for line in f:
                    first = line if first is None else first
                    elements += line == b"  {\n"
                    last = line
            if first != b"[\n" or last != b"]\n" or elements != count:
                raise Failure("%s: not a JSON array of %d entries (%d)" % (label, count, elements))
        return Command(label, self.kolvane_cmd(*args), d, check=check)

    def scenario10(self):
        d = os.path.join(self.root, "list%d" % LISTED)
        os.makedirs(d, exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_catalog.py"),
                        os.path.join(d, "shaders.txt"), str(LISTED)], check=True)
        k = self.listing("kolvane --list --json", d, LISTED, "--list", "--json")
        c = Command("cat", ["cat", "shaders.txt"], d)
        measure(self.root, self.runs, k, c)
        print("  %d entries (%.1f MB): kolvane %s, cat %s, peak %.1f MiB"
              % (LISTED, os.path.getsize(os.path.join(d, "shaders.txt")) / 1e6, spread(k),
                 spread(c), k.peak / 2**20))
        peak = k.peak / 2**20
        self.result("10", "peak memory of kolvane --list --json on %d entries" % LISTED,
                    "%.1f MiB" % peak, "<= 64 MiB", peak <= 64)
        files = self.shader_dir("n%d" % BASE, BASE)
        names = sorted(n for n in os.listdir(files) if n.endswith(".slo"))
        i = self.listing("kolvane --info --json", files, len(names), "--info", "--json", *names)
        measure(self.root, self.runs, i)
        peak = i.peak / 2**20
        print("  %d files: kolvane --info --json %s, peak %.1f MiB" % (len(names), spread(i), peak))
        self.result("10", "peak memory of kolvane --info --json on %d files" % len(names),
                    "%.1f MiB" % peak, "<= 64 MiB", peak <= 64)

    def upkeep_tree(self):
        """The tree of scenario 11: the MINIMAL shader files (hard links to the master, one of
        them changed since the catalog was made) and LIBRARIES libraries of MEMBERS members;
        the catalog made before the change, and the one the refresh must make."""
        master = self.shaders(MINIMAL)
        d = os.path.join(self.root, "upkeep%d" % MINIMAL)
        os.mkdir(d)
        t = time.perf_counter()
        old = []
        for n in range(1, LIBRARIES + 1):
            members = []
            for m in range(1, MEMBERS + 1):
                data, entry = gen_slo.build("lb%04dm%02d" % (n, m), 1)
                members.append(("lb%04dm%02d" % (n, m), data))
                old.append(entry)
            with open(os.path.join(d, "lb%04d.slb" % n), "wb") as f:
                f.write(library_bytes(members))
        width = max(5, len(str(len(self.entries))))
        changed = MINIMAL // 2
        for n in range(1, MINIMAL + 1):
            name, _ = gen_slo.file_name("sh", n, width, False)
            if n != changed:
                os.link(os.path.join(master, name), os.path.join(d, name))
        base = gen_slo.file_name("sh", changed, width, False)[1]
        data, entry = gen_slo.build(base, 2)
        with open(os.path.join(d, base + ".slo"), "wb") as f:
            f.write(data)
        old += self.entries[:MINIMAL]
        new = list(old)
        at = LIBRARIES * MEMBERS + changed - 1
        if entry == old[at]:
            raise Failure("the changed file gives the entry it had")
        new[at] = entry
        catalog = os.path.join(self.root, "upkeep-old.txt")
        with open(catalog, "wb") as f:
            f.write(b"".join(old))
        print("  (made %d libraries of %d members in %.1f s)"
              % (LIBRARIES, MEMBERS, time.perf_counter() - t))
        return d, catalog, b"".join(new)

    def scenario11(self):
        d, master, expected = self.upkeep_tree()
        label = "kolvane --refresh --prune --libraries ."
        k, _ = self.updating(label, d, master, expected, "--refresh", "--prune", "--libraries",
                             ".")
        m = Command("minimal reader", [self.minimal_reader(), "."], d)
        measure(self.root, self.runs, k, m)
        ratio = k.median / m.median
        files = MINIMAL + LIBRARIES
        print("  kolvane %s, minimal reader %s (%d files, %d shaders), ratio %.2f, peak %.1f MiB"
              % (spread(k), spread(m), files, MINIMAL + LIBRARIES * MEMBERS, ratio,
                 k.peak / 2**20))
        self.result("11", "%s on %d .slo files and %d libraries of %d members, one file changed"
                    " / the minimal reader" % (label, MINIMAL, LIBRARIES, MEMBERS),
                    "%.2f" % ratio, "<= 2.0", ratio <= 2.0)
        if not self.keep:
            shutil.rmtree(d, ignore_errors=True)

    def scenario6(self):
        script = os.path.join(os.path.dirname(HERE), "tavrek", "run.sh")
        tavrek = os.path.abspath(self.tavrek) if self.tavrek else os.path.join(os.path.dirname(os.path.dirname(self.kolvane)),
                                             "replay", "tavrek")
        if not os.path.exists(script):
            self.result("6", "bench/tavrek/run.sh", "-", "its own", None)
            return
        if not os.access(tavrek, os.X_OK):
            raise Failure("no tavrek at %s (give --tavrek PATH)" % tavrek)
        figures = {}
        for mb in (REPLAY_MB // 10, REPLAY_MB):
            p = subprocess.run(["sh", script, tavrek, str(mb), str(self.runs)],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            print(p.stdout, end="")
            if p.returncode != 0:
                raise Failure("bench/tavrek/run.sh: exit status %d" % p.returncode)
            ratio = rss = against_cat = None
            for line in p.stdout.splitlines():
                if line.startswith("ratio tavrek/cat"):
                    against_cat = float(line.rsplit("=", 1)[1])
                elif line.startswith("ratio "):
                    ratio = float(line.rsplit("=", 1)[1])
                elif line.startswith("tavrek") and "peak RSS" in line:
                    rss = float(line.split("peak RSS")[1].split()[0])
            if ratio is None or rss is None:
                raise Failure("bench/tavrek/run.sh printed no ratio or peak memory")
            figures[mb] = (ratio, rss, against_cat)
        ratio, big, against_cat = figures[REPLAY_MB]
        small = figures[REPLAY_MB // 10][1]
        if against_cat is not None:
            self.result("6", "tavrek on a %d MB replay file / cat of it" % REPLAY_MB,
                        "%.1f" % against_cat, "<= 20", against_cat <= 20)
        self.result("6", "tavrek on a %d MB replay file / od -An -v -t d2" % REPLAY_MB,
                    "%.3f" % ratio, "<= 0.25", ratio <= 0.25)
        self.result("6", "tavrek peak memory at %d MB / at %d MB" % (REPLAY_MB, REPLAY_MB // 10),
                    "%.1f MB / %.1f MB" % (big, small), "no growth", big <= small * 1.1 + 1)

    # -- reporting --------------------------------------------------------------------------

    def cat_text(self):
        return "cat *.slo" if self.cat_glob else "find | xargs cat"

    def result(self, scenario, what, figure, target, ok):
        word = "SKIP" if ok is None else ok if isinstance(ok, str) else verdict(ok)
        self.results.append((scenario, what, figure, target, word))
        print("[%s] %s: %s (target %s) %s" % (scenario, what, figure, target, word))

    def summary(self, report):
        table = ["| scenario | measured | figure | target | result |", "|---|---|---:|---|---|"]
        table += ["| %s | %s | %s | %s | %s |" % r for r in self.results]
        text = "\n".join(table) + "\n"
        if self.scaling:
            text += ("\nScaling of the catalog creation (median of %d runs each):\n\n"
                     "| files | kolvane | per file | cat per file | ratio | peak memory |\n"
                     "|---:|---:|---:|---:|---:|---:|\n" % self.runs)
            for n in sorted(self.scaling):
                k, c = self.scaling[n]
                text += ("| %d | %s | %.1f µs | %.1f µs | %.2f | %.1f MiB |\n"
                         % (n, ms(k.median), k.median / n * 1e6, c.median / n * 1e6,
                            k.median / c.median, k.peak / 2**20))
        print("\n" + text, end="")
        if report:
            with open(report, "w") as f:
                f.write(text)


def library_bytes(members):
    """A shader library of (name, compiled shader) members: the header with the directory's
    offset, the members, the directory and its end line."""
    body = b""
    directory = b""
    for name, data in members:
        directory += b".slo%08x%s\n" % (13 + len(body), name.encode())
        body += data
    return b"SLOB%08x\n" % (13 + len(body)) + body + directory + b"SLOE\n"


def first_difference(got, expected):
    a, b = got.split(b"\n"), expected.split(b"\n")
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "line %d: %r, expected %r" % (i + 1, x[:80], y[:80])
    return "%d lines, expected %d" % (len(a), len(b))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("kolvane")
    ap.add_argument("scenarios", nargs="*", type=int, metavar="SCENARIO", help="1 to 11")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("KV_BENCH_RUNS", "5")))
    ap.add_argument("--tmp", default=os.environ.get("KV_BENCH_TMP"),
                    help="directory for the temporary data (default: the system's)")
    ap.add_argument("--keep", action="store_true", help="keep the generated data")
    ap.add_argument("--tavrek", help="tavrek to run (default: beside kolvane's build)")
    ap.add_argument("--report", help="write the result tables (Markdown) to this file")
    ap.add_argument("--scale", type=int, default=1,
                    help="divide every size by this (a quick trial of the script; the targets "
                    "hold only at full size)")
    args = ap.parse_intermixed_args()
    if any(s not in range(1, 12) for s in args.scenarios):
        ap.error("scenarios are 1 to 11")
    if args.runs < 5:
        ap.error("at least 5 timed runs")
    if not os.access(args.kolvane, os.X_OK):
        ap.error("%s is not an executable" % args.kolvane)
    if os.path.exists("/rman/bin/rendermn.ini"):
        print("warning: /rman/bin/rendermn.ini exists and is read by every run", file=sys.stderr)
    scenarios = sorted(set(args.scenarios)) or list(range(1, 12))
    if args.scale > 1:
        global BASE, INI_LINES, REPLAY_MB, APPENDED, MINIMAL, LISTED, LIBRARIES
        SIZES[:] = [n // args.scale for n in SIZES]
        CATALOGS[:] = [n // args.scale for n in CATALOGS]
        BASE //= args.scale
        INI_LINES //= args.scale
        REPLAY_MB = max(10, REPLAY_MB // args.scale)
        APPENDED = max(1, APPENDED // args.scale)
        MINIMAL //= args.scale
        LISTED //= args.scale
        LIBRARIES = max(1, LIBRARIES // args.scale)

    b = Bench(args)
    names = sum(len(gen_slo.file_name("sh", n, 5, False)[0]) + 1 + 8 for n in range(1, max(SIZES) + 1))
    b.cat_glob = names < os.sysconf("SC_ARG_MAX") // 2
    if 2 in scenarios:
        b.need = max(SIZES)
    if 9 in scenarios or 11 in scenarios:
        b.need = max(b.need, MINIMAL)
    print("kolvane %s, %d timed runs of each command, data in %s" % (b.kolvane, b.runs, b.root))
    print("machine: %s" % machine())
    status = 0
    try:
        for s in scenarios:
            print("\n== scenario %d ==" % s)
            try:
                getattr(b, "scenario%d" % s)()
            except Failure as e:
                print("[%d] FAIL: %s" % (s, e))
                b.results.append((str(s), str(e).split("\n")[0], "-", "-", "FAIL"))
        b.summary(args.report)
        status = 0 if all(r[4] != "FAIL" for r in b.results) else 1
    finally:
        if args.keep:
            print("data kept in %s" % b.root)
        else:
            shutil.rmtree(b.root, ignore_errors=True)
    return status


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    return "%s, %d CPUs, %.1f GiB" % (model, os.cpu_count(), mem)


if __name__ == "__main__":
    sys.exit(main())
