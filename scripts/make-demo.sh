#!/usr/bin/env bash
# Makes a demo environment: a Wine-style prefix with drives C: and D:, two register Data
# Directories (CRS and TEC) filled with generated polling data, the sibling products' folders,
# the alias file and a Settings File. An existing demo is left as it is.
# Usage: make-demo.sh DEMO_DIR BUILD_DIR
set -euo pipefail
demo="$1"
build="$2"
[ -f "$demo/TessaryAliases.cfg" ] && exit 0

c="$demo/wine/dosdevices/c:"
d="$demo/wine/dosdevices/d:"
mkdir -p "$c/Program Files/KESTRUNE SYSTEMS" "$d/Poll"

for brand in CRS TEC; do
  "$build/polldatagen" --out "$d/Poll/$brand" --brand "$brand" --days 30 --polls-per-day 4 --rows 12 --seed 7 >/dev/null
done
"$build/polldatagen" --siblings "$demo/siblings" >/dev/null
for product in "$demo/siblings"/*; do
  [ -d "$product" ] || continue
  cp -r "$product" "$c/Program Files/KESTRUNE SYSTEMS/" 2>/dev/null || true
done

cat > "$demo/TessaryAliases.cfg" <<CFG
[TESSARY_CRS_DATA]
PATH=D:\\Poll\\CRS
TYPE=STANDARD
DEFAULT DRIVER=PARADOX

[TESSARY_TEC_DATA]
PATH=D:\\Poll\\TEC
TYPE=STANDARD
DEFAULT DRIVER=PARADOX
CFG
touch "$demo/Tessary_Archive_Agent.INI"
