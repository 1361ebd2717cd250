#!/usr/bin/env bash
# Builds the Paradox reader fuzz target with clang (libFuzzer, AddressSanitizer, UBSan).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:-$here/corpus-work/fuzz_paradox}"
mkdir -p "$(dirname "$out")"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_BYTEARRAY -I"$root/src" $(pkg-config --cflags Qt6Core) -fPIC \
  "$here/fuzz_paradox.cpp" "$root"/src/paradox/*.cpp \
  $(pkg-config --libs Qt6Core) -o "$out"
echo "$out"
