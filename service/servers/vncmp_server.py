#!/usr/bin/python3
"""A test sharing server: VNC-MP inside control sessions of the session peer.

service/servers/session_peer.py does the session layer (accepting side); this server speaks
VNC-MP in the payloads, built and read with struct only. Every integer is little-endian and a
GUID is its 16-byte memory form:
  HostReq 0x1300 (28): reserved(2) guid(16) userId(4) checkCode(4)
  HostBye 0x1301 (24): reserved(2) guid(16) userId(4)
  ViewReq 0x1302 (32): reserved(2) guid(16) localUserId(4) remoteUserId(4) checkCode(4)
  ViewBye 0x1303 (28): reserved(2) guid(16) localUserId(4) remoteUserId(4)
  VncData 0x1304 (6 + 1..64512): seq(2) fragCount(1) fragIndex(1) payload
  HostRep 0x1310 (26): reserved(2) result(2) guid(16) userId(4)
  ViewRep 0x1312 (30): reserved(2) result(2) guid(16) localUserId(4) remoteUserId(4)

A HostReq or ViewReq whose fields equal the expected ones (--guid, --user, --remote-user,
--check) is answered with the scripted result (--host-result, --view-result); any other gets
result 1; --host-rep-repeat sends the HostRep that many times, and --after-login then sends
its items ("bye": a HostBye of the expected GUID; otherwise the hex of a chunk);
--view-rep-repeat and --after-view-login do the same for a ViewReq ("bye": a ViewBye). Every
whole chunk is echoed back (unless --no-echo or --relay) with the server's own chunk
numbers, cut into fragments of --frag-size bytes (default 1000), or of ceil(length / 255)
bytes where the chunk would otherwise need more than 255 fragments.

usage: vncmp_server.py --ready FILE --record FILE [--guid HEX] [--user N] [--remote-user N]
                       [--check N] [--host-result N] [--view-result N] [--frag-size N]
                       [--no-echo] [--tcp-options OPTS] [--host-rep-repeat N] [--after-login LIST]
                       [--view-rep-repeat N] [--after-view-login LIST] [--relay]
                       [--rfb-client | --rfb-server HOST:PORT] [--rfb-encodings LIST]

With --relay the server carries RFB between the host and the viewer that logged in with the
expected fields, as a room's sharing server does: every whole chunk of one goes to the other,
kept until the other has logged in.

With --rfb-client or --rfb-server the server is a TCP bridge between the RFB of the first
session (this system's variant, in chunks) and a standard RFB peer on TCP, instead of an
echo (conversion: rfb_bridge.py):
  --rfb-client          our session is the RFB server (a host); a standard client connects to
                        a loopback port of the bridge, given in the ready file as
                        "rfb HOST PORT".
  --rfb-server H:P      our session is the RFB client (a viewer); the bridge connects to the
                        standard server at H:P when the session opens.
  --rfb-encodings LIST  comma-separated encoding numbers: the standard client's SetEncodings
                        is replaced by them, or they are sent to the standard server after our
                        ClientInit.
Every unit the bridge cuts is recorded as "rfb" with "dir" (to_client or to_server), "kind"
and "len"; a fault of the stream as "rfb_bad" with "why", which ends the TCP connection.

The ready file gets "tcp HOST PORT" once the socket is bound (written under another name and
renamed). OPTS are the endpoint options of session_peer.py.

The record file gets one JSON object per line, with "event", "session" and "t":
  open      a session was accepted: "app"
  hostreq   "guid" (hex of the 16 bytes), "user", "check", "match", "result"
  viewreq   "guid", "local", "remote", "check", "match", "result"
  hostbye   "guid", "user"
  viewbye   "guid", "local", "remote"
  chunk     a whole chunk arrived: "seq", "len", "crc" (zlib.crc32), "sizes" (payload bytes of
            each fragment)
  echo      a chunk went back: "seq", "len", "fragments"
  bad       a fragment that fits no chunk: "seq", "count", "index", "why"
  junk      a payload that is no VNC-MP message: "len", "type"
  relay     a chunk went on to the other end: "to" (host or view), "len"
"""
import argparse
import json
import os
import selectors
import socket
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rfb_bridge  # noqa: E402
import session_peer as sp  # noqa: E402

