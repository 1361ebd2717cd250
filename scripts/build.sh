#!/usr/bin/env bash
# Configures and builds the project into build/ (or $TESSARY_BUILD_DIR).
# Usage: build.sh [ninja targets...]   (all targets when none are given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARY_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" "$@"
