#!/usr/bin/python3
"""Raw-socket HTTP server on 127.0.0.1 that records every request's bytes and answers from a script.

The server binds a free port and writes its number to DIR/port. For every connection it
reads one request exactly as it arrives (the header up to the blank line, then as many body
bytes as Content-Length says; without Content-Length it reads until the peer stops sending
for a moment, except for a GET or HEAD without a body, which ends at the blank line) and stores those bytes in DIR/request-NNNN.bin (NNNN counts from 0001).

The answer comes from DIR/script.json, read at each request:
  {"answers": [ANSWER, ...]}
The first request after the script's content changed gets the first answer, the next one the
second, and so on; the last answer repeats. An ANSWER is an object with
  "status_line"  the first line, e.g. "HTTP/1.1 200 OK" (default)
  "headers"      list of [name, value] pairs, sent as given, in order
  "body"         text, sent as UTF-8 (default empty)
  "length"       true (default): add Content-Length for the body unless the headers have one
  "delay_ms"     wait before answering
  "mode"         "answer" (default), "silent" (send nothing and keep the connection open until
                 the peer closes it, at most 60 s), "close" (close without answering)
  "parts"        instead of "body": a list of {"hex": bytes as hex, "delay_ms": wait before
                 this part}; the body is their concatenation, sent part by part after the header
  "hold"         true: after the last part keep the connection open until the peer closes it
                 (at most 60 s), as a server that stalls in the middle of its body
With --tls CERT KEY every connection is TLS (Python's ssl module).

usage: scripted_http_server.py DIR [--tls CERT KEY]
"""
import json
import os
import socket
import ssl
import sys
import threading
import time

MAX_HEADER = 64 * 1024         # a request header of the client is far smaller
MAX_BODY = 16 * 1024 * 1024    # so is its body
SILENCE_LIMIT_S = 60           # a silent answer never holds a connection longer
IDLE_READ_S = 0.5              # without Content-Length: the body ended when nothing comes for this long


class Script:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.content = None
        self.index = 0
        self.count = 0

    def next(self):
        """The number of this request and its answer."""
        with self.lock:
            self.count += 1
            try:
                with open(os.path.join(self.folder, "script.json"), "rb") as f:
                    content = f.read()
            except OSError:
                content = b'{"answers": [{"status_line": "HTTP/1.1 404 Not Found"}]}'
            if content != self.content:
                self.content = content
                self.index = 0
            answers = json.loads(content.decode("utf-8"))["answers"]
            answer = answers[min(self.index, len(answers) - 1)]
            self.index += 1
            return self.count, answer


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
        if len(data) > MAX_HEADER + MAX_BODY:
            return data
    head, _, body = data.partition(b"\r\n\r\n")
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            try:
                length = int(value.strip())
            except ValueError:
                length = None
    method = head.split(b" ", 1)[0]
    chunked = any(line.partition(b":")[0].strip().lower() == b"transfer-encoding"
                  for line in head.split(b"\r\n")[1:])
    if length is None and not chunked and method in (b"GET", b"HEAD"):
        return data  # a GET without a body ends at the blank line
    if length is not None and 0 <= length <= MAX_BODY:
        while len(body) < length:
            chunk = conn.recv(65536)
            if not chunk:
                break
            body += chunk
            data += chunk
        return data
    # No usable length: take what keeps coming (a chunked body ends with an idle pause).
    conn.settimeout(IDLE_READ_S)
    try:
        while len(data) <= MAX_HEADER + MAX_BODY:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    conn.settimeout(None)
    return data


def parts_of(answer):
    return [(bytes.fromhex(p.get("hex", "")), p.get("delay_ms", 0)) for p in answer.get("parts", [])]


def answer_bytes(answer):
    body = answer.get("body", "").encode("utf-8")
    if "parts" in answer:
        body = b"".join(data for data, _ in parts_of(answer))
    lines = [answer.get("status_line", "HTTP/1.1 200 OK")]
    headers = answer.get("headers", [])
    for name, value in headers:
        lines.append("%s: %s" % (name, value))
    has_length = any(name.lower() == "content-length" for name, _ in headers)
    if answer.get("length", True) and not has_length:
        lines.append("Content-Length: %d" % len(body))
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


def hold(conn):
    """Keeps the connection open, sending nothing, until the peer closes it (bounded)."""
    conn.settimeout(SILENCE_LIMIT_S)
    try:
        while conn.recv(65536):
            pass
    except (socket.timeout, OSError):
        pass


def serve(conn, script, folder, context):
    try:
        if context is not None:
            conn = context.wrap_socket(conn, server_side=True)
        data = read_request(conn)
        if not data:
            return
        number, answer = script.next()
        path = os.path.join(folder, "request-%04d.bin" % number)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)
        delay = answer.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)  # a slow server on purpose: the script asks for the delay
        mode = answer.get("mode", "answer")
        if mode == "silent":
            hold(conn)
        elif mode == "answer" and "parts" in answer:
            whole = answer_bytes(answer)
            pieces = parts_of(answer)
            body_length = sum(len(data) for data, _ in pieces)
            conn.sendall(whole[:len(whole) - body_length])
            for data, wait_ms in pieces:
                if wait_ms:
                    time.sleep(wait_ms / 1000.0)  # a slow body on purpose: the script paces it
                conn.sendall(data)
            if answer.get("hold"):
                hold(conn)
        elif mode == "answer":
            conn.sendall(answer_bytes(answer))
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def main():
    folder = sys.argv[1]
    context = None
    if len(sys.argv) == 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(128)
    port_file = os.path.join(folder, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    script = Script(folder)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, script, folder, context), daemon=True).start()


if __name__ == "__main__":
    main()
