#!/usr/bin/python3
"""What `make run` does (scripts/run_client.py after the build's "client" target), from
outside: the target builds the client programs and what they load and no test, benchmark or
fuzz program; the run reaches the welcome window with the loopback service; with CONFIG it
starts no local server; a second run while one runs says so.

usage: test_make_run.py --build DIR [unittest options]

DIR is the build folder whose client is run (its src/app/Korvani must be built). Each run gets
a build folder of its own that links to DIR's src/app, so that its run/ folder, its lock and
its PulseAudio are the test's.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
RUNNER = os.path.join(SOURCE, "scripts", "run_client.py")
sys.path.insert(0, os.path.join(SOURCE, "service"))
sys.path.insert(0, HERE)

import config_file  # noqa: E402
from test_service import alive, sockets_on  # noqa: E402

BUILD = None
WELCOME_SIZE = (521, 301)
WINDOW_S = 40


def descendants(pid):
    out = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return out
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/children" % (pid, task), encoding="ascii") as f:
                for child in (int(p) for p in f.read().split()):
                    out += [child] + descendants(child)
        except FileNotFoundError:
            continue
    return out


def held_listeners(pids, port):
    """The sockets in LISTEN (TCP) or bound (UDP) on `port` that one of `pids` holds. Other
    tests on the machine may take a port this test freed, so whose socket it is counts."""
    wanted = {"socket:[%s]" % inode for _, _, inode in sockets_on(port)}
    held = []
    for pid in pids:
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except (FileNotFoundError, PermissionError):
            continue
        for fd in fds:
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target in wanted:
                held.append((pid, target))
    return held


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


class Display:
    """An Xvfb of the test's own (it picks its display number)."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten",
                                      "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.name = ":" + number if number else None

    def windows(self):
        """(width, height) of the visible windows of the client's class."""
        env = dict(os.environ, DISPLAY=self.name)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^Korvani$"], env=env,
                             capture_output=True, text=True, timeout=10).stdout.split()
        sizes = []
        for wid in ids:
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=env, capture_output=True,
                                   text=True, timeout=10).stdout
            values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
            sizes.append((int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))))
        return sizes

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Run:
    """scripts/run_client.py on a build folder of its own, until stop()."""

    def __init__(self, display, *options):
        self.dir = tempfile.mkdtemp(prefix="kvmakerun-")
        os.makedirs(os.path.join(self.dir, "src"))
        os.symlink(os.path.join(BUILD, "src", "app"), os.path.join(self.dir, "src", "app"))
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "DISPLAY": display.name,
                    "XDG_RUNTIME_DIR": home, "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus"),
                    "NO_AT_BRIDGE": "1", "PULSE_SERVER": "unix:" + os.path.join(home, "no-pulse")}
        # A sanitizer build's client reads its suppressions from the test's settings.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.output = open(os.path.join(self.dir, "output"), "w+", encoding="utf-8")
        self.proc = subprocess.Popen([sys.executable, RUNNER, "--build", self.dir] + list(options), env=self.env,
                                     stdout=self.output, stderr=subprocess.STDOUT)

    def again(self, *options):
        return subprocess.run([sys.executable, RUNNER, "--build", self.dir] + list(options), env=self.env,
                              capture_output=True, text=True, timeout=30)

    def text(self):
        self.output.seek(0)
        return self.output.read()

    def client_runs(self):
        return any(command_line(p).split(" ")[0].endswith("/Korvani") for p in descendants(self.proc.pid))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.output.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        return self.proc.returncode


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


