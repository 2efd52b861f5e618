#!/usr/bin/python3
"""The architecture guide's check (scripts/check_architecture_doc.py) on a small tree of its
own: the tree as its guide describes it passes, and each deliberate fault (a folder the guide
leaves out, a path it names that is gone, a first screen that is missing, too long or names a
file that is gone) is reported by name. The check of the real tree is the ctest entry
architecture_doc_check.

usage: test_architecture_doc.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "check_architecture_doc.py")

# Folders with sources of every kind, one folder that only groups others (src/c), and one that
# holds no source (src/f: a script and a configuration).
TREE = {
    "src/CMakeLists.txt": "",
    "src/a/x.cpp": "",
    "src/a/b/y.h": "",
    "src/c/CMakeLists.txt": "",
    "src/c/d/proto/m.proto": "",
    "src/e/Form.ui": "",
    "src/f/make_table.py": "",
    "src/f/cfg.json": "",
}

# The first screen: paths and file names of the tree, a placeholder and a call, which name no
# file, and the rule that ends it.
SCREEN = """\
# The guide

Start at `src/a/x.cpp` and its `y.h`; the tables come from `make_table.py`, this guide is
`docs/ARCHITECTURE.md`. Tests go in `tests/<folder>/`, and `run()` starts the program.
"""
RULE = "---\n"

# Tables, a sentence, a file name and a path of the build, as the guide writes them, after
# its first screen; a file name there is no concern of the first screen's check.
GUIDE = SCREEN + RULE + """\
| Folder | What it holds |
|---|---|
| `src/a/` | the first |
| `src/a/b/` | the second, with `src/a/b/y.h` |

The schema lies in src/c/d/proto, and the form in `src/e`. The build writes its catalogue to
`build/default/src/x/languages/`, which is no path of the tree, from `strings.ts`.
"""


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def check_tree(extra_files=None, guide=GUIDE, doc="docs/ARCHITECTURE.md"):
    """Runs the check over TREE plus `extra_files`, described by `guide`: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **(extra_files or {})}.items():
            write(root, path, text)
        write(root, "docs/ARCHITECTURE.md", guide)
        r = subprocess.run([sys.executable, CHECK, "--src", os.path.join(root, "src"),
                            "--doc", os.path.join(root, doc)], capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout + r.stderr


class ArchitectureDocCheck(unittest.TestCase):
    def test_the_described_tree_passes(self):
        code, out = check_tree()
        self.assertEqual(code, 0, out)
        self.assertIn("4 folders with sources, 0 missing, 0 stale, 0 on the first screen", out)

    def test_faults_are_reported_by_name(self):
        # (case, files added to the tree, the guide, what the check must say)
        cases = [
            ("a new folder deep down", {"src/a/b/deep/z.cpp": ""}, GUIDE,
             "src/a/b/deep/: holds sources but ARCHITECTURE.md does not name it"),
            ("a folder holding only a schema", {"src/g/proto/n.proto": ""}, GUIDE,
             "src/g/proto/: holds sources but ARCHITECTURE.md does not name it"),
            # A longer name that begins with a named one is a folder of its own.
            ("a name that begins with a named one", {"src/ab/w.cpp": ""}, GUIDE,
             "src/ab/: holds sources but ARCHITECTURE.md does not name it"),
            # Naming a file of a folder does not name the folder.
            ("a folder named only through its file", {},
             GUIDE.replace("| `src/a/b/` | the second, with", "| - | the second, with"),
             "src/a/b/: holds sources but ARCHITECTURE.md does not name it"),
            ("a folder that was moved away", {}, GUIDE + "The kit is in `src/ui/common/`.\n",
             "src/ui/common: named in ARCHITECTURE.md but not in the tree"),
            ("no first screen", {}, GUIDE.replace(RULE, ""),
             "ARCHITECTURE.md has no first screen"),
            ("a first screen longer than a screen", {}, SCREEN + "\n" * 57 + RULE + GUIDE,
             "ARCHITECTURE.md its first screen is 61 lines, more than 60"),
            ("a path on the first screen that is gone", {},
             GUIDE.replace("`docs/ARCHITECTURE.md`", "`scripts/run_it.py`"),
             "line 4 of its first screen names scripts/run_it.py, which is not in the tree"),
            ("a file name on the first screen that no folder holds", {}, GUIDE.replace("`y.h`", "`z.h`"),
             "line 3 of its first screen names z.h, which no folder holds"),
        ]
        for name, files, guide, said in cases:
            with self.subTest(name):
                code, out = check_tree(files, guide)
                self.assertEqual(code, 1, out)
                self.assertIn(said, out)
                faults = [line for line in out.splitlines() if "ARCHITECTURE.md" in line]
                self.assertEqual(len(faults), 1, out)

    def test_a_missing_guide_fails(self):
        code, out = check_tree(doc="docs/NOWHERE.md")
        self.assertEqual(code, 1, out)
        self.assertIn("NOWHERE.md is missing", out)


if __name__ == "__main__":
    unittest.main()
