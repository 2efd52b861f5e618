#!/usr/bin/python3
"""Checks that the architecture guide names the folders of the tree as they are.

  missing  a folder under src/ (at any depth) that holds a source file directly, and that the
           guide never names as `src/<folder>` (with or without the trailing "/")
  stale    a path `src/...` that the guide names but that is neither a folder nor a file of the
           tree, as a folder left behind by a move would be

Prints one line per fault and exits 1; exits 0 when there is none.
usage: check_architecture_doc.py --src DIR --doc FILE
"""
import argparse
import os
import re
import sys

# Code, protocol schemas and forms: what makes a folder part of the architecture. A folder
# holding only a CMakeLists.txt (src/av, src/ui) groups others and needs no line of its own.
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".mm", ".proto", ".ui")
# A path of the tree as the guide writes it; a sentence's full stop or comma after it is not
# part of it.
NAMED_PATH = re.compile(r"(?<![\w/.-])src/[\w./-]*")


def source_folders(src):
    """The folders under src, as "src/<relative path>", that hold a source file directly."""
    found = set()
    for root, dirs, files in os.walk(src):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        if root != src and any(f.endswith(SOURCE_SUFFIXES) for f in files):
            found.add("src/" + os.path.relpath(root, src).replace(os.sep, "/"))
    return found


def named_paths(text):
    """Every `src/...` path the text names, without a trailing "/" or punctuation."""
    named = set()
    for m in NAMED_PATH.finditer(text):
        path = m.group(0).rstrip(".,/")
        if path != "src":
            named.add(path)
    return named


def check(src, doc):
    src = os.path.abspath(src)
    root = os.path.dirname(src)
    with open(doc, encoding="utf-8") as f:
        named = named_paths(f.read())
    folders = source_folders(src)
    missing = sorted(folders - named)
    stale = sorted(p for p in named if not os.path.exists(os.path.join(root, p)))
    return folders, missing, stale


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--src", required=True)
    parser.add_argument("--doc", required=True)
    args = parser.parse_args(argv)
    if not os.path.isdir(args.src):
        print("architecture doc: %s is not a folder" % args.src)
        return 1
    if not os.path.isfile(args.doc):
        print("architecture doc: %s is missing" % args.doc)
        return 1
    folders, missing, stale = check(args.src, args.doc)
    doc = os.path.basename(args.doc)
    for p in missing:
        print("%s/: holds sources but %s does not name it" % (p, doc))
    for p in stale:
        print("%s: named in %s but not in the tree" % (p, doc))
    print("architecture doc: %d folders with sources, %d missing, %d stale" %
          (len(folders), len(missing), len(stale)))
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
