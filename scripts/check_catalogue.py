#!/usr/bin/python3
"""Checks the English catalogue against the texts of the source tree.

lupdate (Qt's own extractor) reads every translatable text of the tree (tr(), translate(),
the QT_*_NOOP marks and the .ui forms) into a temporary file; every (context, source text)
it finds must have a finished English translation in the catalogue, and every entry of the
catalogue must still be found in the tree (a text whose source changed leaves its old entry
behind).

Prints one line per missing or unused entry and a summary line; exits 1 when there is one,
2 when lupdate could not be run, 0 otherwise.
usage: check_catalogue.py --src DIR --ts FILE [--lupdate PROGRAM]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# Statuses that lupdate and Linguist give entries that are not (or no longer) finished.
NOT_FINISHED = ("unfinished", "obsolete", "vanished")


def text_of(element):
    """The text of a .ts element, with its <byte value="xd"/> characters put back."""
    if element is None:
        return None
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            value = child.get("value", "")
            parts.append(chr(int(value[1:], 16) if value.startswith("x") else int(value)))
        parts.append(child.tail or "")
    return "".join(parts)


def finished(translation):
    if translation is None or translation.get("type") in NOT_FINISHED:
        return False
    forms = translation.findall("numerusform")
    if forms:
        return all(text_of(f) for f in forms)
    return bool(text_of(translation))


def read(path):
    """{(context, source): finished} of a .ts file, in its order."""
    entries = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = (name, text_of(message.find("source")))
            entries[key] = entries.get(key, False) or finished(message.find("translation"))
    return entries


def found_in(src, lupdate):
    with tempfile.TemporaryDirectory(prefix="catalogue-") as tmp:
        found = os.path.join(tmp, "found.ts")
        run = subprocess.run(
            [lupdate, "-silent", "-no-obsolete", "-locations", "none", "-I", src, "-recursive", src, "-ts", found],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
        if run.returncode != 0 or not os.path.exists(found):
            sys.stdout.write(run.stdout)
            return None
        return read(found)


def shown(key):
    context, source = key
    return '%s: "%s"' % (context, source.replace("\r", "\\r").replace("\n", "\\n"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True)
    parser.add_argument("--ts", required=True)
    parser.add_argument("--lupdate", default="/usr/lib/qt5/bin/lupdate")
    args = parser.parse_args()

    found = found_in(args.src, args.lupdate)
    if found is None:
        print("lupdate could not read %s" % args.src)
        return 2
    catalogue = read(args.ts)
    missing = [k for k in found if not catalogue.get(k, False)]
    unused = [k for k in catalogue if k not in found]
    for key in missing:
        print("missing: " + shown(key))
    for key in unused:
        print("unused: " + shown(key))
    print("%d texts in %d contexts, %d missing, %d unused" %
          (len(found), len({k[0] for k in found}), len(missing), len(unused)))
    return 1 if missing or unused else 0


if __name__ == "__main__":
    sys.exit(main())
