#!/usr/bin/python3
"""The fixed-wait lister (scripts/check_fixed_waits.py) on small files of its own: each sleep
before an assertion, click, key press or screenshot without a reason is reported by its line,
one with a reason is listed but passes, and bounded waits and sleeps followed by nothing of the
kind are left alone. The check of the real tests is the ctest entry fixed_waits_check.

usage: test_fixed_waits.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "check_fixed_waits.py")


def run_check(files):
    """Runs the check over a tests/ folder holding `files` (name -> text): (exit code, output)."""
    with tempfile.TemporaryDirectory() as top:
        root = os.path.join(top, "tests")
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        r = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True, timeout=30)
        return r.returncode, r.stdout + r.stderr


class FixedWaitsCheck(unittest.TestCase):
    def test_a_sleep_before_an_event_without_a_reason_is_reported(self):
        # (case, file, text, what the check must say)
        cases = [
            ("C++ sleep, then an assertion", "a/T.cpp",
             "void f() {\n    std::this_thread::sleep_for(800ms);\n    EXPECT_EQ(a, 1);\n}\n",
             "tests/a/T.cpp:2: a fixed sleep before an assertion"),
            ("Qt wait, then a click two lines on", "a/T.cpp",
             "    QTest::qWait(500);\n    x = 1;\n    rig.click(3, 4);\n",
             "tests/a/T.cpp:1: a fixed sleep before a click"),
            ("the third line after is within reach", "a/T.cpp",
             "    usleep(1000);\n    a();\n    b();\n    desk->key(\"Return\");\n",
             "tests/a/T.cpp:1: a fixed sleep before a key press"),
            ("a screenshot", "e2e/T.cpp",
             "    std::this_thread::sleep_for(1s);\n    const auto shot = rig_.screenshot(\"x\");\n",
             "tests/e2e/T.cpp:1: a fixed sleep before a screenshot"),
            ("Python", "service/test_x.py",
             "def t(self):\n    time.sleep(0.5)\n    self.assertTrue(ok)\n",
             "tests/service/test_x.py:2: a fixed sleep before an assertion"),
            ("an empty comment is no reason", "a/T.cpp",
             "    //\n    QThread::msleep(50);\n    QVERIFY(done);\n",
             "tests/a/T.cpp:2: a fixed sleep before an assertion"),
        ]
        for case, name, text, expected in cases:
            with self.subTest(case):
                code, out = run_check({name: text})
                self.assertEqual(code, 1, out)
                self.assertIn(expected + ", with no comment giving the reason", out)
                self.assertIn("1 fixed sleeps before an assertion, click, key press or screenshot: 1 without", out)

    def test_left_alone_or_passing(self):
        # (case, text, how many sleeps are listed)
        cases = [
            ("a reason on the line above",
             "    // Proves nothing more comes: a second one would have by now.\n"
             "    std::this_thread::sleep_for(300ms);\n    EXPECT_EQ(n, 1u);\n", 1),
            ("a reason on its line",
             "    std::this_thread::sleep_for(5ms);  // paces the sender like a camera\n    ASSERT_TRUE(x);\n", 1),
            ("a bounded wait for the event",
             "    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));\n    EXPECT_EQ(n, 1);\n", 0),
            ("nothing of the kind within three lines",
             "    std::this_thread::sleep_for(66ms);\n    }\n    });\n    x = 2;\n    EXPECT_EQ(x, 2);\n", 0),
            ("a sleep in a comment", "    // std::this_thread::sleep_for(1s);\n    EXPECT_EQ(x, 2);\n", 0),
            ("a member named like a sleep", "    clock.sleep(5);\n    EXPECT_EQ(x, 2);\n", 0),
            ("a sleep named in a text", "    const char* t = \"sleep(1); EXPECT_EQ(a, b);\";\n", 0),
            ("a reason over two comment lines",
             "    // Proves the picture stands still: a moving one\n    // shows a later counter by then.\n"
             "    std::this_thread::sleep_for(700ms);\n    const auto shot = desk.screenshot(\"x\");\n", 1),
        ]
        for case, text, listed in cases:
            with self.subTest(case):
                code, out = run_check({"a/T.cpp": text})
                self.assertEqual(code, 0, out)
                self.assertIn("%d fixed sleeps before an assertion, click, key press or screenshot: 0 without"
                              % listed, out)


if __name__ == "__main__":
    unittest.main()
