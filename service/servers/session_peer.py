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
  SessionData (0):  [sequence number(2), control sessions only] | payload (type-1 security:
                    every whole 4-byte group XORed with the key, big-endian; the rest clear)
  SessionDataAck (5): 1 | highest sequence number received in order(2)
  SessionRereq (4): security(high 4) session type(low 4) | dst app(2) | requester id(2) |
                    last sequence number it received(2)
  SessionBye (3), SessionActive (6): header only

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
Data path of accepted sessions (see DataOptions):
  key=N                      the type-1 scrambling key (default 0x6B767331)
  ack=auto|never             acknowledge received control data or never (default auto)
  ack_every=N                one SessionDataAck per N received packets (default 1)
  ack_hold_ms=N              acknowledge nothing until N ms after the session opened, then
                             everything received so far at once (default 0)
  send=COUNTxSIZE@MS;...     data packets to send, each group MS ms after the session opened;
                             payload byte i of packet k is (k * 7 + i) & 0xFF
  keepalive_ms=N             send SessionActive every N ms (default 0: never)
  silent=none|first|all      say nothing at all on the first connection of a session (until
                             it is resumed with SessionRereq) or ever (default none)
  rereq=accept|refuse|decoy  answer SessionRereq (default accept); decoy answers every copy
                             with a SessionAck for another requester id (its top bit flipped),
                             which the requester must ignore
  rereq_delay_ms=N           answer a SessionRereq N ms late (default 0)
  echo=0|1                   send every received payload back (default 0)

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
import zlib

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
        DataOptions.defaults(self)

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
            elif DataOptions.parse(opts, key, value):
                pass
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
        self.out = bytearray()  # bytes not yet taken by the socket, trimmed in place
        self.session = None  # the PeerSession this connection carries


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
        self.sessions = {}  # own session id -> PeerSession
        self.started = time.monotonic()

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
        write_ready_file(path, ["%s %s %d" % (ep.proto, ep.host, ep.port) for ep in self.endpoints])

    def serve(self, ready=None, duration=None, control_host=None):
        """The end of every server's main(): with `control_host`, the control port (a
        control_port.ControlPort server) is bound there first, so that the ready file names it;
        then the ready file, and the loop until `duration` is over or the process is interrupted.
        Returns main()'s exit code."""
        if control_host is not None:
            self.add_control(control_host)
        if ready:
            self.write_ready(ready)
        try:
            self.run(duration)
        except KeyboardInterrupt:
            pass
        return 0

    # --- loop ------------------------------------------------------------------------
    def call_later(self, delay_ms, fn):
        heapq.heappush(self.timers, (time.monotonic() + delay_ms / 1000.0, next(self.timer_order), fn))

    def run(self, duration=None):
        end = time.monotonic() + duration if duration else None
        while not self.stopped and (end is None or time.monotonic() < end):
            timeout = 0.5
            if self.timers:
                timeout = max(0.0, min(timeout, self.timers[0][0] - time.monotonic()))
            for key, mask in self.selector.select(timeout):
                kind, obj = key.data
                if kind == "udp":
                    self._read_udp(obj)
                elif kind == "listen":
                    self._accept(obj)
                else:
                    if mask & selectors.EVENT_WRITE:
                        self._flush(obj)
                    if mask & selectors.EVENT_READ:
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
            "t": round(time.monotonic() - self.started, 4),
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
        elif h[2] in (DATA, DATAACK, ACTIVE, BYE, REREQ):
            self.on_udp_session_packet(ep, h, data, remote)

    def on_udp_request(self, ep, req, remote):
        key = (ep.port, remote, req["src"])
        entry = self.udp_requests.setdefault(key, [0, None])
        entry[0] += 1
        opts = ep.options
        if opts.mode == "silent" or entry[0] < opts.answer_copy:
            return
        if entry[1] is None:
            entry[1] = self.new_session_id(opts) if opts.mode == "accept" else 0
            if opts.mode == "accept":
                self.open_session(ep, entry[1], req, remote=remote)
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
        if conn.session and conn.session.conn is conn:
            conn.session.conn = None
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
            self.on_bye(conn.session)
            return False
        if ptype == REREQ:
            return self.on_tcp_rereq(conn, packet)
        if ptype in (DATA, DATAACK, ACTIVE):
            if conn.session:
                self.on_session_packet(conn.session, ptype, packet)
            return True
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
        if opts.mode == "accept":
            self.open_session(conn.endpoint, own_id, req, conn=conn)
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


    # --- data path of accepted sessions ------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = PeerSession(ep, own_id, req, conn, remote)
        self.sessions[own_id] = session
        if conn is not None:
            conn.session = session
        opts = ep.options
        for count, size, at_ms in opts.send:
            self.call_later(at_ms, lambda c=count, n=size, s=session: self.send_burst(s, c, n))
        if opts.keepalive_ms > 0:
            self.call_later(opts.keepalive_ms, lambda s=session: self._keepalive(s))
        if opts.ack_hold_ms > 0:
            self.call_later(opts.ack_hold_ms, lambda s=session: self._ack_held(s))
        return session

    def session_send(self, session, packet):
        """Sends one packet of `session` on its connection or to its address; False when it
        has neither or it is silent."""
        if session.is_silent() or session.closed:
            return False
        if session.ep.proto == "udp":
            if session.remote is None:
                return False
            self._udp_send(session.ep.sock, packet, session.remote)
        else:
            if session.conn is None:
                return False
            self._tcp_queue(session.conn, packet)
        self.record_sent(session, packet)
        return True

    def record_sent(self, session, packet):
        if not self.record_file:
            return
        h = parse_header(packet)
        line = {"proto": session.ep.proto, "dir": "out", "session": session.own_id, "type": h[2],
                "len": len(packet), "hex": packet[:16].hex(), "t": round(time.monotonic() - self.started, 4)}
        self.record_file.write(json.dumps(line) + "\n")
        self.record_file.flush()

    def record_payload(self, session, seq, clear):
        if not self.record_file:
            return
        line = {"proto": session.ep.proto, "event": "payload", "session": session.own_id, "seq": seq,
                "len": len(clear), "crc": zlib.crc32(clear), "head": clear[:16].hex(),
                "t": round(time.monotonic() - self.started, 4)}
        self.record_file.write(json.dumps(line) + "\n")
        self.record_file.flush()

    def send_burst(self, session, count, size):
        for _ in range(count):
            k = session.sent_payloads
            session.sent_payloads += 1
            payload = test_payload(k, size)
            self.send_payload(session, payload)

    def send_payload(self, session, payload):
        opts = session.ep.options
        body = scramble(payload, opts.key) if session.security == 1 else payload
        if session.control:
            packet = header(7 + len(body), session.peer_id, DATA) + struct.pack(">H", session.send_seq) + body
            session.send_seq = (session.send_seq + 1) & 0xFFFF
        else:
            packet = header(5 + len(body), session.peer_id, DATA) + body
        return self.session_send(session, packet)

    def _keepalive(self, session):
        if session.closed:
            return
        self.session_send(session, header(5, session.peer_id, ACTIVE))
        self.call_later(session.ep.options.keepalive_ms, lambda: self._keepalive(session))

    def _ack_held(self, session):
        session.hold_over = True
        if session.unacked and session.ep.options.ack == "auto":
            self._send_ack(session)

    def _send_ack(self, session):
        if self.session_send(session, struct.pack(">HHBBH", 8, session.peer_id, (DATAACK << 4) | VERSION, 1,
                                                  session.last_seq)):
            session.unacked = 0

    def on_session_packet(self, session, ptype, packet):
        if session.closed:
            return
        if ptype != DATA:
            return
        opts = session.ep.options
        if session.control:
            if len(packet) < 7:
                return
            seq = struct.unpack_from(">H", packet, 5)[0]
            body = packet[7:]
            session.last_seq = seq
            session.unacked += 1
        else:
            seq = None
            body = packet[5:]
        clear = scramble(body, opts.key) if session.security == 1 else body
        self.record_payload(session, seq, clear)
        if session.control and opts.ack == "auto" and session.hold_over and session.unacked >= opts.ack_every:
            self._send_ack(session)
        if opts.echo:
            self.send_payload(session, clear)

    def on_bye(self, session):
        if session:
            session.closed = True

    def fresh_control_payload(self, session, ptype, packet):
        """(sequence number, clear payload) of a control data packet not taken before, or
        None: a packet resent after a reconnection carries the number last taken."""
        if ptype != DATA or session.closed or not session.control or len(packet) < 7:
            return None
        seq = struct.unpack_from(">H", packet, 5)[0]
        if session.taken_seq == seq:
            return None
        session.taken_seq = seq
        body = packet[7:]
        return seq, scramble(body, session.ep.options.key) if session.security == 1 else body

    def _rereq_answer(self, session, rereq):
        """The SessionAck answering a SessionRereq, resuming `session` when it may."""
        opts = session.ep.options if session else None
        if session is not None and opts.rereq == "decoy":
            return session_ack(rereq["src"] ^ 0x8000, DECOY_SESSION_ID, ACCEPTED, session.security), False
        if session is None or opts.rereq != "accept" or opts.silent == "all" or rereq["src"] != session.peer_id:
            return session_ack(rereq["src"], rereq["dst"], REFUSED, 0), False
        session.resumed = True
        return session_ack(rereq["src"], session.own_id, ACCEPTED, session.security, session.last_seq), True

    def on_tcp_rereq(self, conn, packet):
        rereq = parse_session_rereq(packet)
        if not rereq:
            return False
        session = self.sessions.get(rereq["dst"])
        if session is not None and session.ep.proto != "tcp":
            session = None
        delay = conn.endpoint.options.rereq_delay_ms
        if delay > 0:
            self.call_later(delay, lambda: self._resume_tcp(conn, session, rereq))
            return True
        return self._resume_tcp(conn, session, rereq)

    def _resume_tcp(self, conn, session, rereq):
        answer, accepted = self._rereq_answer(session, rereq)
        self._tcp_queue(conn, answer)
        if not accepted:
            return True
        if session.conn is not None and session.conn is not conn:
            session.conn.session = None
        session.conn = conn
        conn.session = session
        return True

    def on_udp_session_packet(self, ep, h, data, remote):
        session = self.sessions.get(h[1])
        if h[2] == REREQ:
            rereq = parse_session_rereq(data)
            if not rereq:
                return
            session = self.sessions.get(rereq["dst"])
            if session is not None and session.ep is not ep:
                session = None
            answer, accepted = self._rereq_answer(session, rereq)
            self._udp_send(ep.sock, answer, remote)
            if accepted:
                session.remote = remote
            return
        if session is None or session.ep is not ep or session.remote != remote:
            return  # only the session's own peer speaks for it
        if h[2] == BYE:
            self.on_bye(session)
            return
        self.on_session_packet(session, h[2], data)

    def _tcp_queue(self, conn, data):
        """Sends without blocking the loop; what the socket does not take waits for it."""
        conn.out += data
        self._flush(conn)

    def _flush(self, conn):
        while conn.out:
            try:
                n = conn.sock.send(conn.out)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                conn.out.clear()
                break
            del conn.out[:n]
        mask = selectors.EVENT_READ | (selectors.EVENT_WRITE if conn.out else 0)
        try:
            self.selector.modify(conn.sock, mask, ("conn", conn))
        except (KeyError, ValueError):
            pass


