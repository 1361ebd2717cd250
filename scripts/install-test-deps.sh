#!/usr/bin/env bash
# Installs what the agent needs (install-deps.sh) and what its tests need: the peers the tests
# check against (Info-ZIP, Python's zipfile, paradox.js), the FTP and SMTP servers they start on
# 127.0.0.1, and the package checker. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

# prometheus brings promtool, which checks the metrics the status prints.
# msmtp rather than msmtp-mta: the mail tests run it by path, and msmtp-mta (/usr/sbin/sendmail)
# would take the place of a mail server the machine may already run.
installed=$("$here/install-deps.sh" \
  x11-apps imagemagick zip unzip p7zip-full python3 python3-pyftpdlib python3-aiosmtpd vsftpd openssl msmtp \
  nodejs attr desktop-file-utils lintian util-linux prometheus)

# The tests start vsftpd themselves on 127.0.0.1 and use only prometheus' promtool; the system
# services that come with the packages (started at boot, listening) are not wanted.
for service in vsftpd prometheus; do
  if grep -qx "$service" <<<"$installed" && [ -d /run/systemd/system ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO systemctl disable --now "$service" >/dev/null 2>&1 || true
  fi
done

# The independent Paradox reader (paradox.js) the table engine's tests compare against, fetched
# again only when its lock file changed.
tools="$here/../tests/tools"
stamp="$tools/node_modules/.package-lock.sha256"
want=$(sha256sum "$tools/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  npm ci --prefix "$tools" --no-audit --no-fund
  echo "$want" >"$stamp"
fi
