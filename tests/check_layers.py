#!/usr/bin/python3
"""Fails when a file under src/ includes from a layer above its own.

Each folder of src/ is a layer; a file may include from its own folder and from lower layers.
Folders on the same step (base and paradox; reports, mail and ftp) are siblings and may not
include each other. Usage: check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys

# Bottom up. A new folder gets its step here and its library in src/CMakeLists.txt.
STEPS = [
    ["platform"],
    ["base", "paradox"],
    ["datadirs"],
    ["archive"],
    ["view"],
    ["reports", "mail", "ftp"],
    ["restore"],
    ["autorun"],
    ["gui"],
    ["app", "setup", "tools"],
]
RANK = {folder: step for step, folders in enumerate(STEPS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in RANK:
            faults.append(f"{path.relative_to(src)}: folder {own}/ has no layer in {__file__}")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            other = match.group(1)
            if other == own:
                continue
            if other not in RANK:
                faults.append(f"{path.relative_to(src)}:{number}: includes from {other}/, which is no layer")
            elif RANK[other] >= RANK[own]:
                where = "a sibling layer" if RANK[other] == RANK[own] else "a higher layer"
                faults.append(f"{path.relative_to(src)}:{number}: {own}/ includes from {where}, {other}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers (bottom up: "
              + " < ".join("/".join(step) for step in STEPS) + ")")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
