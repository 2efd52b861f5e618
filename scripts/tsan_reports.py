#!/usr/bin/python3
"""Judges the ThreadSanitizer reports of a run: those of the project fail it, those of a
system library's own code are counted and let through.

The tsan preset writes every program's reports to files (TSAN_OPTIONS log_path, one file per
process) instead of failing the program, since Debian's libraries are not built with the
sanitizer and report races of their own. A suppression cannot tell those apart: it drops a
report when any frame of either stack matches, so a library line also hides a race of ours
whose stack passes through that library (every slot runs inside Qt's event loop on GLib).
This script looks at the top frames instead.

A report has two access stacks: the access and the one before it (the earlier access, the
free, the lock taken first); a stack that could not be restored is left out. The top frame of
a stack is its first frame that is not charged to its caller: frames of the sanitizer runtime
(an intercepted free or memcpy), of the C++ runtime and of the templates of the C++ library and
of Qt's containers and values that were compiled into our code (a std::vector or a QList our
code touches). A stack is the project's when its top frame lies in a program built here (the
client, its launcher, a test program) and not in a system header.

A report is the project's when one of its access stacks is, with one exception: memory that
Qt's event queue hands between threads. Qt queues a call or an event under locks of its own,
which the sanitizer does not see; what the queue allocated on the posting thread and what our
handler or event filter reads of it on the receiving thread then look unordered. A report
whose one stack is an allocation or free made by Qt's code (the runtime's allocator first, Qt
right under it) and whose other stack is Qt's delivery of an event (QObject::event, the event
filters, the posted events) or another such allocation or free is Qt's. One more exception:
memory of a System V shared-memory segment (the X server writes the screen's pictures into
one). The sanitizer sees neither its attach nor the other process's writes, so its shadow still
holds the accesses of what was mapped at that address before (a finished thread's stack); a
report on such a segment whose one stack is ours and the other a library's, the runtime's, or
one the runtime no longer holds (an old access) is that stale shadow. Two stacks of ours on a
segment stay ours. A report that is not the
project's is counted for the library of its first top frame.

Prints each project report whole, then one line of counts; exits 1 when there is a project
report, 0 otherwise.
usage: tsan_reports.py FILE_OR_FOLDER...   (a folder: its files named tsan-report.*)
"""
import collections
import os
import re
import subprocess
import sys

START = "WARNING: ThreadSanitizer: "
END = "SUMMARY: ThreadSanitizer: "
# "    #3 QObject::event(QEvent*) /path/qobject.cpp:1314 (libQt5Core.so.5+0x2f5e3c)": the
# function, its file (or <null>) and the module; code no module holds ends in "(0x7f...)".
FRAME = re.compile(r"^\s*#\d+ (?P<text>.*?)\s*(?:\((?P<module>[^()]+)\+(?P<offset>0x[0-9a-f]+)\)|\(0x[0-9a-f]+\))?\s*$")
HEADING = re.compile(r"^  \S")
# Sections that describe the memory, a thread or a note, not an access.
NOT_ACCESS = re.compile(r"^\s+(?:Location is|As if synchronized|Mutex M\d+ .*created at|Mutex M\d+ is already"
                        r"|Thread T\d+ .*created by|Thread T\d+ .*\(tid=)")
RUNTIME = re.compile(r"^(?:libtsan|libstdc\+\+|libgcc_s)\.so")
SHARED_LIBRARY = re.compile(r"\.so(?:\.\d+)*$")
# Inline code of the C++ library and of Qt's containers and values, charged to its caller.
CALLER_HEADERS = re.compile(r"^/usr/include/c\+\+/|/qt5/QtCore/q(?:list|vector|map|hash|set|string|stringlist"
                            r"|bytearray|pair|linkedlist|varlengtharray|variant|shareddata|scopedpointer"
                            r"|pointer|sharedpointer_impl|iterator|algorithms|container\w*)\.h$")
ALLOCATOR = re.compile(r"^(?:malloc|calloc|realloc|free|operator new|operator delete|posix_memalign|memalign"
                       r"|aligned_alloc)\b")
# "Location is global '<null>' at 0x000000000000 (SYSV00000000 (deleted)+0x234cd0)"
SYSV_SEGMENT = re.compile(r"^\s+Location is .*\(SYSV[0-9a-f]+ \(deleted\)\+0x[0-9a-f]+\)")
DELIVERY = re.compile(r"^(?:QObject::event|QCoreApplicationPrivate::sendThrough\w+EventFilters"
                      r"|QCoreApplicationPrivate::sendPostedEvents|QMetaCallEvent::placeMetaCall)\(")


# The programs of the build, by name: a frame of ours the sanitizer could not name (its
# symbolizer gives up now and then) is named again from the program with addr2line.
PROGRAMS = {}
BUILD_FOLDERS = []


def symbolize(frames):
    """Names the frames of our programs that the sanitizer left unnamed, one addr2line run
    per program."""
    by_module = collections.defaultdict(list)
    for f in frames:
        if f.function == "<null>" and f.offset and not SHARED_LIBRARY.search(f.module):
            by_module[f.module].append(f)
    for module, unnamed in by_module.items():
        while BUILD_FOLDERS and module not in PROGRAMS:
            find_programs(BUILD_FOLDERS.pop())
        if module not in PROGRAMS:
            continue
        offsets = sorted({f.offset for f in unnamed})
        try:
            out = subprocess.run(["addr2line", "-f", "-C", "-e", PROGRAMS[module]] + offsets, capture_output=True,
                                 text=True, timeout=300).stdout.splitlines()
        except (OSError, subprocess.SubprocessError):
            continue
        if len(out) != 2 * len(offsets):
            continue
        named = {o: (out[2 * i], out[2 * i + 1]) for i, o in enumerate(offsets)}
        for f in unnamed:
            function, place = named[f.offset]
            if function == "??":
                continue
            f.function = function
            # A path of the build tree ("build/tsan/../../src/...") is the tree's.
            f.file = os.path.normpath(re.sub(r":(?:\d+|\?)(?: \(discriminator \d+\))?$", "", place))


