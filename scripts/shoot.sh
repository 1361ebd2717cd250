#!/usr/bin/env bash
# Screenshot of a program's windows on a virtual X display, for checking the look by eye.
# Usage: scripts/shoot.sh [-d seconds] [-g WIDTHxHEIGHTxDEPTH] output.png command [args...]
#   Starts the command under Xvfb (default screen 1024x768x24), waits (default 3 s), saves the
#   whole screen to output.png and ends the command.
set -euo pipefail

usage() {
  echo "usage: $0 [-d seconds] [-g 1024x768x24] output.png command [args...]" >&2
  exit 2
}

if [ -z "${SHOOT_INSIDE:-}" ]; then
  delay=3
  geometry=1024x768x24
  while getopts "d:g:" opt; do
    case $opt in
      d) delay=$OPTARG ;;
      g) geometry=$OPTARG ;;
      *) usage ;;
    esac
  done
  shift $((OPTIND - 1))
  [ $# -ge 2 ] || usage
  out=$(realpath -m "$1")
  shift
  exec env SHOOT_INSIDE=1 SHOOT_DELAY="$delay" \
    xvfb-run -a -s "-screen 0 $geometry" "$0" "$out" "$@"
fi

# On the virtual display: the real X platform, not the tests' offscreen one.
out=$1
shift
unset QT_QPA_PLATFORM
"$@" &
pid=$!
sleep "$SHOOT_DELAY"
status=0
import -window root "$out" || status=$?
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit "$status"
