#!/usr/bin/env bash
# Checks for what the build needs (a C++20 compiler, CMake, GoogleTest, libpng, nlohmann-json,
# {fmt} for the formatter benchmark; Ninja and clang when present) and installs missing Debian
# packages when it can.
set -euo pipefail

need=()
command -v g++ >/dev/null 2>&1 || command -v c++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
if [ ! -f /usr/include/gtest/gtest.h ] && [ ! -f /usr/local/include/gtest/gtest.h ]; then
  need+=(libgtest-dev)
fi
[ -f /usr/include/png.h ] || [ -f /usr/local/include/png.h ] || need+=(libpng-dev)
[ -f /usr/include/nlohmann/json.hpp ] || [ -f /usr/local/include/nlohmann/json.hpp ] \
  || need+=(nlohmann-json3-dev)
[ -f /usr/include/fmt/format.h ] || [ -f /usr/local/include/fmt/format.h ] || need+=(libfmt-dev)
if [ "${KV_WANT_CLANG:-0}" = 1 ]; then
  command -v clang++ >/dev/null 2>&1 || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
    || need+=(libclang-rt-dev)
fi

if [ ${#need[@]} -gt 0 ]; then
  echo "bootstrap: installing ${need[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo=sudo; else
      echo "bootstrap: missing ${need[*]}; install them (Debian: apt-get install ${need[*]})" >&2
      exit 1
    fi
  fi
  if command -v apt-get >/dev/null 2>&1; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
  else
    echo "bootstrap: missing ${need[*]} and no apt-get here; install them by hand" >&2
    exit 1
  fi
fi
