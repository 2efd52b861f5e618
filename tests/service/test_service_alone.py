#!/usr/bin/python3
"""The loopback service stands on its own: nothing under service/ names a path under tests/ or
imports a module that only the tests' folders hold. Every module a service file imports is one
of service/ (its own or service/servers/), one of Python's own or of an installed Debian
package, or one the service writes itself as it starts (the contact protocol's protoc output).

The real service/ is checked, and the check itself on small trees of its own with one fault
each.

usage: test_service_alone.py [unittest options]
"""
import ast
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

# Written by the service at start (protoc --python_out of src/im/proto into its state folder),
# so no folder of the tree holds them.
GENERATED = {"Im"}

# "tests/" at the start of a path, or "tests" as a path component given on its own (as
# os.path.join(SOURCE, "tests", ...) gives it).
TESTS_PATH = re.compile(r"(?<![\w.-])tests/")
TESTS_COMPONENT = re.compile(r"""["']tests["']""")

# Run in a process of its own, with the service's two folders first and no folder of the
# source tree besides: where each module would come from.
FIND = r"""
import importlib.util, json, os, sys
service, source, names = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
sys.path[:] = [service, os.path.join(service, "servers")] + [
    p for p in sys.path[1:] if p and not os.path.abspath(p).startswith(source + os.sep)]
found = {}
for name in names:
    try:
        spec = importlib.util.find_spec(name)
    except (ImportError, ValueError):
        spec = None
    found[name] = None if spec is None else (spec.origin or "namespace")
print(json.dumps(found))
"""


def service_files(service):
    for root, dirs, files in os.walk(service):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for f in sorted(files):
            yield os.path.join(root, f)


def imports(tree):
    """The dotted module names a module imports (absolute imports only; the service has no
    package of its own to import from relatively)."""
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                yield alias.name
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            yield node.module


def faults(service, source):
    """One line per fault of the service folder `service` in the source tree `source`."""
    service, source = os.path.abspath(service), os.path.abspath(source)
    out = []
    wanted = {}
    for path in service_files(service):
        rel = os.path.relpath(path, source)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, line in enumerate(text.splitlines(), 1):
            if TESTS_PATH.search(line) or TESTS_COMPONENT.search(line):
                out.append("%s:%d: names a path under tests/: %s" % (rel, number, line.strip()))
        if path.endswith(".py"):
            try:
                tree = ast.parse(text, path)
            except SyntaxError as e:
                out.append("%s:%s: does not parse: %s" % (rel, e.lineno, e.msg))
                continue
            for name in imports(tree):
                if name.split(".")[0] not in GENERATED:
                    wanted.setdefault(name, []).append(rel)
    if not wanted:
        return out
    r = subprocess.run([sys.executable, "-c", FIND, service, source, json.dumps(sorted(wanted))],
                       capture_output=True, text=True, timeout=60, cwd="/")
    if r.returncode != 0:
        return out + ["the module search failed: " + r.stderr.strip()]
    for name, origin in sorted(json.loads(r.stdout).items()):
        if origin is None:
            users = ", ".join(sorted(set(wanted[name])))
            out.append("%s: imports %s, which is neither in service/ nor installed" % (users, name))
    return out


class RealService(unittest.TestCase):
    def test_service_names_no_tests_path_and_imports_only_its_own_or_installed_modules(self):
        found = faults(os.path.join(SOURCE, "service"), SOURCE)
        self.assertEqual(found, [], "\n".join(found))


# A small tree: service/ with a module of its own and a server, tests/peers/ with a module that
# only the tests have. Each case adds one file to service/ and names what the check must say.
CLEAN = {
    "service/main.py": "import json\nimport own\nimport session\nfrom xml.etree import ElementTree\n",
    "service/own.py": "",
    "service/servers/session.py": "import struct\n",
    "tests/peers/only_tests.py": "",
}

CASES = [
    # (what, the added file, its text, the fault expected; None for none)
    ("an import of a module only the tests hold", "service/uses.py", "import only_tests\n",
     "imports only_tests, which is neither in service/ nor installed"),
    ("an import inside a function", "service/late.py", "def f():\n    import only_tests\n",
     "imports only_tests"),
    ("a path put together from its parts", "service/path.py",
     "import os\nP = os.path.join(os.path.dirname(__file__), '..', \"tests\", \"peers\")\n",
     "names a path under tests/"),
    ("a path in a docstring", "service/doc.py", '"""Built on tests/peers/only_tests.py."""\n',
     "names a path under tests/"),
    ("a path in a file that is not Python", "service/servers/run.sh",
     "exec python3 ../../tests/peers/only_tests.py\n", "names a path under tests/"),
    ("an installed package and a module of servers/", "service/fine.py",
     "import zlib\nfrom email import message\nimport session\n", None),
    ("words that only look alike", "service/words.py",
     "# the latest/ folder; a test's control port; contests/ and attests\nX = 'testsrc2'\n", None),
]


class CheckOnSmallTrees(unittest.TestCase):
    def run_on(self, extra):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**CLEAN, **extra}.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            # The source folder given is the small tree's: tests/peers there is on no path.
            return faults(os.path.join(root, "service"), root)

    def test_a_clean_tree_has_no_fault(self):
        self.assertEqual(self.run_on({}), [])

    def test_each_fault_is_named_with_its_file(self):
        for what, path, text, expected in CASES:
            with self.subTest(what):
                found = self.run_on({path: text})
                if expected is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(expected, found[0])
                    self.assertTrue(found[0].startswith(path), found[0])


if __name__ == "__main__":
    unittest.main()
