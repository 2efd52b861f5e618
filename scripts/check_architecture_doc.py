#!/usr/bin/python3
"""Checks that the architecture guide names the folders of the tree as they are.

  missing  a folder under src/ (at any depth) that holds a source file directly, and that the
           guide never names as `src/<folder>` (with or without the trailing "/")
  stale    a path `src/...` that the guide names but that is neither a folder nor a file of the
           tree, as a folder left behind by a move would be
  screen   the guide's first screen, the map a reader starts from (everything above its first
           "---" line), is missing or longer than a screen, or names a file that is gone: a
           quoted path (`src/a/b.cpp`, `service/`) that is not in the tree, or a quoted file
           name (`b.cpp`) that no folder of the tree holds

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
# The first screen ends at the first line that is a Markdown rule; it fits one screen.
SCREEN_END = "---"
SCREEN_LINES = 60
# A quoted name on the first screen that is a path (it holds a "/") or a file name (it ends in
# one of these); placeholders such as `tests/<folder>/` and calls such as `f()` are neither.
QUOTED = re.compile(r"`([^`\s]+)`")
FILE_SUFFIXES = SOURCE_SUFFIXES + (".py", ".sh", ".txt", ".md", ".json", ".xml", ".cmake", ".qss", ".ts")
SKIPPED_FOLDERS = ("build",)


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


def first_screen(text):
    """The lines above the first "---" line, or None when there is none."""
    lines = text.splitlines()
    return lines[:lines.index(SCREEN_END)] if SCREEN_END in lines else None


def file_names(root):
    """The names of every file of the tree, build output and hidden folders left out."""
    names = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and
                   not (folder == root and d in SKIPPED_FOLDERS)]
        names.update(files)
    return names


def screen_faults(root, text):
    """What is wrong with the first screen: one text per fault."""
    screen = first_screen(text)
    if screen is None:
        return ["has no first screen (the map above a first %r line)" % SCREEN_END]
    faults = []
    if len(screen) > SCREEN_LINES:
        faults.append("its first screen is %d lines, more than %d" % (len(screen), SCREEN_LINES))
    names = None
    for number, line in enumerate(screen, 1):
        for quoted in QUOTED.findall(line):
            if "<" in quoted or "(" in quoted:
                continue
            if "/" in quoted:
                if not os.path.exists(os.path.join(root, quoted.rstrip("/"))):
                    faults.append("line %d of its first screen names %s, which is not in the tree" %
                                  (number, quoted))
            elif quoted.endswith(FILE_SUFFIXES):
                names = file_names(root) if names is None else names
                if quoted not in names:
                    faults.append("line %d of its first screen names %s, which no folder holds" %
                                  (number, quoted))
    return faults


def check(src, doc):
    src = os.path.abspath(src)
    root = os.path.dirname(src)
    with open(doc, encoding="utf-8") as f:
        text = f.read()
    named = named_paths(text)
    folders = source_folders(src)
    missing = sorted(folders - named)
    stale = sorted(p for p in named if not os.path.exists(os.path.join(root, p)))
    return folders, missing, stale, screen_faults(root, text)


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
    folders, missing, stale, screen = check(args.src, args.doc)
    doc = os.path.basename(args.doc)
    for p in missing:
        print("%s/: holds sources but %s does not name it" % (p, doc))
    for p in stale:
        print("%s: named in %s but not in the tree" % (p, doc))
    for fault in screen:
        print("%s %s" % (doc, fault))
    print("architecture doc: %d folders with sources, %d missing, %d stale, %d on the first screen" %
          (len(folders), len(missing), len(stale), len(screen)))
    return 1 if missing or stale or screen else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
