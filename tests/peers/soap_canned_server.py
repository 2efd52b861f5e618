#!/usr/bin/python3
"""HTTP server on 127.0.0.1 that answers SOAP requests with canned bytes from a folder.

For a request whose SOAP Body holds the element <X:name>, the server
  - writes the request body to DIR/name.request and its head to DIR/name.head,
  - answers with the bytes of DIR/name.response (status from DIR/name.status, default 200),
    or, when DIR/name.raw exists, sends that file verbatim as the whole HTTP answer.
Anything else gets 404. Every answer closes the connection.

usage: soap_canned_server.py PORT DIR
"""
import http.server
import os
import sys
import xml.etree.ElementTree as ET

ENVELOPES = ("http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/2003/05/soap-envelope")
MAX_BODY = 16 * 1024 * 1024  # a test request is far smaller; refuse anything above


def body_element(data):
    root = ET.fromstring(data)
    for env in ENVELOPES:
        body = root.find("{%s}Body" % env)
        if body is not None and len(body):
            tag = body[0].tag
            return tag.split("}", 1)[1] if "}" in tag else tag
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > MAX_BODY:
            self.send_error(413)
            return
        data = self.rfile.read(length)
        try:
            name = body_element(data)
        except ET.ParseError:
            name = None
        if not name or "/" in name or name.startswith("."):
            self.send_error(404)
            return
        path = os.path.join(self.folder, name)
        with open(path + ".head", "w", encoding="utf-8") as f:
            f.write(self.requestline + "\n" + str(self.headers))
        with open(path + ".request", "wb") as f:
            f.write(data)
        if os.path.exists(path + ".raw"):
            with open(path + ".raw", "rb") as f:
                self.wfile.write(f.read())
            self.close_connection = True
            return
        if not os.path.exists(path + ".response"):
            self.send_error(404)
            return
        with open(path + ".response", "rb") as f:
            answer = f.read()
        status = 200
        if os.path.exists(path + ".status"):
            with open(path + ".status") as f:
                status = int(f.read().strip())
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(answer)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer)
        self.close_connection = True


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    Handler.folder = folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
