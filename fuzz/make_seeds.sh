#!/usr/bin/env bash
# Builds fuzz/make_seeds.cpp with the tests' fixture builders and writes the seed corpora of
# the fuzz targets into fuzz/<area>/seeds/<target>/, in place of the ones there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Werror -I "$root/src" -o "$tmp/make_seeds" \
  "$root/fuzz/make_seeds.cpp" "$root/src/slo/slo_builder.cpp"
for d in catalog/seeds/catalog_fuzzer replay/seeds/fuzz_replay replay/seeds/fuzz_g5 \
  slo/seeds/slo_fuzz tg/seeds/fuzz_tg_defaults tg/seeds/fuzz_tg_param tg/seeds/fuzz_tg_slolib; do
  rm -rf "${root:?}/fuzz/$d"
done
"$tmp/make_seeds" "$root/fuzz"
