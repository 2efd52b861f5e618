#!/usr/bin/python3
"""What a web page's helper program does to hand a running client a link: it reads the port
the client published in its settings file (organisation "WebUrl", key "port", the INI file
WebUrl.conf in the client's preferences folder, "korvani" under the user's configuration
folder) and sends the link as one UDP datagram to that port on 127.0.0.1. Built with
configparser and socket only.

usage: weblink_sender.py LINK [--config-dir DIR]
       (default DIR: $XDG_CONFIG_HOME/korvani, else ~/.config/korvani)

Exit status 0 when the datagram went out, 2 when no port is published.
"""
import argparse
import configparser
import os
import socket
import sys


def published_port(config_dir):
    parser = configparser.ConfigParser()
    if not parser.read(os.path.join(config_dir, "WebUrl.conf"), encoding="utf-8"):
        return 0
    try:
        return parser.getint("General", "port")
    except (configparser.Error, ValueError):
        return 0


def main():
    args = argparse.ArgumentParser()
    args.add_argument("link")
    config_home = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    default_dir = os.path.join(config_home, "korvani")
    args.add_argument("--config-dir", default=default_dir)
    opts = args.parse_args()
    port = published_port(opts.config_dir)
    if port <= 0 or port > 65535:
        print("no port published under", opts.config_dir, file=sys.stderr)
        return 2
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(opts.link.encode("utf-8"), ("127.0.0.1", port))
    print("sent %d bytes to 127.0.0.1:%d" % (len(opts.link.encode("utf-8")), port))
    return 0


if __name__ == "__main__":
    sys.exit(main())
