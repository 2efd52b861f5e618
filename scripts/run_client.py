#!/usr/bin/python3
"""What `make run` does once the client is built: the client in an application folder of its
own under the build folder, with the loopback meeting service (service/korvani_service.py)
or, given a configuration, with that configuration and no local service.

  run_client.py --build DIR [--config FILE] [--offer-update DIR] [--second] [--busy]

Without --config the service starts first and writes the folder's config.xml; it stops when
the client ends. With --config the file is copied in as config.xml and nothing else starts.
--offer-update has the service offer the newest package of DIR as an update (and the client
trust the certificate it is served with). --second runs one more client beside a `make run`
that runs: in a folder, a home and a runtime folder of its own (so that it is another user of
this machine, who may sign in with the other account), with the first run's config.xml.
Where no sound server answers, a user-mode PulseAudio with a null sink is started for the
client (and stopped after it). Only one of these runs at a time; --busy only says whether one
runs (exit status 1 when it does).
"""
import argparse
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("Korvani", "StartupAgent")
# Read-only beside the program: linked to the build's copy. The database is the client's own.
RESOURCES = ("languages", "Sound")
SERVICE_READY_S = 60
PULSE_READY_S = 10
NULL_SINK = "korvani"


def say(text):
    print("make run: " + text, flush=True)


def fail(text):
    sys.stderr.write("make run: %s\n" % text)
    sys.exit(1)


class Lock:
    """One `make run` at a time, per build folder: an advisory lock that ends with its holder."""

    def __init__(self, run_dir):
        os.makedirs(run_dir, exist_ok=True)
        self.path = os.path.join(run_dir, "make-run.lock")
        self.file = open(self.path, "a+", encoding="ascii")

    def take(self):
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self.file.seek(0)
            holder = self.file.read().strip()
            return holder or "another process"
        self.file.seek(0)
        self.file.truncate()
        self.file.write("process %d" % os.getpid())
        self.file.flush()
        return None


def prepare_app_dir(build, app):
    """The application folder: the programs linked in afresh (a rebuild replaces them), the
    languages and sounds linked, the database copied once."""
    built = os.path.join(build, "src", "app")
    os.makedirs(app, exist_ok=True)
    for name in PROGRAMS:
        src, dst = os.path.join(built, name), os.path.join(app, name)
        if not os.path.exists(src):
            fail("%s is not built (%s)" % (name, src))
        if os.path.lexists(dst):
            os.remove(dst)
        try:
            os.link(src, dst)  # the program finds its folder from its own path: no symbolic link
        except OSError:
            shutil.copy2(src, dst)
    for name in RESOURCES:
        src, dst = os.path.join(built, name), os.path.join(app, name)
        if os.path.lexists(dst):
            os.remove(dst) if os.path.islink(dst) else shutil.rmtree(dst)
        os.symlink(src, dst)
    if not os.path.exists(os.path.join(app, "database", "korvani.db")):
        shutil.copytree(os.path.join(built, "database"), os.path.join(app, "database"), dirs_exist_ok=True)


