#!/usr/bin/python3
"""The accepting side of the session protocol over TCP and UDP, for tests.

An implementation of its own of the session packets, built with struct and socket only.
It listens on the endpoints it is given, answers SessionReq with SessionAck and SessionPing
with SessionPingRep, and records every packet it receives.

Packet header (big-endian): size(2) = whole packet | destination session id(2) |
type(high 4 bits) version(low 4 bits, 2). Bodies used here:
  SessionReq  (1): offered count(high 4) session type(low 4) | dst app(2) | requester id(2) |
                   offered security types(count)
  SessionAck  (2): security(high 4) result(low 4: 0 accepted, 15 refused) | own id(2) |
                   last received sequence number(2)
  SessionPing (7) / SessionPingRep (8): address(4) | tick(4), copied back unchanged

usage: session_peer.py [--tcp HOST:PORT[/OPTIONS]]... [--udp HOST:PORT[/OPTIONS]]...
                       [--ready FILE] [--record FILE]

PORT 0 lets the system choose. OPTIONS is a comma-separated list of key=value:
  mode=accept|refuse|silent  answer a SessionReq with result 0, with result 15, or not at all
  session_id=N               the session id this side hands out (default 4096, then counting up)
  security=N                 the security type named in the SessionAck (default 0)
  answer_copy=N              UDP: ignore the first N-1 copies of a request (default 1)
  decoy=wrong-id|other-source  first send a SessionAck for another requester id, or the right
                             one from another UDP port, carrying session id 0x0BAD
  decoy_gap_ms=N             time between the decoy and the real answer (default 150)
  ping=0|1                   answer SessionPing (default 1)
  ping_delay_ms=N            delay of each SessionPingRep (default 0)

Once every socket is bound, the ready file gets one line per endpoint, "tcp HOST PORT" or
"udp HOST PORT", the TCP endpoints first, each kind in the order given (written under another
name and renamed). The record file gets one JSON object per received packet: proto, local,
remote, type, len, hex.
"""
import argparse
import heapq
import itertools
import json
import os
import selectors
import socket
import struct
import sys
import time

VERSION = 2
HEADER = struct.Struct(">HHB")
HEADER_SIZE = HEADER.size

DATA, REQ, ACK, BYE, REREQ, DATAACK, ACTIVE, PING, PINGREP = range(9)
ACCEPTED, REFUSED = 0, 15
DECOY_SESSION_ID = 0x0BAD
MAX_TCP_BUFFER = 1 << 20  # a connection holding more than this unparsed is dropped


def header(size, dst, ptype):
    return HEADER.pack(size, dst, (ptype << 4) | VERSION)


def parse_header(data):
    """(size, dst, type, version) of the first 5 bytes, or None."""
    if len(data) < HEADER_SIZE:
        return None
    size, dst, b4 = HEADER.unpack_from(data)
    return size, dst, b4 >> 4, b4 & 0x0F


def session_ack(dst, own_id, result, security, last_seq=0):
    return header(10, dst, ACK) + struct.pack(">BHH", ((security & 15) << 4) | (result & 15), own_id, last_seq)


def parse_session_req(data):
    """The fields of a well-formed SessionReq, or None."""
    h = parse_header(data)
    if not h or h[2] != REQ or len(data) < 10:
        return None
    count, stype = data[5] >> 4, data[5] & 0x0F
    if h[0] != len(data) or len(data) != 10 + count:
        return None
    app, src = struct.unpack_from(">HH", data, 6)
    return {"session_type": stype, "app": app, "src": src, "offered": list(data[10:10 + count])}


def ping_reply(ping):
    """The SessionPingRep answering the 13-byte SessionPing `ping`."""
    return header(13, 0, PINGREP) + ping[5:13]


class EndpointOptions:
    """How one endpoint answers."""

    def __init__(self):
        self.mode = "accept"
        self.session_id = None
        self.security = 0
        self.answer_copy = 1
        self.decoy = None
        self.decoy_gap_ms = 150
        self.ping = True
        self.ping_delay_ms = 0

    @classmethod
    def parse(cls, text):
        opts = cls()
        for item in filter(None, (text or "").split(",")):
            key, _, value = item.partition("=")
            if key == "mode" and value in ("accept", "refuse", "silent"):
                opts.mode = value
            elif key == "decoy" and value in ("wrong-id", "other-source"):
                opts.decoy = value
            elif key == "ping":
                opts.ping = value != "0"
            elif key in ("session_id", "security", "answer_copy", "decoy_gap_ms", "ping_delay_ms"):
                setattr(opts, key, int(value, 0))
            else:
                raise ValueError("unknown endpoint option %r" % item)
        return opts


