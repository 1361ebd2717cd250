#!/usr/bin/env bash
# Configures and builds the project into build/ (or $TESSARY_BUILD_DIR).
# Usage: build.sh [ninja targets...]   (all targets when none are given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARY_BUILD_DIR:-$root/build}"
launcher=()
# Several checkouts on one machine share compiled objects through ccache when it is there.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
fi
# $TESSARY_CMAKE_ARGS adds configure options (e.g. -DTESSARY_BUILD_GUI=OFF for the core alone).
read -r -a extra <<<"${TESSARY_CMAKE_ARGS:-}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${extra[@]}" >/dev/null
ninja -C "$build" "$@"