class ClientTarget(unittest.TestCase):
    def test_it_builds_the_client_and_what_it_loads_and_no_test_program(self):
        query = subprocess.run(["ninja", "-C", BUILD, "-t", "query", "src/launcher/client"], capture_output=True,
                               text=True, timeout=60).stdout
        for needed in ("src/app/Korvani", "src/app/StartupAgent", "src/app/kv_app_database",
                       "src/app/kv_app_languages", "kv_test_sound"):
            self.assertIn(needed, query)
        inputs = subprocess.run(["ninja", "-C", BUILD, "-t", "inputs", "src/launcher/client"], capture_output=True,
                                text=True, timeout=60).stdout.split()
        self.assertGreater(len(inputs), 100)
        for folder in ("tests", "bench", "fuzz"):
            built = os.path.join(BUILD, folder) + "/"
            source = os.path.join(SOURCE, folder) + "/"
            stray = [i for i in inputs if i.startswith(folder + "/") or i.startswith(built) or i.startswith(source)]
            self.assertEqual(stray, [], folder)


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xdotool"), "Xvfb or xdotool is not installed")
class MakeRun(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        if not self.display.name:
            self.skipTest("Xvfb did not start")

    def test_it_reaches_the_welcome_window_with_the_service_and_stops_it_after(self):
        run = Run(self.display)
        self.addCleanup(run.stop)
        self.assertTrue(wait_for(lambda: WELCOME_SIZE in self.display.windows(), WINDOW_S), run.text())
        service = [p for p in descendants(run.proc.pid) if "korvani_service.py" in command_line(p)]
        self.assertEqual(len(service), 1, run.text())
        self.assertIn("standing meeting 86000086", run.text())
        self.assertIn("sound:", run.text())
        # A second client beside it (SECOND=1): a folder and a home of its own, the same service.
        self.assertEqual(run.again("--second", "--busy").returncode, 0)
        second = subprocess.Popen([sys.executable, RUNNER, "--build", run.dir, "--second"], env=run.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            self.assertTrue(wait_for(lambda: self.display.windows().count(WELCOME_SIZE) == 2, WINDOW_S))
            config = os.path.join(run.dir, "run", "second", "app", "config.xml")
            with open(config, encoding="utf-8") as f, \
                    open(os.path.join(run.dir, "run", "local", "config.xml"), encoding="utf-8") as first:
                self.assertEqual(f.read(), first.read())
            self.assertTrue(os.path.isdir(os.path.join(run.dir, "run", "second", "home")))
            self.assertIn("already runs", run.again("--second", "--busy").stderr)
        finally:
            second.terminate()
            second.wait(timeout=30)
        self.assertEqual(run.stop(), 0)
        self.assertFalse(alive(service[0]))
        # Without a first run there is no second.
        alone = Run(self.display, "--second", "--busy")
        self.addCleanup(alone.stop)
        self.assertEqual(alone.proc.wait(timeout=30), 1)
        self.assertIn("no `make run` runs", alone.text())

    def test_with_a_config_it_starts_no_local_server(self):
        # The configuration of a service on ports where nothing listens.
        holders = [socket.socket() for _ in range(5)]
        for s in holders:
            s.bind(("127.0.0.1", 0))
        ports = dict(zip(("web", "front", "im", "device", "signin"), (s.getsockname()[1] for s in holders)))
        for s in holders:
            s.close()
        folder = tempfile.mkdtemp(prefix="kvconfig-")
        self.addCleanup(shutil.rmtree, folder, True)
        config = config_file.write_config(folder, ports)

        run = Run(self.display, "--config", config)
        self.addCleanup(run.stop)
        self.assertTrue(wait_for(run.client_runs, WINDOW_S), run.text())
        self.assertTrue(wait_for(lambda: self.display.windows(), WINDOW_S), run.text())
        self.assertFalse([p for p in descendants(run.proc.pid) if "korvani_service.py" in command_line(p)])
        for name, port in ports.items():
            tree = [run.proc.pid] + descendants(run.proc.pid)
            self.assertEqual(held_listeners(tree, port), [], "%s port %d listens" % (name, port))
        # A second run while this one runs says so.
        second = run.again("--config", config)
        self.assertEqual(second.returncode, 1)
        self.assertIn("already runs from `make run`", second.stderr)
        self.assertEqual(run.stop(), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    known, rest = parser.parse_known_args()
    BUILD = os.path.abspath(known.build)
    unittest.main(argv=[sys.argv[0]] + rest)