def sound_server_answers(env):
    try:
        return subprocess.run(["pactl", "info"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=5).returncode == 0
    except (FileNotFoundError, subprocess.TimeoutExpired):
        return False


def start_pulseaudio(run_dir, env):
    """A user-mode PulseAudio with a null sink for the client; (process, client environment),
    or (None, env) when one already answers or none can be started."""
    if sound_server_answers(env):
        say("sound: the PulseAudio server that already runs (its default output)")
        return None, env
    folder = os.path.join(run_dir, "pulse")
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("run", "state", "home"):
        os.makedirs(os.path.join(folder, sub), mode=0o700)
    socket_path = os.path.join(folder, "native")
    own = dict(env, HOME=os.path.join(folder, "home"), XDG_RUNTIME_DIR=os.path.join(folder, "run"),
               PULSE_RUNTIME_PATH=os.path.join(folder, "run"), PULSE_STATE_PATH=os.path.join(folder, "state"))
    argv = ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--realtime=no",
            "--high-priority=no", "--disable-shm=yes", "--log-target=stderr",
            "--load=module-null-sink sink_name=%s" % NULL_SINK,
            "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket_path]
    try:
        log = open(os.path.join(folder, "pulseaudio.log"), "w", encoding="utf-8")
        proc = subprocess.Popen(argv, env=own, stdout=log, stderr=log)
    except FileNotFoundError:
        say("sound: no PulseAudio is installed; the client runs without sound")
        return None, env
    client_env = dict(env, PULSE_SERVER="unix:" + socket_path, PULSE_COOKIE=os.path.join(folder, "cookie"))
    deadline = time.monotonic() + PULSE_READY_S
    while time.monotonic() < deadline and proc.poll() is None:
        if sound_server_answers(client_env):
            say("sound: a PulseAudio of its own with a null sink \"%s\" (nothing is heard); record it with" % NULL_SINK)
            say("       PULSE_SERVER=unix:%s parec -d %s.monitor | ..." % (socket_path, NULL_SINK))
            return proc, client_env
        time.sleep(0.1)
    stop(proc)
    say("sound: PulseAudio did not start (see %s); the client runs without sound" % log.name)
    return None, env


def start_service(run_dir, app, env, offer=None):
    ready = os.path.join(run_dir, "service-ready.json")
    if os.path.exists(ready):
        os.remove(ready)
    argv = ["/usr/bin/python3", os.path.join(SOURCE, "service", "korvani_service.py"), "--app-dir", app,
            "--ready", ready] + (["--offer-update", offer] if offer else [])
    proc = subprocess.Popen(argv, env=env)
    deadline = time.monotonic() + SERVICE_READY_S
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            fail("the loopback service did not start")
        if os.path.exists(ready):
            with open(ready, encoding="utf-8") as f:
                return proc, json.load(f)
        time.sleep(0.1)
    stop(proc)
    fail("the loopback service did not get ready within %d s" % SERVICE_READY_S)


def stop(proc, limit=10):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def main(argv):
    parser = argparse.ArgumentParser(description="Runs the Korvani client as `make run` does.")
    parser.add_argument("--build", required=True, help="the build folder (build/default)")
    parser.add_argument("--config", help="a config.xml of a real service: the client alone, with it")
    parser.add_argument("--offer-update", metavar="DIR", help="the service offers the newest package of DIR")
    parser.add_argument("--second", action="store_true", help="a second client beside the `make run` that runs")
    parser.add_argument("--busy", action="store_true", help="only say whether a `make run` runs")
    args = parser.parse_args(argv)
    run_dir = os.path.join(os.path.abspath(args.build), "run")
    if args.second:
        return second_client(os.path.abspath(args.build), run_dir, args.busy)
    lock = Lock(run_dir)
    holder = lock.take()
    if holder is not None:
        fail("Korvani already runs from `make run` (%s); end it first, or start a second client "
             "with `make run SECOND=1`" % holder)
    if args.busy:
        return 0
    env = dict(os.environ)
    if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY"):
        fail("no display to show the client on: set DISPLAY, or run `xvfb-run make run`")

    app = os.path.join(run_dir, "custom" if args.config else "local")
    prepare_app_dir(os.path.abspath(args.build), app)
    service = None
    if args.config:
        try:
            shutil.copyfile(args.config, os.path.join(app, "config.xml"))
        except OSError as e:
            fail("%s cannot be read: %s" % (args.config, e.strerror))
        say("the client with %s, no local service" % args.config)
    pulse, client_env = start_pulseaudio(run_dir, env)
    try:
        if not args.config:
            service, ready = start_service(run_dir, app, env, args.offer_update)
            say("join the standing meeting %d under any name, or sign in with an account above" % ready["meeting"])
            say("a second client, for the other account: `make run SECOND=1` in another terminal")
            if ready.get("download_ca"):
                client_env = dict(client_env, KORVANI_DOWNLOAD_CA=ready["download_ca"])
        return run_program(app, client_env)
    finally:
        stop(service)
        stop(pulse)


def run_program(app, env):
    output = os.path.join(app, "log", "korvani-output.log")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    say("the client runs from %s (its output: %s); it ends with its window" % (app, output))
    with open(output, "w", encoding="utf-8") as out:
        client = subprocess.Popen([os.path.join(app, "Korvani")], cwd=app, env=env, stdout=out,
                                  stderr=subprocess.STDOUT)
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: client.terminate())
    status = client.wait()
    say("the client ended (status %d)" % status)
    return 0 if status == 0 else 1


def second_client(build, run_dir, busy):
    """A second client beside the `make run` that runs, as another user of the machine."""
    first = Lock(run_dir)
    if first.take() is None:
        first.file.close()
        fail("no `make run` runs: start one first, then the second client with `make run SECOND=1`")
    second_dir = os.path.join(run_dir, "second")
    lock = Lock(second_dir)
    holder = lock.take()
    if holder is not None:
        fail("a second client already runs from `make run SECOND=1` (%s); end it first" % holder)
    if busy:
        return 0
    env = dict(os.environ)
    if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY"):
        fail("no display to show the client on: set DISPLAY, or run `xvfb-run make run`")
    config = os.path.join(run_dir, "local", "config.xml")
    if not os.path.exists(config):
        fail("the running `make run` has no %s: it runs with CONFIG, which has no second client" % config)
    app = os.path.join(second_dir, "app")
    prepare_app_dir(build, app)
    shutil.copyfile(config, os.path.join(app, "config.xml"))
    home = os.path.join(second_dir, "home")
    runtime = os.path.join(second_dir, "runtime")
    for folder in (home, runtime):
        os.makedirs(folder, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    say("a second client, with a home of its own (%s): sign in there with the other account" % home)
    pulse, client_env = start_pulseaudio(second_dir, env)
    try:
        return run_program(app, client_env)
    finally:
        stop(pulse)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
