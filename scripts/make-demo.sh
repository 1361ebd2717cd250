#!/usr/bin/env bash
# Makes a demo environment: a Wine-style prefix with drives C: and D:, two register Data
# Directories (CRS and TEC) filled with generated polling data, the sibling products' folders,
# the alias file and a Settings File. An existing demo is left as it is.
# Usage: make-demo.sh DEMO_DIR BUILD_DIR
set -euo pipefail
demo="$1"
build="$2"
[ -f "$demo/TessaryAliases.cfg" ] && exit 0
# A half-made demo of ours (marked) from an interrupted run is started over; any other
# non-empty folder is never touched.
if [ -d "$demo" ] && [ -n "$(ls -A "$demo")" ]; then
  if [ -f "$demo/.tessary-demo" ]; then
    rm -rf "$demo"
  else
    echo "make-demo: $demo exists and is not a demo environment; choose another TESSARY_DEMO_DIR" >&2
    exit 1
  fi
fi
mkdir -p "$demo"
touch "$demo/.tessary-demo"

c="$demo/wine/dosdevices/c:"
d="$demo/wine/dosdevices/d:"
mkdir -p "$c/Program Files" "$d/Poll"

for brand in CRS TEC; do
  "$build/polldatagen" --out "$d/Poll/$brand" --brand "$brand" --days 30 --polls-per-day 4 --rows 12 --seed 7 >/dev/null
done
"$build/polldatagen" --siblings "$c/Program Files/KESTRUNE SYSTEMS" >/dev/null

cat > "$demo/TessaryAliases.cfg" <<CFG
[TESSARY_CRS_DATA]
PATH=D:\\Poll\\CRS
TYPE=STANDARD
DEFAULT DRIVER=PARADOX

[TESSARY_TEC_DATA]
PATH=D:\\Poll\\TEC
TYPE=STANDARD
DEFAULT DRIVER=PARADOX

[Tessary Inventory]
PATH=C:\\Program Files\\KESTRUNE SYSTEMS\\Inventory
TYPE=STANDARD
DEFAULT DRIVER=PARADOX
CFG
# Brackwater has no default folder: point its panel at the demo's.
cat > "$demo/Tessary_Archive_Agent.INI" <<INI
[Data]
BrackwaterPath=C:\\Program Files\\KESTRUNE SYSTEMS\\Brackwater500
INI
