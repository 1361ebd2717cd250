#!/usr/bin/env bash
# Builds the agent and its tools and makes the Debian package in build/ (or $TESSARY_BUILD_DIR).
# Install it with: sudo apt install ./build/tessary-archive-agent_*.deb
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TESSARY_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" Tessary_Archive_Agent tablecat polldatagen
cd "$build"
cpack -G DEB
ls -1 "$build"/tessary-archive-agent_*.deb