class Endpoint:
    def __init__(self, proto, sock, options):
        self.proto = proto
        self.sock = sock
        self.options = options
        self.host, self.port = sock.getsockname()[:2]


class Connection:
    """One accepted TCP connection and the bytes not yet cut into packets."""

    def __init__(self, endpoint, sock, remote):
        self.endpoint = endpoint
        self.sock = sock
        self.remote = remote
        self.pending = b""


class SessionPeer:
    """The scriptable core: add endpoints, then run() until stopped."""

    def __init__(self, record_path=None):
        self.selector = selectors.DefaultSelector()
        self.endpoints = []
        self.timers = []
        self.timer_order = itertools.count()
        self.record_file = open(record_path, "a", encoding="utf-8") if record_path else None
        self.next_session_id = 4096
        self.udp_requests = {}  # (endpoint port, remote, requester id) -> [copies, own id]
        self.stopped = False

    # --- endpoints -------------------------------------------------------------------
    def add_udp(self, host, port, options=None):
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind((host, port))
        sock.setblocking(False)
        ep = Endpoint("udp", sock, options or EndpointOptions())
        self.selector.register(sock, selectors.EVENT_READ, ("udp", ep))
        self.endpoints.append(ep)
        return ep

    def add_tcp(self, host, port, options=None):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((host, port))
        sock.listen(16)
        sock.setblocking(False)
        ep = Endpoint("tcp", sock, options or EndpointOptions())
        self.selector.register(sock, selectors.EVENT_READ, ("listen", ep))
        self.endpoints.append(ep)
        return ep

    def write_ready(self, path):
        tmp = path + ".tmp"
        with open(tmp, "w", encoding="ascii") as f:
            for ep in self.endpoints:
                f.write("%s %s %d\n" % (ep.proto, ep.host, ep.port))
        os.rename(tmp, path)

    # --- loop ------------------------------------------------------------------------
    def call_later(self, delay_ms, fn):
        heapq.heappush(self.timers, (time.monotonic() + delay_ms / 1000.0, next(self.timer_order), fn))

    def run(self, duration=None):
        end = time.monotonic() + duration if duration else None
        while not self.stopped and (end is None or time.monotonic() < end):
            timeout = 0.5
            if self.timers:
                timeout = max(0.0, min(timeout, self.timers[0][0] - time.monotonic()))
            for key, _ in self.selector.select(timeout):
                kind, obj = key.data
                if kind == "udp":
                    self._read_udp(obj)
                elif kind == "listen":
                    self._accept(obj)
                else:
                    self._read_tcp(obj)
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                heapq.heappop(self.timers)[2]()

    def new_session_id(self, options):
        if options.session_id is not None:
            return options.session_id
        sid = self.next_session_id
        self.next_session_id = 4096 if sid >= 0xFFFF else sid + 1
        return sid

    def record(self, proto, local, remote, data):
        if not self.record_file:
            return
        h = parse_header(data)
        line = {
            "proto": proto,
            "local": "%s:%d" % local[:2],
            "remote": "%s:%d" % remote[:2],
            "type": h[2] if h else -1,
            "len": len(data),
            "hex": data.hex(),
        }
        self.record_file.write(json.dumps(line) + "\n")
        self.record_file.flush()

    # --- UDP -------------------------------------------------------------------------
    def _read_udp(self, ep):
        for _ in range(64):
            try:
                data, remote = ep.sock.recvfrom(65536)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return  # an ICMP error of an earlier send
            self.record("udp", (ep.host, ep.port), remote, data)
            self.on_udp_packet(ep, data, remote)

    def on_udp_packet(self, ep, data, remote):
        h = parse_header(data)
        if not h or h[0] != len(data) or h[3] != VERSION:
            return
        if h[2] == PING and len(data) == 13:
            if ep.options.ping:
                reply = ping_reply(data)
                self.call_later(ep.options.ping_delay_ms, lambda: self._udp_send(ep.sock, reply, remote))
        elif h[2] == REQ:
            req = parse_session_req(data)
            if req:
                self.on_udp_request(ep, req, remote)

    def on_udp_request(self, ep, req, remote):
        key = (ep.port, remote, req["src"])
        entry = self.udp_requests.setdefault(key, [0, None])
        entry[0] += 1
        opts = ep.options
        if opts.mode == "silent" or entry[0] < opts.answer_copy:
            return
        if entry[1] is None:
            entry[1] = self.new_session_id(opts) if opts.mode == "accept" else 0
        answer = self._answer(opts, req["src"], entry[1])
        if opts.decoy == "wrong-id":
            wrong = session_ack(req["src"] ^ 0x8000, DECOY_SESSION_ID, ACCEPTED, opts.security)
            self._udp_send(ep.sock, wrong, remote)
        elif opts.decoy == "other-source":
            other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            other.bind((ep.host, 0))
            self._udp_send(other, session_ack(req["src"], DECOY_SESSION_ID, ACCEPTED, opts.security), remote)
            other.close()
        if opts.decoy:
            self.call_later(opts.decoy_gap_ms, lambda: self._udp_send(ep.sock, answer, remote))
        else:
            self._udp_send(ep.sock, answer, remote)

    @staticmethod
    def _answer(opts, requester, own_id):
        if opts.mode == "refuse":
            return session_ack(requester, 0, REFUSED, 0)
        return session_ack(requester, own_id, ACCEPTED, opts.security)

    @staticmethod
    def _udp_send(sock, data, remote):
        try:
            sock.sendto(data, remote)
        except OSError:
            pass

    # --- TCP -------------------------------------------------------------------------
    def _accept(self, ep):
        try:
            sock, remote = ep.sock.accept()
        except (BlockingIOError, InterruptedError):
            return
        sock.setblocking(False)
        conn = Connection(ep, sock, remote)
        self.selector.register(sock, selectors.EVENT_READ, ("conn", conn))

    def _close(self, conn):
        try:
            self.selector.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()

    def _read_tcp(self, conn):
        try:
            data = conn.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self._close(conn)
            return
        conn.pending += data
        while True:
            h = parse_header(conn.pending)
            if not h:
                break
            if h[0] < HEADER_SIZE or h[3] != VERSION:
                self._close(conn)  # not a session stream
                return
            if len(conn.pending) < h[0]:
                break
            packet, conn.pending = conn.pending[:h[0]], conn.pending[h[0]:]
            self.record("tcp", (conn.endpoint.host, conn.endpoint.port), conn.remote, packet)
            if not self.on_tcp_packet(conn, h[2], packet):
                self._close(conn)
                return
        if len(conn.pending) > MAX_TCP_BUFFER:
            self._close(conn)

    def on_tcp_packet(self, conn, ptype, packet):
        """False closes the connection."""
        if ptype == BYE:
            return False
        if ptype != REQ:
            return True
        req = parse_session_req(packet)
        if not req:
            return False
        opts = conn.endpoint.options
        if opts.mode == "silent":
            return True
        own_id = self.new_session_id(opts) if opts.mode == "accept" else 0
        answer = self._answer(opts, req["src"], own_id)
        if opts.decoy == "wrong-id":
            self._tcp_send(conn, session_ack(req["src"] ^ 0x8000, DECOY_SESSION_ID, ACCEPTED, opts.security))
            self.call_later(opts.decoy_gap_ms, lambda: self._tcp_send(conn, answer))
        else:
            self._tcp_send(conn, answer)
        return True

    @staticmethod
    def _tcp_send(conn, data):
        try:
            conn.sock.sendall(data)
        except OSError:
            pass


def parse_endpoint(text):
    address, _, options = text.partition("/")
    host, _, port = address.rpartition(":")
    return host, int(port), EndpointOptions.parse(options)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tcp", action="append", default=[], metavar="HOST:PORT[/OPTIONS]")
    parser.add_argument("--udp", action="append", default=[], metavar="HOST:PORT[/OPTIONS]")
    parser.add_argument("--ready", help="file that lists the bound endpoints once they are up")
    parser.add_argument("--record", help="file that gets one JSON line per received packet")
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    args = parser.parse_args(argv)
    peer = SessionPeer(args.record)
    for spec in args.tcp:
        host, port, opts = parse_endpoint(spec)
        peer.add_tcp(host, port, opts)
    for spec in args.udp:
        host, port, opts = parse_endpoint(spec)
        peer.add_udp(host, port, opts)
    if args.ready:
        peer.write_ready(args.ready)
    try:
        peer.run(args.duration)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
