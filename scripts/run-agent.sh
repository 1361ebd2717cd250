#!/usr/bin/env bash
# Installs what the agent needs (no test servers), builds it and starts it. Without a configured
# alias file (--aliases, $TESSARY_ALIASES, TessaryAliases.cfg beside the executable or in the
# user's configuration folder) it first makes a demo
# environment outside the source tree and runs the agent on that.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" Tessary_Archive_Agent polldatagen
build="${TESSARY_BUILD_DIR:-$root/build}"
agent="$build/Tessary_Archive_Agent"

args=("$@")
configured=0
for a in "${args[@]}"; do
  case "$a" in --aliases|--aliases=*) configured=1 ;; esac
done
[ -n "${TESSARY_ALIASES:-}" ] && configured=1
[ -f "$build/TessaryAliases.cfg" ] && configured=1
[ -f "${XDG_CONFIG_HOME:-$HOME/.config}/Kestrune SYSTEMS/Tessary Archive Agent/TessaryAliases.cfg" ] && configured=1

if [ "$configured" -eq 0 ]; then
  demo="${TESSARY_DEMO_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tessary-archive-agent-demo}"
  "$root/scripts/make-demo.sh" "$demo" "$build"
  export WINEPREFIX="$demo/wine"
  args=(--aliases "$demo/TessaryAliases.cfg" --settings "$demo/Tessary_Archive_Agent.INI" "${args[@]}")
  echo "Demo environment: $demo (drive C: and D: are $WINEPREFIX/dosdevices/c: and d:)"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  case " ${args[*]} " in
    *" --auto-run "*|*" --status "*|*" --help "*|*" -h "*) exec "$agent" "${args[@]}" ;;
  esac
  echo "No display found: running the agent on a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$agent" "${args[@]}"
fi
exec "$agent" "${args[@]}"
