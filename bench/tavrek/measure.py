#!/usr/bin/env python3
"""Times commands that write to /dev/null, the runs of each interleaved; prints the median wall
time and the peak resident memory of each, and the ratio of the first median to the second.
Peak memory comes from GNU /usr/bin/time -v in one extra run when it is there, else from
getrusage of the child (which may also count the memory of this script before the exec).

usage: measure.py [--target T] RUNS NAME1 -- CMD1... --- NAME2 -- CMD2...
With --target, also prints whether the ratio is at most T.
"""
import os
import statistics
import subprocess
import sys
import time


def parse(argv):
    target = None
    if argv[0] == "--target":
        target, argv = float(argv[1]), argv[2:]
    runs = int(argv[0])
    # Split on "---" between commands, "--" between a name and its command.
    commands, current = [], []
    for a in argv[1:] + ["---"]:
        if a == "---":
            name, sep, cmd = current[0], current[1], current[2:]
            assert sep == "--", "expected NAME -- CMD"
            commands.append((name, cmd))
            current = []
        else:
            current.append(a)
    return target, runs, commands


def run_once(cmd):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=null, stderr=null)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s ended with status %d" % (cmd[0], proc.returncode))
    # ru_maxrss is in kilobytes on Linux, in bytes on macOS.
    rss_kb = usage.ru_maxrss / 1024 if sys.platform == "darwin" else usage.ru_maxrss
    return elapsed, rss_kb


def peak_rss_kb(cmd):
    """Maximum resident set size of `cmd` as GNU time reports it, or None."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with open(os.devnull, "wb") as null:
        proc = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=null, stderr=subprocess.PIPE)
    for line in proc.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return float(line.rsplit(":", 1)[1])
    return None


def main():
    target, runs, commands = parse(sys.argv[1:])
    for _, cmd in commands:  # warm the page cache
        run_once(cmd)
    times = {name: [] for name, _ in commands}
    rss = {name: 0 for name, _ in commands}
    for _ in range(runs):
        for name, cmd in commands:
            t, m = run_once(cmd)
            times[name].append(t)
            rss[name] = max(rss[name], m)
    source = {name: "getrusage" for name, _ in commands}
    for name, cmd in commands:
        m = peak_rss_kb(cmd)
        if m is not None:
            rss[name], source[name] = m, "time -v"
    medians = {}
    for name, _ in commands:
        medians[name] = statistics.median(times[name])
        print("%-8s median %.3f s of %d runs (%s); peak RSS %.1f MB (%s)" % (
            name, medians[name], runs, " ".join("%.3f" % t for t in times[name]),
            rss[name] / 1024, source[name]))
    first, second = commands[0][0], commands[1][0]
    ratio = medians[first] / medians[second]
    print("ratio %s/%s = %.3f" % (first, second, ratio))
    if target is not None:
        print("target: at most %g: %s" % (target, "PASS" if ratio <= target else "FAIL"))


if __name__ == "__main__":
    main()
