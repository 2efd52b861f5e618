#!/usr/bin/python3
"""Scripted proxies on 127.0.0.1 for the proxy tunnel tests.

usage: proxy_peer.py MODE PORT LOG_FILE [USER PASSWORD]

Modes:
  ntlm           HTTP proxy that demands NTLM. A request without credentials gets a 407
                 offering NTLM and Basic (connection closed); an NTLM negotiate message gets
                 a 407 with a fixed challenge on the same connection; the authenticate
                 message is checked with impacket's NTLMv2 functions (NTOWFv2, HMAC-MD5) for
                 USER and PASSWORD. A correct one opens the tunnel to the CONNECT target.
  len1200        Every request gets "407" whose only "200" is in "Content-Length: 1200".
  probe          CONNECT is refused with 405; "GET http://T:N/httpproxy.ack" is answered with
                 200 and a 5-byte body, then the connection is relayed to T:N.
  silent         Reads what comes and never answers.
  socks5-domain  SOCKS5 server whose connect reply carries a domain-name bound address,
  socks5-ipv6    ... or an IPv6 bound address; then it sends b"TARGET-FIRST" and echoes.

Every line of LOG_FILE is "CONN KIND VALUE": "request" with the hex of a request head,
"type1" with the hex of an NTLM negotiate message, "verdict" with "ok" or "bad:<why>",
"basic" when Basic credentials arrived, "user"/"domain"/"workstation" with the hex of the
authenticate message's UTF-16 names.
"""
import base64
import select
import socket
import socketserver
import struct
import sys
import threading

from impacket import ntlm

SERVER_CHALLENGE = bytes.fromhex("0123456789abcdef")
TIMESTAMP = struct.pack("<Q", 133000000000000000)
TARGET_NAME = "KVDOMAIN".encode("utf-16-le")
CHALLENGE_FLAGS = 0xE2898215
HEAD_MAX = 16384


def av_pair(av_id, value):
    return struct.pack("<HH", av_id, len(value)) + value


TARGET_INFO = (av_pair(2, TARGET_NAME) + av_pair(1, "KVPROXY".encode("utf-16-le")) +
               av_pair(7, TIMESTAMP) + av_pair(0, b""))


def challenge_message():
    # Signature, type 2, target name (len, len, offset 48), flags, server challenge,
    # 8 reserved bytes, target information (len, len, offset), then both payloads.
    head = b"NTLMSSP\0" + struct.pack("<I", 2)
    head += struct.pack("<HHI", len(TARGET_NAME), len(TARGET_NAME), 48)
    head += struct.pack("<I", CHALLENGE_FLAGS) + SERVER_CHALLENGE + b"\0" * 8
    head += struct.pack("<HHI", len(TARGET_INFO), len(TARGET_INFO), 48 + len(TARGET_NAME))
    return head + TARGET_NAME + TARGET_INFO


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a")

    def write(self, conn, kind, value):
        with self.lock:
            self.file.write("%d %s %s\n" % (conn, kind, value))
            self.file.flush()


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > HEAD_MAX:
            return None
    return data


def header(head, name):
    for line in head.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


def target_of(head):
    """The host and port of "CONNECT h:p" or "GET http://h:p/...", loopback only."""
    parts = head.split(b"\r\n", 1)[0].split(b" ")
    if len(parts) < 3:
        return None
    where = parts[1]
    if where.startswith(b"http://"):
        where = where[len(b"http://"):].split(b"/", 1)[0]
    host, _, port = where.decode("ascii", "replace").rpartition(":")
    if not host.startswith("127.") or not port.isdigit():
        return None
    return host, int(port)


def relay(client, target):
    try:
        upstream = socket.create_connection(target, timeout=5)
    except OSError:
        return
    upstream.settimeout(None)
    socks = [client, upstream]
    try:
        while True:
            ready, _, _ = select.select(socks, [], [], 30)
            if not ready:
                return
            for s in ready:
                data = s.recv(65536)
                if not data:
                    return
                (upstream if s is client else client).sendall(data)
    except OSError:
        return
    finally:
        upstream.close()


def field(msg, at):
    length, _, offset = struct.unpack_from("<HHI", msg, at)
    if offset + length > len(msg):
        raise ValueError("field at %d outside the message" % at)
    return msg[offset:offset + length]


