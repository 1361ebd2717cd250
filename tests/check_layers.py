#!/usr/bin/python3
"""Fails when a file under src/ includes from a layer above its own.

Each folder of src/ is a layer; a file may include from its own folder and from lower layers.
The steps come from SRC_DIR/layers.txt, bottom up, one a line; folders on one line are siblings
and may not include each other. Usage: check_layers.py [SRC_DIR]
"""
import pathlib
import re
import sys


def read_steps(src):
    """The steps of layers.txt, bottom up: a list of folder lists."""
    steps = []
    for line in (src / "layers.txt").read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            steps.append(line.split())
    return steps


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    steps = read_steps(src)
    rank = {folder: step for step, folders in enumerate(steps) for folder in folders}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in rank:
            faults.append(f"{path.relative_to(src)}: folder {own}/ has no step in {src / 'layers.txt'}")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            other = match.group(1)
            if other == own:
                continue
            if other not in rank:
                faults.append(f"{path.relative_to(src)}:{number}: includes from {other}/, which is no layer")
            elif rank[other] >= rank[own]:
                where = "a sibling layer" if rank[other] == rank[own] else "a higher layer"
                faults.append(f"{path.relative_to(src)}:{number}: {own}/ includes from {where}, {other}/")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the layers (bottom up: "
              + " < ".join("/".join(step) for step in steps) + ")")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
