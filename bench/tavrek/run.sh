#!/bin/sh
# Benchmark of tavrek against `od -An -v -t d2` on the same replay file, both writing to
# /dev/null. Builds nothing: give it the built program.
#
# usage: bench/tavrek/run.sh PATH-TO-TAVREK [SIZE-MB] [RUNS]
# Generates a replay file of SIZE-MB (default 200) megabytes in a temporary directory, runs
# each program RUNS (default 5, at least 5) times after one warm-up run, and prints the median
# times, the peak memory of each and the ratio of the medians (the target: at most 0.25).
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 PATH-TO-TAVREK [SIZE-MB] [RUNS]" >&2
  exit 2
fi
tavrek=$1
size=${2:-200}
runs=${3:-5}
[ "$runs" -ge 5 ] || runs=5
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

python3 "$here/gen_rnd.py" "$tmp/bench.rnd" --mb "$size"
echo "file: $(wc -c < "$tmp/bench.rnd" | tr -d ' ') bytes"
# tavrek appends ".rnd" to the name it is given.
python3 "$here/measure.py" "$runs" \
  tavrek -- "$tavrek" "$tmp/bench" --- \
  od -- od -An -v -t d2 "$tmp/bench.rnd"