class DataOptions:
    """The data-path options of an endpoint (set on EndpointOptions)."""

    DEFAULT_KEY = 0x6B767331

    @staticmethod
    def defaults(opts):
        opts.key = DataOptions.DEFAULT_KEY
        opts.ack = "auto"
        opts.ack_every = 1
        opts.ack_hold_ms = 0
        opts.send = []  # (count, size, at_ms)
        opts.keepalive_ms = 0
        opts.silent = "none"
        opts.rereq = "accept"
        opts.rereq_delay_ms = 0
        opts.echo = False

    @staticmethod
    def parse(opts, key, value):
        if key == "ack" and value in ("auto", "never"):
            opts.ack = value
        elif key == "silent" and value in ("none", "first", "all"):
            opts.silent = value
        elif key == "rereq" and value in ("accept", "refuse", "decoy"):
            opts.rereq = value
        elif key == "echo":
            opts.echo = value != "0"
        elif key in ("key", "ack_every", "ack_hold_ms", "keepalive_ms", "rereq_delay_ms"):
            setattr(opts, key, int(value, 0))
        elif key == "send":
            for group in filter(None, value.split(";")):
                what, _, at = group.partition("@")
                count, _, size = what.partition("x")
                opts.send.append((int(count), int(size), int(at or 0)))
        else:
            return False
        return True


