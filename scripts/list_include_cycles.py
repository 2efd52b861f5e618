#!/usr/bin/python3
"""Lists the two-way include pairs of a folder: file A includes B and B includes A.

A file here is a header with its source (Foo.h and Foo.cpp in one folder count as "Foo"):
Foo includes Bar when either of Foo's files includes either of Bar's. Quoted includes are
resolved as the compiler does for this tree: first beside the including file, then under each
--include-root (the tree's src/ by default). Only files inside FOLDER (searched recursively)
take part. Prints one line "A <-> B" per pair, paths relative to the first include root
without their suffix, and exits 1 when a folder has more pairs than --most allows (0 unless
given: any pair fails), 0 otherwise.

usage: list_include_cycles.py [--include-root DIR]... [--most N] FOLDER...
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm")


def sources(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.realpath(os.path.join(root, name))


def includes(path, roots):
    """The real paths of the existing files that `path` includes with quotes."""
    found = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = INCLUDE.match(line)
            if not m:
                continue
            for base in [os.path.dirname(path)] + roots:
                candidate = os.path.realpath(os.path.join(base, m.group(1)))
                if os.path.isfile(candidate):
                    found.add(candidate)
                    break
    return found


def unit(path):
    return os.path.splitext(path)[0]


def pairs(folder, roots):
    files = set(sources(folder))
    graph = {}
    for f in files:
        graph.setdefault(unit(f), set()).update(unit(i) for i in includes(f, roots) & files)
    result = set()
    for a, targets in graph.items():
        for b in targets:
            if a != b and a in graph.get(b, ()):
                result.add(tuple(sorted((a, b))))
    return sorted(result)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--include-root", action="append", default=[])
    parser.add_argument("--most", type=int, default=0,
                        help="pairs a folder may still hold while they are being taken apart")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args(argv)
    roots = [os.path.realpath(r) for r in args.include_root] or [
        os.path.realpath(os.path.join(here, "..", "src"))
    ]
    failed = False
    for folder in args.folders:
        if not os.path.isdir(folder):
            print(f"{folder}: not a folder", file=sys.stderr)
            return 2
        found = pairs(folder, roots)
        for a, b in found:
            print(f"{os.path.relpath(a, roots[0])} <-> {os.path.relpath(b, roots[0])}")
        print(f"{folder}: {len(found)} two-way include pair(s)")
        if len(found) > args.most:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
