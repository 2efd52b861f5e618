#!/usr/bin/python3
"""Runs a program with private copies of /etc/passwd and /etc/shadow.

usage: private_accounts_exec.py PASSWD SHADOW PROGRAM [ARG...]
The program runs in a mount namespace of its own in which the two files are bind-mounted
over the system's, so a daemon that checks system accounts (dante's user name method) sees
only the test's accounts; the system's files stay untouched. Needs root.
"""
import ctypes
import os
import sys

CLONE_NEWNS = 0x00020000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18


def main():
    passwd, shadow, program = sys.argv[1], sys.argv[2], sys.argv[3]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        sys.exit("unshare: " + os.strerror(ctypes.get_errno()))
    # Nothing mounted here may reach the system's mount table.
    if libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0:
        sys.exit("mount private: " + os.strerror(ctypes.get_errno()))
    for source, target in ((passwd, "/etc/passwd"), (shadow, "/etc/shadow")):
        if libc.mount(source.encode(), target.encode(), None, MS_BIND, None) != 0:
            sys.exit("bind %s: %s" % (target, os.strerror(ctypes.get_errno())))
    os.execv(program, sys.argv[3:])


if __name__ == "__main__":
    main()
