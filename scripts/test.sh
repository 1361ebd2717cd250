#!/usr/bin/env bash
# Installs what the agent and its tests need, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-test-deps.sh"
"$root/scripts/build.sh"
build="${TESSARY_BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
