#!/usr/bin/python3
"""HTTPS file server on 127.0.0.1 for package downloads, with Range and scripted faults.

usage: package_server.py PORT DIR CERT KEY LOG

Paths (NAME a file in DIR):
  /pkg/NAME          the file; "Range: bytes=N-" gives 206 with Content-Range, else 200
  /cut/K/NAME        as /pkg, but a transfer that starts before byte K announces the rest and
                     breaks the connection after byte K
  /norange/NAME      always 200 with the whole file, whatever Range says
  /slow/NAME         as /pkg, 64 KiB every 50 ms
  /empty/NAME        200 with an empty body (Content-Length 0)
  /errorpage/NAME    503 with an HTML page
  anything else      404 with an HTML page
Every request appends one JSON line to LOG: {"path": ..., "headers": {name: value}}.
"""
import http.server
import json
import os
import re
import socket
import ssl
import sys
import time

CHUNK = 256 * 1024
SLOW_CHUNK = 64 * 1024
PAGE = b"<html><body><h1>Service unavailable</h1></body></html>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."
    log_path = None

    def log_message(self, fmt, *args):
        pass

    def page(self, status):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def do_GET(self):
        with open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        parts = self.path.strip("/").split("/")
        mode, cut, name = None, None, None
        if len(parts) == 2 and parts[0] in ("pkg", "slow", "norange", "empty", "errorpage"):
            mode, name = parts
        elif len(parts) == 3 and parts[0] == "cut" and parts[1].isdigit():
            mode, cut, name = "cut", int(parts[1]), parts[2]
        if name is None or name.startswith(".") or not os.path.isfile(os.path.join(self.folder, name)):
            self.page(404)
            return
        if mode == "errorpage":
            self.page(503)
            return
        if mode == "empty":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        path = os.path.join(self.folder, name)
        size = os.path.getsize(path)
        start = 0
        m = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if m and mode != "norange":
            start = int(m.group(1))
        if start > size:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if m and mode != "norange":
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size - start))
        self.end_headers()
        stop = cut if (mode == "cut" and start < cut) else size
        with open(path, "rb") as f:
            f.seek(start)
            left = stop - start
            while left > 0:
                data = f.read(min(SLOW_CHUNK if mode == "slow" else CHUNK, left))
                if not data:
                    break
                try:
                    self.wfile.write(data)
                except OSError:
                    return
                left -= len(data)
                if mode == "slow":
                    # Paces the transfer on purpose, so that a test can stop it midway.
                    time.sleep(0.05)
        if stop < size:
            self.wfile.flush()
            # The scripted cut: the connection breaks in the middle of the body.
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True


def main():
    port, folder, cert, key, log = sys.argv[1:6]
    Handler.folder = folder
    Handler.log_path = log
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
