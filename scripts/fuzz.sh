#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers and runs each for N seconds
# (default 60), all at once. Usage: fuzz.sh [seconds] [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
dir=${2:-$root/build-fuzz}
CXX=clang++ "$root/scripts/build.sh" "$dir" -DKV_FUZZ=ON -DKV_SANITIZE=ON -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
mapfile -t fuzzers < <(find "$dir/fuzz" -type f -perm -u+x ! -path '*/CMakeFiles/*' | sort)
if [ ${#fuzzers[@]} -eq 0 ]; then echo "no fuzzers built"; exit 1; fi
pids=()
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  # Seeds and dictionary live beside the fuzzer's source: fuzz/<area>/seeds[/<name>] and
  # fuzz/<area>/<name>.dict.
  area=$(basename "$(dirname "$f")")
  seeds=()
  if [ -d "$root/fuzz/$area/seeds/$name" ]; then seeds=("$root/fuzz/$area/seeds/$name")
  elif [ -d "$root/fuzz/$area/seeds" ]; then seeds=("$root/fuzz/$area/seeds"); fi
  dict=()
  [ -f "$root/fuzz/$area/$name.dict" ] && dict=(-dict="$root/fuzz/$area/$name.dict")
  ( cd "$dir" && "$f" "${dict[@]}" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" "${seeds[@]}" >"$dir/$name.log" 2>&1 ) &
  pids+=($!)
done
fail=0
for i in "${!pids[@]}"; do
  name=$(basename "${fuzzers[$i]}")
  if wait "${pids[$i]}"; then
    echo "$name: ok ($(grep -E 'stat::number_of_executed_units' "$dir/$name.log" | awk '{print $2}') runs)"
  else
    echo "$name: FAILED"; tail -n 40 "$dir/$name.log"; fail=1
  fi
done
exit $fail