class Frame:
    def __init__(self, line):
        m = FRAME.match(line)
        self.module = m.group("module") or "(no module)"
        text = m.group("text")
        # The last word is the file (with its line) or <null>; the words before it the function.
        function, _, place = text.rpartition(" ")
        self.function = function or text
        self.file = re.sub(r":\d+(?::\d+)?$", "", place) if function else "<null>"
        self.offset = m.group("offset")

    def charged_to_caller(self):
        return bool(RUNTIME.match(self.module) or CALLER_HEADERS.search(self.file))

    def is_qt(self):
        return self.module.startswith("libQt5") or "/qt5/" in self.file

    def is_project(self):
        return not SHARED_LIBRARY.search(self.module) and self.module != "(no module)" and \
            not self.file.startswith("/usr/")


class Report:
    def __init__(self, source, lines):
        self.source = source
        self.lines = lines
        self.kind = lines[0][len(START):].split(" (pid=")[0].strip()
        sections = []  # (heading, frames)
        for line in lines[1:]:
            if FRAME.match(line) and sections:
                sections[-1][1].append(Frame(line))
            elif HEADING.match(line):
                sections.append((line, []))
        access = [frames for heading, frames in sections if not NOT_ACCESS.match(heading)]
        if not access:  # a thread leak: the thread's creation is the report
            access = [frames for _, frames in sections]
        self.stacks = [frames for frames in access[:2] if frames]
        self.on_segment = any(SYSV_SEGMENT.match(heading) for heading, _ in sections)
        # An access whose stack the runtime no longer holds: an old one, from before the
        # history it keeps per thread.
        self.unrestored = any(heading.strip() and not frames and not NOT_ACCESS.match(heading)
                              for heading, frames in sections)

    @staticmethod
    def top(stack):
        return next((f for f in stack if not f.charged_to_caller()), stack[0])

    @staticmethod
    def qt_allocation(stack):
        """An allocation or free that Qt's code made."""
        return len(stack) > 1 and RUNTIME.match(stack[0].module) and ALLOCATOR.match(stack[0].function) and \
            stack[1].is_qt()

    @staticmethod
    def qt_delivery(stack):
        return any(f.module.startswith("libQt5Core") and DELIVERY.match(f.function) for f in stack)

    def qt_hand_off(self):
        if len(self.stacks) != 2:
            return False
        a, b = self.stacks
        return (self.qt_allocation(a) and (self.qt_delivery(b) or self.qt_allocation(b))) or \
            (self.qt_allocation(b) and self.qt_delivery(a))

    def owner(self):
        """"project", or the library whose own code the report is in."""
        if not self.stacks:
            return "(no stack)"
        tops = [self.top(s) for s in self.stacks]
        if any(t.is_project() for t in tops):
            if self.qt_hand_off():
                return "Qt's event queue"
            if self.on_segment and ((len(tops) == 2 and not all(t.is_project() for t in tops)) or
                                    (len(tops) == 1 and self.unrestored)):
                return "System V shared memory"
            return "project"
        return "Qt headers" if not SHARED_LIBRARY.search(tops[0].module) else tops[0].module


def reports_in(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    found, current = [], None
    for line in lines:
        if line.startswith(START):
            current = [line]
        elif current is not None:
            current.append(line)
            if line.startswith(END):
                found.append(Report(path, current))
                current = None
    return found


def find_programs(folder):
    for root, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.endswith("_autogen") and d != "CMakeFiles"]
        for name in names:
            path = os.path.join(root, name)
            if "." not in name and os.access(path, os.X_OK) and os.path.isfile(path):
                PROGRAMS.setdefault(name, path)


def files(args):
    for arg in args:
        if os.path.isdir(arg):
            BUILD_FOLDERS.append(arg)
            for name in sorted(os.listdir(arg)):
                if name.startswith("tsan-report."):
                    yield os.path.join(arg, name)
        elif os.path.exists(arg):
            yield arg


def main(argv):
    if len(argv) < 2 or any(a.startswith("-") for a in argv[1:]):
        sys.exit("usage: tsan_reports.py FILE_OR_FOLDER...")
    reports = [r for path in files(argv[1:]) for r in reports_in(path)]
    symbolize([f for r in reports for stack in r.stacks for f in stack])
    ours = [r for r in reports if r.owner() == "project"]
    theirs = collections.Counter(r.owner() for r in reports if r.owner() != "project")
    for r in ours:
        print("== %s: %s" % (os.path.basename(r.source), r.kind))
        print("\n".join(r.lines))
    libraries = ", ".join("%s %d" % (name, n) for name, n in sorted(theirs.items()))
    print("ThreadSanitizer: %d reports, %d with a top frame in the project's code, %d of libraries' own%s"
          % (len(reports), len(ours), sum(theirs.values()), " (%s)" % libraries if libraries else ""))
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