HOSTREQ, HOSTBYE, VIEWREQ, VIEWBYE, VNCDATA = 0x1300, 0x1301, 0x1302, 0x1303, 0x1304
HOSTREP, VIEWREP = 0x1310, 0x1312
LENGTHS = {HOSTREQ: 28, HOSTBYE: 24, VIEWREQ: 32, VIEWBYE: 28}
MAX_FRAGMENT = 64512
MAX_FRAGMENTS = 255
DATA_HEADER = struct.Struct("<HHBB")


class Assembly:
    """The chunk being collected on one session."""

    def __init__(self):
        self.seq = None
        self.count = 0
        self.next = 0
        self.parts = []
        self.sizes = []


class BridgeTcp:
    """The standard peer's TCP connection (or the listening socket that waits for it); the
    session peer's queued sending serves it as it serves a session's connection."""

    def __init__(self, sock, listening=False):
        self.sock = sock
        self.listening = listening
        self.out = bytearray()


class VncMpServer(sp.SessionPeer):
    def __init__(self, record_path, args):
        super().__init__(None)
        self.journal = open(record_path, "a", encoding="utf-8") if record_path else None
        self.args = args
        self.guid = bytes.fromhex(args.guid)
        self.assembly = {}  # session own id -> Assembly
        self.send_seq = {}  # session own id -> next chunk number of the echo
        self.bridge = None  # the RfbCutter once a session is bound to the standard peer
        self.bridge_session = None
        self.bridge_tcp = None  # BridgeTcp of the standard peer
        self.bridge_listener = None
        self.bridge_waiting = bytearray()  # for a standard client that has not connected yet
        self.relay_ends = {"host": None, "view": None}  # the sessions that logged in
        self.relay_waiting = {"host": [], "view": []}  # chunks for an end not yet logged in
        if args.rfb_client:
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind((args.host, 0))
            sock.listen(1)
            sock.setblocking(False)
            self.bridge_listener = BridgeTcp(sock, listening=True)
            self.selector.register(sock, selectors.EVENT_READ, ("listen", self.bridge_listener))

    def note(self, event, session, **fields):
        if not self.journal:
            return
        line = {"event": event, "session": session.own_id, "t": round(time.monotonic() - self.started, 4)}
        line.update(fields)
        self.journal.write(json.dumps(line) + "\n")
        self.journal.flush()

    def write_ready(self, path):
        lines = ["%s %s %d" % (ep.proto, ep.host, ep.port) for ep in self.endpoints]
        if self.bridge_listener:
            lines.append("rfb %s %d" % self.bridge_listener.sock.getsockname())
        sp.write_ready_file(path, lines)

    # --- session layer -------------------------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = super().open_session(ep, own_id, req, conn, remote)
        self.note("open", session, app=req["app"])
        if (self.args.rfb_client or self.args.rfb_server) and self.bridge is None:
            self.bind_bridge(session)
        return session

    # --- the RFB bridge --------------------------------------------------------------------
    def bind_bridge(self, session):
        role = "server" if self.args.rfb_client else "client"
        self.bridge = rfb_bridge.RfbCutter(role, self.args.rfb_encodings)
        self.bridge_session = session
        if self.args.rfb_server:
            host, port = self.args.rfb_server.rsplit(":", 1)
            sock = socket.create_connection((host, int(port)), timeout=5)
            sock.setblocking(False)
            self.bridge_tcp = BridgeTcp(sock)
            self.selector.register(sock, selectors.EVENT_READ, ("conn", self.bridge_tcp))

    def _accept(self, ep):
        if not isinstance(ep, BridgeTcp):
            return super()._accept(ep)
        try:
            sock, _ = ep.sock.accept()
        except (BlockingIOError, InterruptedError):
            return
        if self.bridge_tcp is not None:
            sock.close()  # one standard client only
            return
        sock.setblocking(False)
        self.bridge_tcp = BridgeTcp(sock)
        self.selector.register(sock, selectors.EVENT_READ, ("conn", self.bridge_tcp))
        self.to_standard(bytes(self.bridge_waiting))
        self.bridge_waiting.clear()

    def _read_tcp(self, conn):
        if not isinstance(conn, BridgeTcp):
            return super()._read_tcp(conn)
        try:
            data = conn.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.close_bridge_tcp()
            return
        self.bridge_feed(lambda: self.bridge.feed_standard(data))

    def close_bridge_tcp(self):
        if self.bridge_tcp is None:
            return
        try:
            self.selector.unregister(self.bridge_tcp.sock)
        except (KeyError, ValueError):
            pass
        self.bridge_tcp.sock.close()
        self.bridge_tcp = None

    def to_standard(self, data):
        if not data:
            return
        if self.bridge_tcp is None:
            self.bridge_waiting += data
            return
        self._tcp_queue(self.bridge_tcp, data)

    def bridge_feed(self, feed):
        before = len(self.bridge.units)
        try:
            to_standard, to_ours = feed()
        except rfb_bridge.BridgeError as e:
            self.note("rfb_bad", self.bridge_session, why=str(e))
            self.close_bridge_tcp()
            return
        for direction, kind, length in self.bridge.units[before:]:
            self.note("rfb", self.bridge_session, dir=direction, kind=kind, len=length)
        self.to_standard(to_standard)
        for chunk in to_ours:
            self.send_chunk(self.bridge_session, chunk)

    def on_session_packet(self, session, ptype, packet):
        fresh = self.fresh_control_payload(session, ptype, packet)
        super().on_session_packet(session, ptype, packet)
        if fresh:
            self.on_payload(session, fresh[1])

    # --- VNC-MP --------------------------------------------------------------------------
    def on_payload(self, session, payload):
        if len(payload) < 2:
            self.note("junk", session, len=len(payload), type=-1)
            return
        (mtype,) = struct.unpack_from("<H", payload)
        if mtype == VNCDATA and 6 < len(payload) <= 6 + MAX_FRAGMENT:
            self.on_fragment(session, *DATA_HEADER.unpack_from(payload)[1:], payload[6:])
        elif mtype in LENGTHS and len(payload) == LENGTHS[mtype]:
            self.on_login(session, mtype, payload)
        else:
            self.note("junk", session, len=len(payload), type=mtype)

    def on_login(self, session, mtype, payload):
        guid = payload[4:20]
        a = self.args
        if mtype == HOSTREQ:
            user, check = struct.unpack_from("<II", payload, 20)
            match = guid == self.guid and user == a.user and check == a.check
            result = a.host_result if match else 1
            self.note("hostreq", session, guid=guid.hex(), user=user, check=check, match=match, result=result)
            for _ in range(a.host_rep_repeat):
                self.send_payload(session, struct.pack("<HHH", HOSTREP, 0, result) + guid + struct.pack("<I", user))
            if match and result == 0:
                self.relay_join("host", session)
            for item in (a.after_login.split(",") if a.after_login else []):
                if item == "bye":
                    self.send_payload(session, struct.pack("<HH", HOSTBYE, 0) + self.guid + struct.pack("<I", user))
                else:
                    self.send_chunk(session, bytes.fromhex(item))
        elif mtype == VIEWREQ:
            local, remote, check = struct.unpack_from("<III", payload, 20)
            match = guid == self.guid and local == a.user and remote == a.remote_user and check == a.check
            result = a.view_result if match else 1
            self.note("viewreq", session, guid=guid.hex(), local=local, remote=remote, check=check, match=match,
                      result=result)
            for _ in range(a.view_rep_repeat):
                self.send_payload(session, struct.pack("<HHH", VIEWREP, 0, result) + guid +
                                  struct.pack("<II", local, remote))
            for item in (a.after_view_login.split(",") if a.after_view_login else []):
                if item == "bye":
                    self.send_payload(session, struct.pack("<HH", VIEWBYE, 0) + self.guid +
                                      struct.pack("<II", local, remote))
                else:
                    self.send_chunk(session, bytes.fromhex(item))
            if match and result == 0:
                self.relay_join("view", session)
        elif mtype == HOSTBYE:
            (user,) = struct.unpack_from("<I", payload, 20)
            self.note("hostbye", session, guid=guid.hex(), user=user)
        else:
            local, remote = struct.unpack_from("<II", payload, 20)
            self.note("viewbye", session, guid=guid.hex(), local=local, remote=remote)

    def on_fragment(self, session, seq, count, index, payload):
        asm = self.assembly.setdefault(session.own_id, Assembly())
        if index == 0 and count >= 1:
            asm.seq, asm.count, asm.next, asm.parts, asm.sizes = seq, count, 1, [payload], [len(payload)]
        elif asm.seq == seq and asm.count == count and asm.next == index:
            asm.parts.append(payload)
            asm.sizes.append(len(payload))
            asm.next += 1
        else:
            why = "no start" if asm.seq != seq else "out of order"
            self.note("bad", session, seq=seq, count=count, index=index, why=why)
            asm.seq = None
            return
        if asm.next == asm.count:
            chunk = b"".join(asm.parts)
            self.note("chunk", session, seq=seq, len=len(chunk), crc=zlib.crc32(chunk), sizes=asm.sizes)
            asm.seq, asm.parts, asm.sizes = None, [], []
            if self.bridge is not None and session is self.bridge_session:
                self.bridge_feed(lambda: self.bridge.feed_ours(chunk))
            elif self.args.relay:
                self.relay(session, chunk)
            elif not self.args.no_echo:
                self.echo(session, chunk)

    # --- the relay between a host and a viewer ----------------------------------------------
    def relay_join(self, role, session):
        if not self.args.relay:
            return
        self.relay_ends[role] = session
        for chunk in self.relay_waiting[role]:
            self.send_chunk(session, chunk)
        self.relay_waiting[role] = []

    def relay(self, session, chunk):
        ends = self.relay_ends
        if session is ends["host"]:
            to = "view"
        elif session is ends["view"]:
            to = "host"
        else:
            return
        if ends[to] is None:
            self.relay_waiting[to].append(chunk)
        else:
            self.send_chunk(ends[to], chunk)
        self.note("relay", session, to=to, len=len(chunk))

    def send_chunk(self, session, chunk):
        """One chunk to `session`, in fragments; returns (chunk number, fragments)."""
        size = max(self.args.frag_size, -(-len(chunk) // MAX_FRAGMENTS))
        pieces = [chunk[i:i + size] for i in range(0, len(chunk), size)]
        seq = self.send_seq.get(session.own_id, 0)
        self.send_seq[session.own_id] = (seq + 1) & 0xFFFF
        for i, piece in enumerate(pieces):
            self.send_payload(session, DATA_HEADER.pack(VNCDATA, seq, len(pieces), i) + piece)
        return seq, len(pieces)

    def echo(self, session, chunk):
        seq, fragments = self.send_chunk(session, chunk)
        self.note("echo", session, seq=seq, len=len(chunk), fragments=fragments)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tcp-options", default="")
    parser.add_argument("--guid", default="00" * 16, help="hex of the 16 GUID bytes the requests must carry")
    parser.add_argument("--user", type=int, default=0)
    parser.add_argument("--remote-user", type=int, default=0)
    parser.add_argument("--check", type=int, default=0)
    parser.add_argument("--host-result", type=int, default=0)
    parser.add_argument("--view-result", type=int, default=0)
    parser.add_argument("--frag-size", type=int, default=1000)
    parser.add_argument("--no-echo", action="store_true")
    parser.add_argument("--host-rep-repeat", type=int, default=1, help="HostRep messages sent for one HostReq")
    parser.add_argument("--after-login", default=None,
                        help="comma-separated items sent after the HostRep: 'bye' (a HostBye) or the hex of a chunk")
    parser.add_argument("--view-rep-repeat", type=int, default=1, help="ViewRep messages sent for one ViewReq")
    parser.add_argument("--after-view-login", default=None,
                        help="comma-separated items sent after the ViewRep: 'bye' (a ViewBye) or the hex of a chunk")
    parser.add_argument("--relay", action="store_true", help="carry RFB between the host and the viewer")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    bridge = parser.add_mutually_exclusive_group()
    bridge.add_argument("--rfb-client", action="store_true",
                        help="bridge our session (an RFB server) to a standard client on TCP")
    bridge.add_argument("--rfb-server", default=None, help="bridge our session (an RFB client) to HOST:PORT")
    parser.add_argument("--rfb-encodings", default=None,
                        type=lambda s: [int(e) for e in s.split(",") if e.strip()],
                        help="comma-separated encodings the standard side is given")
    args = parser.parse_args(argv)
    if not 1 <= args.frag_size <= MAX_FRAGMENT:
        parser.error("--frag-size must be 1 to %d" % MAX_FRAGMENT)
    server = VncMpServer(args.record, args)
    server.add_tcp(args.host, 0, sp.EndpointOptions.parse(args.tcp_options))
    return server.serve(args.ready, args.duration)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
