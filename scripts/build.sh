#!/usr/bin/env bash
# Configures and builds into a build directory.
# Usage: build.sh <dir> [--target <t>] [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
target=()
if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
gen=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$dir/CMakeCache.txt" ]; then gen=(-G Ninja); fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" "${gen[@]}" "$@" >/dev/null
# Away from a terminal Ninja prints every step on a line of its own, many wider than 100
# columns; there it shows only what the compiler says (and "no work to do").
quiet=()
if [ ! -t 1 ] && grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt" \
  && [[ $(ninja --help 2>&1 || true) == *--quiet* ]]; then
  quiet=(-- --quiet)
  echo "building $dir"
fi
cmake --build "$dir" -j "$jobs" "${target[@]}" "${quiet[@]}"
