#!/usr/bin/python3
"""The judge of ThreadSanitizer reports (scripts/tsan_reports.py) on reports written by hand in
the sanitizer's form: a race of ours fails the run whether its top frame is our own line or a
container template compiled into our code, and whichever library lies further down; races of a
library's own code, memory Qt's event queue hands over, the stale shadow of a shared-memory segment, a stack that could not be restored and a
thread leak of a library are counted and let through. `make sanitize` runs it over the tsan run.

usage: test_tsan_reports.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "tsan_reports.py")

TSAN = "../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:647 (libtsan.so.2+0x3ebb8)"


def report(kind, *sections):
    """A report of `kind` whose sections are (heading, [frame text, ...])."""
    lines = ["==================", "WARNING: ThreadSanitizer: %s (pid=4242)" % kind]
    for heading, frames in sections:
        lines.append("  " + heading)
        lines += ["    #%d %s" % (i, f) for i, f in enumerate(frames)] or ["    [failed to restore the stack]"]
        lines.append("")
    lines += ["SUMMARY: ThreadSanitizer: %s somewhere" % kind, "=================="]
    return "\n".join(lines) + "\n"


OURS_BY_LINE = report(
    "heap-use-after-free",
    ("Read of size 8 at 0x7b04 by main thread:",
     ["operator() ../../tests/ui/main/ThirdLoginTest.cpp:269 (test_ui_main_thirdlogin+0x111c0e)",
      "QCoreApplication::processEvents(QFlags<QEventLoop::ProcessEventsFlag>) <null> (libQt5Core.so.5+0x2b3c2a)"]),
    ("Previous write of size 8 at 0x7b04 by thread T5:",
     ["operator delete(void*) ../../../../src/libsanitizer/tsan/tsan_new_delete.cpp:150 (libtsan.so.2+0x86c3d)",
      "deallocate /usr/include/c++/12/bits/new_allocator.h:158 (test_ui_main_thirdlogin+0x127b8a)",
      "QMetaObject::activate(QObject*, int, void**) <null> (libQt5Core.so.5+0x2e1a2b)"]))
OURS_IN_A_TEMPLATE = report(
    "data race",
    ("Write of size 8 at 0x7b08 by thread T3:",
     ["QListData::size() const /usr/include/x86_64-linux-gnu/qt5/QtCore/qlist.h:115 (test_x+0x12d9cd)",
      "_M_realloc_insert /usr/include/c++/12/bits/vector.tcc:515 (test_x+0x123f8a)",
      "LoginImplPrivate::doLoginAction(int) ../../src/ui/main/LoginImpl.cpp:67 (test_x+0x2cd6f6)"]),
    ("Previous read of size 8 at 0x7b08 by main thread:",
     ["memcpy " + TSAN, "QString::append(QString const&) <null> (libQt5Core.so.5+0x1254e7)"]))
QT_OWN = report(
    "data race",
    ("Write of size 8 at 0x7b0c by thread T2:",
     ["free " + TSAN, "QArrayData::deallocate() <null> (libQt5Core.so.5+0xd6ed1)",
      "TestBody ../../tests/app/AppTest.cpp:10 (test_app+0x1234)"]),
    ("Previous write of size 8 at 0x7b0c by main thread:",
     ["malloc " + TSAN, "QArrayData::allocate() <null> (libQt5Core.so.5+0xd6ed1)"]))
LIBC_OWN = report(
    "data race",
    ("Write of size 8 at 0x7b10 by main thread:",
     ["free " + TSAN, "tzset_internal time/tzset.c:401 (libc.so.6+0xc5168)",
      "Plenova::LogMgr::RemoveOldFolders() ../../src/keystone/baselib/PNLogMgr.cpp:255 (test_y+0x688277)"]),
    ("Previous write of size 8 at 0x7b10 by thread T27:",
     ["malloc " + TSAN, "__GI___strdup string/strdup.c:42 (libc.so.6+0x9e9a9)"]))
QUEUE_HAND_OFF = report(
    "data race",
    ("Read of size 8 at 0x7b14 by main thread:",
     ["operator() ../../src/ui/meeting/VideoImageManager.cpp:278 (Korvani+0x2b4d36)",
      "call /usr/include/x86_64-linux-gnu/qt5/QtCore/qobjectdefs_impl.h:146 (Korvani+0x2b614c)",
      "QObject::event(QEvent*) <null> (libQt5Core.so.5+0x2dd2dc)"]),
    ("Previous write of size 8 at 0x7b14 by thread T9:",
     ["operator new(unsigned long) ../../../../src/libsanitizer/tsan/tsan_new_delete.cpp:64 (libtsan.so.2+0x85a5c)",
      "QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*) <null> "
      "(libQt5Core.so.5+0x2bb934)",
      "VideoImageManager::storePicture() ../../src/ui/meeting/VideoImageManager.cpp:277 (Korvani+0x2b5310)"]))
# The same read, but of memory our worker wrote after the post: ours.
AFTER_THE_POST = report(
    "data race",
    ("Read of size 8 at 0x7b14 by main thread:",
     ["operator() ../../src/ui/meeting/VideoImageManager.cpp:278 (Korvani+0x2b4d36)",
      "QObject::event(QEvent*) <null> (libQt5Core.so.5+0x2dd2dc)"]),
    ("Previous write of size 8 at 0x7b14 by thread T9:",
     ["VideoImageManager::storePicture() ../../src/ui/meeting/VideoImageManager.cpp:279 (Korvani+0x2b5320)"]))
# The screen capture's read of the X server's segment against the earlier mapping's access at
# that address (a finished pool thread's stack), and the same read against one of ours.
SEGMENT = "Location is global '<null>' at 0x000000000000 (SYSV00000000 (deleted)+0x234cd0)"
CAPTURE_READ = ("Read of size 8 at 0x7efc by thread T83:",
                ["memcpy " + TSAN,
                 "platform::X11DesktopSource::capture(int, int, int, int, int, unsigned int*) "
                 "../../src/platform/screen/X11DesktopShare_linux.cpp:151 (Korvani+0x4e4d83)"])
SEGMENT_STALE = report(
    "data race", CAPTURE_READ,
    ("Previous write of size 8 at 0x7efc by thread T48:",
     ["clock_gettime " + TSAN, "QDeadlineTimer::current(Qt::TimerType) <null> (libQt5Core.so.5+0x309487)"]),
    (SEGMENT, []))
SEGMENT_OURS = report(
    "data race", CAPTURE_READ,
    ("Previous write of size 8 at 0x7efc by thread T84:",
     ["memset " + TSAN, "platform::X11DesktopSource::clear() "
      "../../src/platform/screen/X11DesktopShare_linux.cpp:170 (Korvani+0x4e4e10)"]),
    (SEGMENT, []))
# The same read against an access so old that the runtime no longer holds its stack.
SEGMENT_STALE_UNRESTORED = report(
    "data race", CAPTURE_READ, ("Previous write of size 8 at 0x7efc by thread T41:", []), (SEGMENT, []))
UNRESTORED = report(
    "data race",
    ("Write of size 8 at 0x7b18 by main thread:",
     ["pthread_cond_destroy " + TSAN, "QWaitCondition::~QWaitCondition() <null> (libQt5Core.so.5+0xd187f)",
      "kvClientUpgrade::~kvClientUpgrade() ../../src/app/upgrade/UpgradeCheck.cpp:103 (test_app+0x206bb7)"]),
    ("Previous read of size 8 at 0x7b18 by thread T16:", []),
    ("As if synchronized via sleep:",
     ["nanosleep " + TSAN, "kvtest::waitFor() ../../tests/support/TestSupport.cpp:185 (test_app+0x254275)"]))
THREAD_LEAK = report(
    "thread leak",
    ("Thread T40 (tid=77, finished) created by thread T3 at:",
     ["pthread_create " + TSAN, "<null> <null> (libQt5WebEngineCore.so.5+0x24592a0)"]))


def judge(*reports):
    """Runs the judge over one report file holding `reports`: (exit code, output)."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "tsan-report.test_x.4242"), "w", encoding="utf-8") as f:
            f.write("".join(reports))
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return r.returncode, r.stdout + r.stderr


