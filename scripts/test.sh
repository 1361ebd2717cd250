#!/usr/bin/env bash
# Installs what the agent and its tests need, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-test-deps.sh"
"$root/scripts/build.sh"
build="${TESSARY_BUILD_DIR:-$root/build}"
# Beside the project's shared folder the sample tables are expected: their tests fail without them.
if [ -d "$root/../shared" ]; then
  export TESSARY_REQUIRE_SAMPLES="${TESSARY_REQUIRE_SAMPLES:-1}"
fi
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
