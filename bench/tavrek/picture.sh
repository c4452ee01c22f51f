#!/bin/sh
# Benchmark of the picture: `tavrek --png` against the dump of the same replay file, both
# writing to /dev/null. Builds nothing: give it the built program.
#
# usage: bench/tavrek/picture.sh PATH-TO-TAVREK [SIZE-MB] [RUNS]
# Generates a replay file of SIZE-MB (default 200) megabytes in a temporary directory (the same
# file as run.sh), runs the drawing and the dump RUNS (default 5, at least 5) times after one
# warm-up run, and prints the median times, the peak memory of each and the ratio of the medians
# (the target: at most 1.0). Then the same for a file of a tenth of the size (peak memory must not
# grow with the file: the canvas of 1280 by 1024 pixels is 5 MiB) and for a file of SIZE-MB
# without screen clears, where every polygon is drawn (for information).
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

measure() {  # name of the file without .rnd
  echo "file: $(wc -c < "$1.rnd" | tr -d ' ') bytes"
  python3 "$here/measure.py" "$runs" \
    draw -- "$tavrek" --png /dev/null "$1" --- \
    dump -- "$tavrek" "$1"
}

python3 "$here/gen_rnd.py" "$tmp/bench.rnd" --mb "$size"
measure "$tmp/bench"
python3 "$here/gen_rnd.py" "$tmp/small.rnd" --mb "$(python3 -c "print($size / 10)")"
measure "$tmp/small"
echo "without screen clears:"
python3 "$here/gen_rnd.py" "$tmp/noclear.rnd" --mb "$size" --no-clear
measure "$tmp/noclear"