class TsanReports(unittest.TestCase):
    def test_our_races_fail_the_run(self):
        # (case, report)
        cases = [("our line on top", OURS_BY_LINE), ("a container template of ours on top", OURS_IN_A_TEMPLATE),
                 ("our write after the post", AFTER_THE_POST),
                 ("two of ours on a shared-memory segment", SEGMENT_OURS)]
        for case, text in cases:
            with self.subTest(case):
                code, out = judge(QT_OWN, text)
                self.assertEqual(code, 1, out)
                self.assertIn("2 reports, 1 with a top frame in the project's code, 1 of libraries' own", out)
                self.assertIn(text.splitlines()[1], out)  # the report is shown whole

    def test_libraries_own_reports_pass_and_are_counted(self):
        code, out = judge(QT_OWN, LIBC_OWN, QUEUE_HAND_OFF, UNRESTORED, THREAD_LEAK, SEGMENT_STALE,
                          SEGMENT_STALE_UNRESTORED)
        self.assertEqual(code, 0, out)
        self.assertIn("7 reports, 0 with a top frame in the project's code, 7 of libraries' own (Qt's event queue 1, "
                      "System V shared memory 2, libQt5Core.so.5 2, libQt5WebEngineCore.so.5 1, libc.so.6 1)", out)

    def test_no_report_passes(self):
        code, out = judge()
        self.assertEqual(code, 0, out)
        self.assertIn("0 reports", out)


if __name__ == "__main__":
    unittest.main()
