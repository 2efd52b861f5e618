#!/usr/bin/python3
"""The two-way include lister (scripts/list_include_cycles.py) on small trees of its own: each
case is a tree, the folder looked at and the pairs it must report. The real folders are the
ctest entries include_pairs_*.

usage: test_include_cycles.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LISTER = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "list_include_cycles.py")

# (name, files under src/, folder under src/, expected pair lines)
CASES = [
    ("headers include each other",
     {"m/A.h": '#include "m/B.h"\n', "m/B.h": '#include "m/A.h"\n'},
     "m", ["m/A <-> m/B"]),
    ("a source includes the other's header and back",
     {"m/A.h": "", "m/A.cpp": '#include "m/A.h"\n#include "m/B.h"\n',
      "m/B.h": "", "m/B.cpp": '#include "m/B.h"\n#include "m/A.h"\n'},
     "m", ["m/A <-> m/B"]),
    ("one way only",
     {"m/A.h": '#include "m/B.h"\n', "m/B.h": "", "m/B.cpp": '#include "m/B.h"\n'},
     "m", []),
    ("a header and its own source are one file",
     {"m/A.h": "", "m/A.cpp": '#include "m/A.h"\n'},
     "m", []),
    ("an include beside the including file",
     {"m/A.h": '#include "B.h"\n', "m/B.h": '#include "A.h"\n'},
     "m", ["m/A <-> m/B"]),
    ("subfolders are searched, a pair across them counts",
     {"m/x/A.h": '#include "m/y/B.h"\n', "m/y/B.h": "",
      "m/y/B.cpp": '#include "m/x/A.h"\n'},
     "m", ["m/x/A <-> m/y/B"]),
    ("a partner outside the folder is not its pair",
     {"m/A.h": '#include "n/B.h"\n', "n/B.h": '#include "m/A.h"\n'},
     "m", []),
    ("system includes and missing files are ignored",
     {"m/A.h": '#include <m/B.h>\n#include "m/Gone.h"\n', "m/B.h": '#include "m/A.h"\n'},
     "m", []),
]


def run(files, folder, *extra):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        r = subprocess.run([sys.executable, LISTER, "--include-root", src, *extra,
                            os.path.join(src, folder)], capture_output=True, text=True, timeout=30)
        lines = [l for l in r.stdout.splitlines() if "<->" in l]
        return r.returncode, lines, r.stdout + r.stderr


class IncludePairs(unittest.TestCase):
    def test_cases(self):
        for name, files, folder, expected in CASES:
            with self.subTest(name):
                code, lines, out = run(files, folder)
                self.assertEqual(lines, expected, out)
                self.assertEqual(code, 1 if expected else 0, out)

    def test_most_lets_known_pairs_pass_and_fails_above(self):
        files = {"m/A.h": '#include "m/B.h"\n', "m/B.h": '#include "m/A.h"\n',
                 "m/C.h": '#include "m/A.h"\n', "m/A.cpp": '#include "m/C.h"\n'}
        self.assertEqual(run(files, "m", "--most", "2")[0], 0)
        code, lines, out = run(files, "m", "--most", "1")
        self.assertEqual(code, 1, out)
        self.assertEqual(lines, ["m/A <-> m/B", "m/A <-> m/C"])

    def test_not_a_folder(self):
        code, _, out = run({}, "absent")
        self.assertEqual(code, 2, out)


if __name__ == "__main__":
    unittest.main()
