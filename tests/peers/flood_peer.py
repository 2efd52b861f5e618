#!/usr/bin/python3
"""A session server that floods one control session with data as fast as TCP lets it, for tests.

An implementation of its own of the session packets, built with struct and socket only. It
accepts one TCP connection, answers the SessionReq with an accepting SessionAck, then sends
COUNT numbered SessionData packets back to back (from the client's first SessionData on, so the
client can set up its socket first) and reads the client's SessionDataAcks, until every packet
is acknowledged, the client goes, or the time limit passes.

Packet header (big-endian): size(2) = whole packet | destination session id(2) |
type(high 4 bits) version(low 4 bits, 2). Bodies used here:
  SessionReq  (1): offered count(high 4) session type(low 4) | dst app(2) | requester id(2) |
                   offered security types(count)
  SessionAck  (2): security(high 4) result(low 4, 0 accepted) | own id(2) | last sequence
                   number received(2)
  SessionData (0): sequence number(2) | payload; type-1 security XORs every whole 4-byte
                   group of the payload with the key, most significant byte first
  SessionDataAck (5): 1 | highest sequence number received in order(2)
The payload of packet k is k as 4 bytes big-endian, then SIZE - 4 bytes of (k + i) & 0xFF.

usage: flood_peer.py --ready FILE --result FILE --count N [--size BYTES] [--security 0|1]
                     [--key N] [--sndbuf BYTES] [--limit SECONDS]

--sndbuf sets the connection's system send buffer (0: the system's choice), so that a client
that stops reading stops the peer soon.

The ready file gets "tcp HOST PORT" once the socket listens. The result file gets one JSON
object when the run ends: app (the SessionReq's destination application id), sent, acked (one
past the highest number acknowledged), blocked (how often the socket refused more bytes),
blocked_ms (time spent waiting for it to take more), max_unacked (packets sent and not yet
acknowledged, at most), wrapped (acknowledged numbers that went backwards other than by
wrapping), seconds.
"""
import argparse
import json
import os
import select
import socket
import struct
import sys
import time

VERSION = 2
DATA, REQ, ACK, BYE, REREQ, DATAACK, ACTIVE = range(7)
HEADER = struct.Struct(">HHB")
OWN_SESSION_ID = 4096
CHUNK_PACKETS = 512  # packets built per refill of the send buffer


def header(size, dst, ptype):
    return HEADER.pack(size, dst, (ptype << 4) | VERSION)


def payload(k, size):
    body = bytearray(struct.pack(">I", k & 0xFFFFFFFF))
    body.extend((k + i) & 0xFF for i in range(size - 4))
    return body


def scramble(body, key):
    k = struct.pack(">I", key & 0xFFFFFFFF)
    for i in range(0, len(body) - len(body) % 4):
        body[i] ^= k[i % 4]
    return body


def read_packets(buf):
    """Cuts whole packets off the front of `buf`; (packets, rest)."""
    out = []
    while len(buf) >= 5:
        size = struct.unpack_from(">H", buf)[0]
        if size < 5:
            raise ValueError("bad packet size %d" % size)
        if len(buf) < size:
            break
        out.append(bytes(buf[:size]))
        buf = buf[size:]
    return out, buf


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ready", required=True)
    parser.add_argument("--result", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--size", type=int, default=16)
    parser.add_argument("--security", type=int, default=0)
    parser.add_argument("--key", type=lambda v: int(v, 0), default=0x6B767331)
    parser.add_argument("--sndbuf", type=int, default=0)
    parser.add_argument("--limit", type=float, default=60.0)
    args = parser.parse_args(argv)
    if args.size < 4:
        parser.error("--size must be at least 4")

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    host, port = listener.getsockname()
    tmp = args.ready + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("tcp %s %d\n" % (host, port))
    os.rename(tmp, args.ready)

    start = time.monotonic()
    end = start + args.limit
    result = {"app": -1, "sent": 0, "acked": 0, "blocked": 0, "blocked_ms": 0.0, "max_unacked": 0,
              "wrapped": 0, "seconds": 0.0}
    listener.settimeout(args.limit)
    try:
        conn, _ = listener.accept()
    except OSError:
        conn = None
    if conn is not None:
        if args.sndbuf > 0:
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, args.sndbuf)
        run(conn, args, end, result)
    result["seconds"] = round(time.monotonic() - start, 3)
    tmp = args.result + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(json.dumps(result) + "\n")
    os.rename(tmp, args.result)
    if conn is not None:
        # The client closes its side; wait a moment for that so it sees no reset.
        conn.settimeout(max(0.0, min(5.0, end - time.monotonic())))
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass
        conn.close()
    return 0


def run(conn, args, end, result):
    conn.setblocking(False)
    inbuf = b""
    peer_id = None
    flooding = False
    out = b""
    next_k = 0
    acked = 0  # one past the highest number acknowledged (mod 65536 tracked as a count)
    blocked_since = None
    while time.monotonic() < end:
        if flooding and not out and next_k < args.count:
            chunk = []
            for _ in range(min(CHUNK_PACKETS, args.count - next_k)):
                body = payload(next_k, args.size)
                if args.security == 1:
                    body = scramble(body, args.key)
                chunk.append(header(7 + len(body), peer_id, DATA) + struct.pack(">H", next_k & 0xFFFF) + bytes(body))
                next_k += 1
            out = b"".join(chunk)
        if flooding and next_k >= args.count and not out and acked >= args.count:
            break
        want_write = bool(out)
        r, w, _ = select.select([conn], [conn] if want_write else [], [], 0.2)
        if w:
            try:
                n = conn.send(out)
            except BlockingIOError:
                n = 0
            except OSError:
                return
            if n < len(out):
                if blocked_since is None:
                    blocked_since = time.monotonic()
                    result["blocked"] += 1
            elif blocked_since is not None:
                result["blocked_ms"] += (time.monotonic() - blocked_since) * 1000.0
                blocked_since = None
            out = out[n:]
            if next_k:
                sent = next_k - count_packets(out, args.size)
                result["sent"] = sent
                result["max_unacked"] = max(result["max_unacked"], sent - acked)
        elif want_write and blocked_since is None:
            blocked_since = time.monotonic()
            result["blocked"] += 1
        if r:
            try:
                data = conn.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                return
            if not data:
                return
            inbuf += data
            packets, inbuf = read_packets(inbuf)
            for p in packets:
                ptype = p[4] >> 4
                if ptype == REQ and peer_id is None and len(p) >= 10:
                    result["app"], peer_id = struct.unpack_from(">HH", p, 6)
                    out = header(10, peer_id, ACK) + struct.pack(">BHH", (args.security & 15) << 4, OWN_SESSION_ID, 0)
                elif ptype == DATA and peer_id is not None:
                    flooding = True
                elif ptype == DATAACK and len(p) == 8:
                    seq = struct.unpack_from(">H", p, 6)[0]
                    # The acknowledged count is the highest number plus one, unwrapped near acked.
                    base = acked - (acked % 65536)
                    candidate = base + seq + 1
                    if candidate < acked - 32768:
                        candidate += 65536
                    if candidate < acked:
                        result["wrapped"] += 1
                    else:
                        acked = candidate
                    result["acked"] = acked
                elif ptype == BYE:
                    return
    if blocked_since is not None:
        result["blocked_ms"] += (time.monotonic() - blocked_since) * 1000.0


def count_packets(out, size):
    """Packets still in the unsent bytes (each is 7 + size bytes)."""
    return (len(out) + 6 + size) // (7 + size)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
