#!/usr/bin/python3
"""Checks the layering of the libraries under src/ against the build's manifest.

The manifest (written by cmake/KvLayering.cmake at configure time) lists, one record a line,
tab-separated:
  folder    FOLDER                 the KV_FOLDERS entries, in build order
  target    NAME TYPE DIR          a target defined in src/DIR
  dep       NAME OTHER             NAME links OTHER (directly)
  public    NAME HEADER            a public header of NAME; once a library lists any, the other
                                   headers of its folder are private to that folder

Rules, for every quoted #include of a file under src/ that names a file under src/:
  order     a folder includes headers of its own KV_FOLDERS entry and of earlier ones, never of
            a later one (what the core drives in later floors it sees through src/interfaces/)
  private   a private header is included only from within its own library's folder
  link      the including file's library links, directly or through its dependencies, the
            target that owns the header
and for every target:
  link order  it links targets of its own entry or earlier ones only

Prints one line per violation and exits 1; exits 0 when there is none.
usage: check_layering.py --src DIR --manifest FILE
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".mm")


class Manifest:
    def __init__(self, path):
        self.folders = []
        self.targets = {}  # name -> (type, dir)
        self.deps = {}  # name -> set of names
        self.public = {}  # name -> set of headers
        with open(path, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                kind = parts[0]
                if kind == "folder" and len(parts) == 2:
                    self.folders.append(parts[1])
                elif kind == "target" and len(parts) == 4:
                    self.targets[parts[1]] = (parts[2], parts[3])
                elif kind == "dep" and len(parts) == 3:
                    self.deps.setdefault(parts[1], set()).add(parts[2])
                elif kind == "public" and len(parts) == 3:
                    self.public.setdefault(parts[1], set()).add(parts[2])
        for name in self.deps:
            self.deps[name] &= set(self.targets)
        self.by_dir = {}
        for name, (_, d) in self.targets.items():
            self.by_dir.setdefault(d, set()).add(name)

    def folder_index(self, rel):
        """Index of the KV_FOLDERS entry `rel` (a path under src/) falls under, or None."""
        best, index = -1, None
        for i, folder in enumerate(self.folders):
            if (rel == folder or rel.startswith(folder + "/")) and len(folder) > best:
                best, index = len(folder), i
        return index

    def owner_dir(self, rel):
        """The deepest folder holding targets that contains `rel`, or None."""
        d = os.path.dirname(rel)
        while True:
            if d in self.by_dir:
                return d
            if not d:
                return None
            d = os.path.dirname(d)

    def closure(self, names):
        seen, todo = set(), list(names)
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            todo.extend(self.deps.get(n, ()))
        return seen


def within(rel, d):
    return d == "" or rel == d or rel.startswith(d + "/")


def resolve(src, including_rel, name):
    """The src-relative path an include names, or None when it names nothing under src/."""
    here = os.path.normpath(os.path.join(os.path.dirname(including_rel), name))
    for rel in (here, os.path.normpath(name)):
        if not rel.startswith("..") and os.path.isfile(os.path.join(src, rel)):
            return rel
    return None


def check(src, manifest):
    problems = []
    private_dirs = {}  # folder -> public headers of the libraries defined there
    for name, headers in manifest.public.items():
        d = manifest.targets.get(name, (None, None))[1]
        if d is not None:
            private_dirs.setdefault(d, set()).update(headers)
    files = 0
    for root, _, names in os.walk(src):
        for fname in sorted(names):
            if not fname.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, fname)
            rel = os.path.relpath(path, src)
            here = manifest.folder_index(rel)
            if here is None:
                continue
            files += 1
            own_dir = manifest.owner_dir(rel)
            own = manifest.by_dir.get(own_dir, set()) if own_dir is not None else set()
            reach = manifest.closure(own)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = resolve(src, rel, m.group(1))
                if header is None:
                    continue
                where = "src/%s:%d: includes %s" % (rel, number, header)
                there = manifest.folder_index(header)
                if there is not None and there > here:
                    problems.append("%s, a header of %s, which builds after %s" %
                                    (where, manifest.folders[there], manifest.folders[here]))
                    continue
                header_dir = manifest.owner_dir(header)
                if header_dir is not None and header_dir in private_dirs and \
                        header not in private_dirs[header_dir] and not within(rel, header_dir):
                    problems.append("%s, a private header of %s" %
                                    (where, ", ".join(sorted(manifest.by_dir[header_dir]))))
                    continue
                owners = manifest.by_dir.get(header_dir, set()) if header_dir is not None else set()
                if own and owners and not (owners & reach):
                    linked = sorted(set().union(*(manifest.deps.get(n, set()) for n in own)))
                    problems.append("%s of %s without linking it (%s links %s)" %
                                    (where, " or ".join(sorted(owners)), ", ".join(sorted(own)),
                                     ", ".join(linked) or "nothing"))
    for name, (_, d) in sorted(manifest.targets.items()):
        here = manifest.folder_index(os.path.join(d, "x"))
        if here is None:
            continue
        for dep in sorted(manifest.deps.get(name, ())):
            there = manifest.folder_index(os.path.join(manifest.targets[dep][1], "x"))
            if there is None:
                continue
            if there > here:
                problems.append("%s (%s) links %s (%s), which builds after it" %
                                (name, manifest.folders[here], dep, manifest.folders[there]))
    return files, problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--src", required=True)
    parser.add_argument("--manifest", required=True)
    args = parser.parse_args(argv)
    manifest = Manifest(args.manifest)
    if not manifest.folders:
        print("layering: the manifest %s lists no folders" % args.manifest)
        return 1
    files, problems = check(os.path.abspath(args.src), manifest)
    for p in problems:
        print(p)
    print("layering: %d files checked, %d violations" % (files, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
