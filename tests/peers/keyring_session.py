#!/usr/bin/python3
"""A private, unlocked Secret Service for one test.

usage: dbus-run-session -- keyring_session.py UNLOCK_PASSWORD

Run inside a session bus of its own (dbus-run-session) with HOME and the XDG folders pointing
at a temporary folder. Starts gnome-keyring-daemon with only its secrets component, which
creates the login keyring there, encrypted with UNLOCK_PASSWORD, and unlocks it. Once the
daemon owns org.freedesktop.secrets on the bus, one JSON line goes to stdout:
{"bus": "<session bus address>"}; when the daemon cannot run, {"error": "<why>"} instead.
The helper then stays until it is terminated; the bus, and with it the daemon, end with it.
"""
import json
import os
import signal
import subprocess
import sys

START_LIMIT_S = 20


def report(**fields):
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


def main():
    password = sys.argv[1].encode()
    bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
    if not bus:
        report(error="no session bus (run under dbus-run-session)")
        return 1
    try:
        daemon = subprocess.run(
            ["gnome-keyring-daemon", "--unlock", "--components=secrets"],
            input=password, capture_output=True, timeout=START_LIMIT_S)
    except (OSError, subprocess.TimeoutExpired) as e:
        report(error="gnome-keyring-daemon did not start: %s" % e)
        return 1
    if daemon.returncode != 0:
        report(error="gnome-keyring-daemon failed (%d): %s"
               % (daemon.returncode, daemon.stderr.decode(errors="replace").strip()))
        return 1
    # The daemon registers on the bus shortly after --unlock returns.
    try:
        waited = subprocess.run(
            ["gdbus", "wait", "--session", "--timeout", str(START_LIMIT_S), "org.freedesktop.secrets"],
            capture_output=True, timeout=START_LIMIT_S + 5)
    except (OSError, subprocess.TimeoutExpired) as e:
        report(error="could not wait for the secret service: %s" % e)
        return 1
    if waited.returncode != 0:
        report(error="the secret service did not appear on the bus: %s"
               % waited.stderr.decode(errors="replace").strip())
        return 1
    report(bus=bus)
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main())
