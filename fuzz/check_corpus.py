#!/usr/bin/python3
"""Checks that every committed seed corpus under fuzz/ is what its folder's make_corpus.py
writes: the same targets, the same file names, the same bytes.

usage: check_corpus.py   (exit 1 with the differences when a corpus is stale)
"""
import filecmp
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def tree(folder):
    out = {}
    for target in sorted(os.listdir(folder)):
        path = os.path.join(folder, target)
        if os.path.isdir(path):
            out[target] = sorted(os.listdir(path))
    return out


def main():
    stale = []
    for name in sorted(os.listdir(HERE)):
        script = os.path.join(HERE, name, "make_corpus.py")
        if not os.path.isfile(script):
            continue
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([sys.executable, script, tmp], check=True, stdout=subprocess.DEVNULL)
            committed = os.path.join(HERE, name, "corpus")
            if tree(tmp) != tree(committed):
                stale.append("%s: the seed names differ from what make_corpus.py writes" % name)
                continue
            for target, files in tree(tmp).items():
                for f in files:
                    if not filecmp.cmp(os.path.join(tmp, target, f), os.path.join(committed, target, f), shallow=False):
                        stale.append("%s/corpus/%s/%s differs from what make_corpus.py writes" % (name, target, f))
    for line in stale:
        print(line)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
