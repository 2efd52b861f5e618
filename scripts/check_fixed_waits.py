#!/usr/bin/python3
"""Lists the fixed sleeps of the tests that are followed, on their own line or within the next
three, by an assertion, a click, a key press or a screenshot: on a busy machine such a sleep
is either too short (the test fails) or wastes its time (the event came long before). A test
waits for the event instead, bounded in time. A sleep that must stay (one that proves nothing
more happens, or paces a sender on purpose) says why in a comment on its line or on the line
just above it.

Prints one line per such sleep, those without a reason first, then the counts; exits 1 when
one has no reason, 0 otherwise.
usage: check_fixed_waits.py --root DIR   (the tests/ folder)
"""
import argparse
import os
import re
import sys

SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".py", ".sh")
# A sleep of a fixed time: C++ (the standard library, POSIX, Qt), Python, shell. QTest::qWaitFor
# and the project's kvtest::waitFor are bounded waits for a condition, not sleeps.
SLEEP = re.compile(
    r"\bstd::this_thread::sleep_(?:for|until)\s*\("
    r"|(?<![\w.:>])(?:usleep|nanosleep|sleep)\s*\("
    r"|\bQTest::q(?:Wait|Sleep)\s*\("
    r"|\bQThread::(?:u|m)?sleep\s*\("
    r"|\btime\.sleep\s*\("
    r"|^\s*sleep\s+[0-9.]+")
EVENTS = (
    ("an assertion", re.compile(r"\b(?:EXPECT|ASSERT)_[A-Z_]+\s*\(|\bQ(?:COMPARE|VERIFY\w*|TRY_\w+)\s*\("
                                r"|\bassert\b|\bself\.assert\w*\s*\(|\bAssertionError\b|\bfail\s*\(")),
    ("a click", re.compile(r"(?:\.|->)(?:click|drag)\s*\(|\bpress\s*\(|\bQTest::mouse\w+\s*\(|\bclick\(\)"
                           r"|\bxdotool\b.*\bclick\b")),
    ("a key press", re.compile(r"(?:\.|->)(?:key|type)\s*\(|\bQTest::key\w*\s*\(|\bxdotool\b.*\b(?:key|type)\b")),
    ("a screenshot", re.compile(r"\bscreenshot\w*\s*\(|\bgrab\w*\s*\(|(?:\.|->)pixels\s*\(|\breadText\s*\(")),
)
COMMENT_LINE = re.compile(r"^\s*(?://|#(?!include|define|if|endif|pragma)|/?\*)")
TRAILING_COMMENT = re.compile(r"(?://|(?<![\w\"'])#)\s*(?P<text>\S.*)$")
# Within this many lines after the sleep.
REACH = 3
# String literals: a sleep or an event named in a text is neither.
LITERAL = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'')


def code_of(line):
    return LITERAL.sub('""', line)


def reason_for(lines, i):
    """The comment that gives the sleep on line i its reason, or None: one on its line, or
    the comment lines just above it."""
    m = TRAILING_COMMENT.search(lines[i][SLEEP.search(code_of(lines[i])).end():])
    if m and len(m.group("text").split()) >= 2:
        return m.group("text").strip()
    above = []
    j = i - 1
    while j >= 0 and COMMENT_LINE.match(lines[j]):
        above.insert(0, re.sub(r"^\s*(?://+|#+|/?\*+)\s*", "", lines[j]).rstrip("*/ "))
        j -= 1
    text = " ".join(t for t in above if t)
    return text if len(text.split()) >= 2 else None


def event_after(lines, i):
    """What follows the sleep on line i within reach, or None."""
    first = code_of(lines[i])
    rest = [first[SLEEP.search(first).end():]] + [code_of(l) for l in lines[i + 1:i + 1 + REACH]]
    for line in rest:
        if COMMENT_LINE.match(line):
            continue
        code = re.split(r"//|(?<![\w\"'])#", line)[0]
        for name, pattern in EVENTS:
            if pattern.search(code):
                return name
    return None


def scan(root):
    """(path, line number, event, reason or None) of every fixed sleep before an event."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for i, line in enumerate(lines):
                if COMMENT_LINE.match(line) or not SLEEP.search(code_of(line)):
                    continue
                event = event_after(lines, i)
                if event:
                    found.append((os.path.relpath(path, os.path.dirname(os.path.abspath(root))), i + 1, event,
                                  reason_for(lines, i)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    found = scan(args.root)
    bare = [f for f in found if f[3] is None]
    for path, line, event, _ in bare:
        print("%s:%d: a fixed sleep before %s, with no comment giving the reason" % (path, line, event))
    for path, line, event, reason in found:
        if reason is not None:
            print("%s:%d: a fixed sleep before %s; the reason given: %s" % (path, line, event, reason))
    print("%d fixed sleeps before an assertion, click, key press or screenshot: %d without a reason"
          % (len(found), len(bare)))
    return 1 if bare else 0


if __name__ == "__main__":
    sys.exit(main())
