#!/usr/bin/env bash
# Installs every Debian package the agent, its tests and its tools need. Safe to run again.
set -euo pipefail

# msmtp rather than msmtp-mta: the mail tests run it by path, and msmtp-mta (/usr/sbin/sendmail)
# would take the place of a mail server the machine may already run.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-svg-dev libgl-dev libxcb1-dev
  qtkeychain-qt6-dev libzip-dev libdeflate-dev libcurl4-openssl-dev zlib1g-dev
  xvfb xauth x11-apps imagemagick fonts-liberation fonts-dejavu-core
  zip unzip p7zip-full python3 python3-pyftpdlib python3-aiosmtpd vsftpd openssl msmtp
  nodejs attr
  desktop-file-utils dpkg-dev file
  # promtool checks the metrics the status prints
  prometheus
)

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
fi

# The independent Paradox reader (paradox.js) the table engine's tests compare against.
npm ci --prefix "$(dirname "$0")/../tests/tools" --no-audit --no-fund
