#!/bin/sh
# Runs the fuzz targets of the file-access layer for a while, one after the other:
# run.sh <build-dir> [seconds each] (a build configured with clang++, -DKV_FUZZ=ON
# -DKV_SANITIZE=ON). A finding fails the run and leaves its crash-* file in the working
# directory.
set -eu
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
for name in fuzz_tg_defaults fuzz_tg_param fuzz_tg_slolib; do
  corpus=$(mktemp -d)
  "$build/fuzz/tg/$name" -dict="$here/$name.dict" -max_total_time="$seconds" -max_len=4096 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$here/seeds/$name"
  rm -rf "$corpus"
done