class PeerSession:
    """One session accepted by the peer."""

    def __init__(self, ep, own_id, req, conn=None, remote=None):
        self.ep = ep
        self.own_id = own_id
        self.peer_id = req["src"]
        self.control = req["session_type"] == 0
        self.security = ep.options.security
        self.conn = conn
        self.remote = remote
        self.last_seq = 0
        self.unacked = 0
        self.send_seq = 0
        self.sent_payloads = 0
        self.hold_over = ep.options.ack_hold_ms <= 0
        self.resumed = False
        self.closed = False
        self.taken_seq = None  # number of the last control payload handed on (fresh_control_payload)

    def is_silent(self):
        silent = self.ep.options.silent
        return silent == "all" or (silent == "first" and not self.resumed)


def scramble(payload, key):
    """Type-1 security: every whole 4-byte group XORed with the key, most significant byte
    first; the last 1-3 bytes unchanged. Its own inverse."""
    k = struct.pack(">I", key & 0xFFFFFFFF)
    out = bytearray(payload)
    for i in range(0, len(out) - len(out) % 4):
        out[i] ^= k[i % 4]
    return bytes(out)


def test_payload(k, size):
    """Payload of the k-th data packet the peer sends: byte i is (k * 7 + i) & 0xFF."""
    return bytes((k * 7 + i) & 0xFF for i in range(size))


def parse_session_rereq(data):
    """The fields of a 12-byte SessionRereq, or None."""
    h = parse_header(data)
    if not h or h[2] != REREQ or len(data) < 12 or h[0] != len(data):
        return None
    app, src, last = struct.unpack_from(">HHH", data, 6)
    return {"dst": h[1], "security": data[5] >> 4, "session_type": data[5] & 0x0F, "app": app, "src": src,
            "last_seq": last}


def write_ready_file(path, lines):
    """Writes the ready file's lines under another name first: the test that waits for the file
    never reads it half written."""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        for line in lines:
            f.write(line + "\n")
    os.rename(tmp, path)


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
    return peer.serve(args.ready, args.duration)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
