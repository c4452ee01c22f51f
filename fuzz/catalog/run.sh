#!/bin/sh
# Runs the catalog reader's fuzz target for a while: run.sh <build-dir> [seconds]
# (a build configured with clang++, -DKV_FUZZ=ON -DKV_SANITIZE=ON). A finding fails the run
# and leaves its crash-* file in the working directory.
set -eu
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$build/fuzz/catalog/catalog_fuzzer" -dict="$here/catalog_fuzzer.dict" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  "$corpus" "$here/seeds/catalog_fuzzer"