def check_authenticate(msg, user, password, log, conn):
    if msg[:8] != b"NTLMSSP\0" or struct.unpack_from("<I", msg, 8)[0] != 3:
        return "not an authenticate message"
    lm, nt = field(msg, 12), field(msg, 20)
    domain, name, workstation = field(msg, 28), field(msg, 36), field(msg, 44)
    log.write(conn, "domain", domain.hex())
    log.write(conn, "user", name.hex())
    log.write(conn, "workstation", workstation.hex())
    if lm != b"\0" * 24:
        return "an LM response was sent"
    if len(nt) <= 16 + 28:
        return "no NTLMv2 response"
    proof, blob = nt[:16], nt[16:]
    if blob[:2] != b"\x01\x01" or blob[8:16] != TIMESTAMP:
        return "blob header or time stamp"
    if blob[28:28 + len(TARGET_INFO)] != TARGET_INFO:
        return "target information not repeated"
    if name.decode("utf-16-le") != user:
        return "user name"
    key = ntlm.NTOWFv2(user, password, domain.decode("utf-16-le"))
    if ntlm.hmac_md5(key, SERVER_CHALLENGE + blob) != proof:
        return "NTLMv2 proof"
    return None


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        server = self.server
        with server.lock:
            server.connections += 1
            conn = server.connections
        sock = self.request
        try:
            getattr(self, "mode_" + server.mode.replace("-", "_"))(sock, conn)
        except (OSError, ValueError, struct.error) as e:
            server.log.write(conn, "error", str(e).replace(" ", "_"))

    def mode_ntlm(self, sock, conn):
        log = self.server.log
        while True:
            head = read_head(sock)
            if head is None:
                return
            log.write(conn, "request", head.hex())
            auth = header(head, b"Proxy-Authorization")
            if auth is None:
                body = b"x" * 300
                sock.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"kv\"\r\n"
                             b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
                return
            scheme, _, token = auth.partition(b" ")
            if scheme.lower() == b"basic":
                log.write(conn, "basic", token.decode("ascii", "replace"))
                sock.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            msg = base64.b64decode(token.strip())
            kind = struct.unpack_from("<I", msg, 8)[0] if len(msg) >= 12 else 0
            if kind == 1:
                log.write(conn, "type1", msg.hex())
                body = b"challenge follows!!!"
                sock.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " +
                             base64.b64encode(challenge_message()) +
                             b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
                continue
            why = check_authenticate(msg, self.server.user, self.server.password, log, conn)
            log.write(conn, "verdict", "ok" if why is None else "bad:" + why.replace(" ", "_"))
            if why is not None:
                sock.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nConnection: close\r\n"
                             b"Content-Length: 0\r\n\r\n")
                return
            target = target_of(head)
            sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if target:
                relay(sock, target)
            return

    def mode_len1200(self, sock, conn):
        head = read_head(sock)
        if head is None:
            return
        self.server.log.write(conn, "request", head.hex())
        sock.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 1200\r\n\r\n" + b"y" * 1200)

    def mode_probe(self, sock, conn):
        head = read_head(sock)
        if head is None:
            return
        self.server.log.write(conn, "request", head.hex())
        if head.startswith(b"CONNECT "):
            sock.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        target = target_of(head)
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nackok")
        if target:
            relay(sock, target)

    def mode_silent(self, sock, conn):
        self.server.log.write(conn, "accepted", "-")
        sock.settimeout(30)
        while sock.recv(4096):
            pass

    def socks5(self, sock, conn, bound):
        greeting = sock.recv(2)
        methods = sock.recv(greeting[1]) if len(greeting) == 2 else b""
        self.server.log.write(conn, "methods", methods.hex())
        sock.sendall(b"\x05\x00")
        request = sock.recv(4)
        if len(request) < 4:
            return
        if request[3] == 1:
            sock.recv(4 + 2)
        elif request[3] == 3:
            sock.recv(sock.recv(1)[0] + 2)
        else:
            sock.recv(16 + 2)
        sock.sendall(b"\x05\x00\x00" + bound + struct.pack("!H", 4321) + b"TARGET-FIRST")
        while True:
            data = sock.recv(4096)
            if not data:
                return
            sock.sendall(data)

    def mode_socks5_domain(self, sock, conn):
        name = b"relay.proxy.test"
        self.socks5(sock, conn, b"\x03" + bytes([len(name)]) + name)

    def mode_socks5_ipv6(self, sock, conn):
        self.socks5(sock, conn, b"\x04" + socket.inet_pton(socket.AF_INET6, "2001:db8::1"))


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    mode, port, log_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    server = Server(("127.0.0.1", port), Handler)
    server.mode = mode
    server.log = Log(log_path)
    server.user = sys.argv[4] if len(sys.argv) > 4 else ""
    server.password = sys.argv[5] if len(sys.argv) > 5 else ""
    server.lock = threading.Lock()
    server.connections = 0
    server.serve_forever()


if __name__ == "__main__":
    main()
