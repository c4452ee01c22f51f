#!/bin/sh
# Benchmark of tavrek's dump, writing to /dev/null, against `cat` of the same replay file to
# /dev/null (the cost of reading the input) and against `od -An -v -t d2` of it. Builds
# nothing: give it the built programs.
#
# usage: bench/tavrek/run.sh PATH-TO-TAVREK [SIZE-MB] [RUNS] [PATH-TO-TAVREK_G5_BENCH]
# Generates a replay file of SIZE-MB (default 200) megabytes in a temporary directory, runs
# each pair of programs RUNS (default 5, at least 5) times after one warm-up run, and prints
# the median times, the peak memory of each and the ratio of the medians with its target: at
# most 20 against cat, at most 0.25 against od. The od scenario comes last: bench/kolvane
# reads its ratio from the last "ratio" line. With the path of the formatter benchmark
# (tavrek_g5_bench of the same build), it then checks %.5g against printf and times the
# formatters on the file's values.
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 PATH-TO-TAVREK [SIZE-MB] [RUNS] [PATH-TO-TAVREK_G5_BENCH]" >&2
  exit 2
fi
tavrek=$1
size=${2:-200}
runs=${3:-5}
g5bench=${4:-}
[ "$runs" -ge 5 ] || runs=5
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

python3 "$here/gen_rnd.py" "$tmp/bench.rnd" --mb "$size"
echo "file: $(wc -c < "$tmp/bench.rnd" | tr -d ' ') bytes"
# tavrek appends ".rnd" to the name it is given.
echo "against cat:"
python3 "$here/measure.py" --target 20 "$runs" \
  tavrek -- "$tavrek" "$tmp/bench" --- \
  cat -- cat "$tmp/bench.rnd"
echo "against od:"
python3 "$here/measure.py" --target 0.25 "$runs" \
  tavrek -- "$tavrek" "$tmp/bench" --- \
  od -- od -An -v -t d2 "$tmp/bench.rnd"
if [ -n "$g5bench" ]; then
  echo "formatters:"
  "$g5bench" "$tmp/bench.rnd"
fi
