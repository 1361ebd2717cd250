#!/usr/bin/env bash
# Installs the Debian packages the agent needs to be built, packaged and run. Safe to run again;
# asks apt only when something is missing. The tests need more: scripts/install-test-deps.sh.
set -euo pipefail

# Real package names only: dpkg-query does not know a virtual one, which would send every run to apt.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  qtkeychain-qt6-dev libzip-dev libdeflate-dev libcurl4-openssl-dev zlib1g-dev
  xvfb xauth fonts-liberation fonts-dejavu-core
  dpkg-dev file
)
# Extra packages from the caller (install-test-deps.sh), installed in the same apt run.
PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  printf '%s\n' "${missing[@]}"
fi
