"""What the make_corpus.py scripts of fuzz/ share: where a target's corpus goes, writing it
anew, and the string literals of the C++ tests, whose hand-written bytes many seeds are.

Every folder of fuzz/ has one make_corpus.py; run without arguments it rewrites the
committed corpus/<target>/ folders beside it, with OUT_DIR it writes OUT_DIR/<target>/.
"""
import os
import re
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def source(*parts):
    """A path in the source tree."""
    return os.path.join(ROOT, *parts)


def out_dir(script):
    """The folder the calling script writes into: its argument, or corpus/ beside it."""
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        sys.exit("usage: %s [OUT_DIR]" % os.path.basename(script))
    if len(sys.argv) == 2:
        return sys.argv[1]
    return os.path.join(os.path.dirname(os.path.abspath(script)), "corpus")


def write_corpus(out, target, seeds):
    """Replaces OUT/TARGET/ with one file per entry of `seeds` (name -> bytes)."""
    folder = os.path.join(out, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        if isinstance(data, str):
            data = data.encode("utf-8")
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


_ESCAPES = {"n": 0x0A, "r": 0x0D, "t": 0x09, "0": 0x00, "\\": 0x5C, '"': 0x22, "'": 0x27, "a": 7, "b": 8,
            "f": 12, "v": 11, "?": 0x3F}


def _unescape(body):
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        n = chr(raw[i + 1])
        if n == "x":
            j = i + 2
            while j < len(raw) and chr(raw[j]) in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(raw[i + 2:j], 16) & 0xFF)
            i = j
        elif n in "01234567" and i + 2 < len(raw) and chr(raw[i + 2]) in "01234567":
            j = i + 1
            while j < len(raw) and j < i + 4 and chr(raw[j]) in "01234567":
                j += 1
            out.append(int(raw[i + 1:j], 8) & 0xFF)
            i = j
        elif n in "uU":
            digits = 4 if n == "u" else 8
            out += chr(int(raw[i + 2:i + 2 + digits], 16)).encode("utf-8")
            i += 2 + digits
        else:
            out.append(_ESCAPES[n])
            i += 2
    return bytes(out)


_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def cpp_literals(path, starts_with):
    """The texts of `path` (a test file) written as runs of adjacent string literals whose
    text starts with `starts_with`; a run that a macro, variable or operator interrupts is
    skipped, since its bytes are not all written out."""
    text = open(source(path), encoding="utf-8").read()
    found = []
    pos = 0
    while True:
        m = _LITERAL.search(text, pos)
        if not m:
            break
        parts = [m.group(1)]
        end = m.end()
        broken = False
        while True:
            gap = re.match(r"\s*(?://[^\n]*\n\s*)*", text[end:])
            nxt = end + gap.end()
            m2 = _LITERAL.match(text, nxt)
            if m2:
                parts.append(m2.group(1))
                end = m2.end()
                continue
            # A run goes on past a macro or a '+': the run is incomplete.
            if re.match(r"[A-Za-z_+]", text[nxt:nxt + 1]):
                broken = True
            break
        pos = end
        if text[:m.start()].rstrip().endswith("+"):
            broken = True
        value = _unescape("".join(parts))
        if not broken and value.startswith(starts_with.encode() if isinstance(starts_with, str) else starts_with):
            found.append(value)
    return found
