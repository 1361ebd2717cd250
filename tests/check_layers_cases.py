#!/usr/bin/python3
"""Cases for check_layers.py: small src/ trees, their layers.txt, and what the check must say."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("check_layers.py")
LAYERS = "# bottom up\nlow\nleft right  # siblings\nhigh\n"


def run_check(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        src = pathlib.Path(root)
        (src / "layers.txt").write_text(layers)
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        return subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    CASES = [
        # (what, files, expected exit code, text the report must hold)
        ("includes that look down", {
            "low/a.h": '#include "low/b.h"\n',
            "left/l.cpp": '#include "low/a.h"\n',
            "high/h.cpp": '#include "left/l.h"\n#include "right/r.h"\n#include <QString>\n',
        }, 0, ""),
        ("an include that looks up", {"low/a.cpp": '#include "high/h.h"\n'}, 1, "low/ includes from a higher layer, high/"),
        ("an include that looks sideways", {"left/l.cpp": '  #  include "right/r.h"\n'}, 1,
         "left/ includes from a sibling layer, right/"),
        ("a folder without a step", {"stray/s.cpp": '#include "low/a.h"\n'}, 1, "folder stray/ has no step"),
        ("an include from no layer", {"high/h.cpp": '#include "nowhere/n.h"\n'}, 1, "includes from nowhere/, which is no layer"),
    ]

    def test_cases(self):
        for what, files, code, text in self.CASES:
            with self.subTest(what):
                result = run_check(files)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(text, result.stdout)

    def test_the_order_is_layers_txt(self):
        files = {"low/a.cpp": '#include "high/h.h"\n'}
        self.assertEqual(run_check(files, "high\nleft right\nlow\n").returncode, 0)
        self.assertEqual(run_check(files).returncode, 1)


if __name__ == "__main__":
    unittest.main()
