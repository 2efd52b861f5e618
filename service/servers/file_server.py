#!/usr/bin/python3
"""A test file server: the file-transfer protocol inside control sessions of the session peer.

service/servers/session_peer.py does the session layer (accepting side); this server speaks the
file-transfer messages in the payloads, built and read with struct and zlib only. Every
integer is little-endian, a GUID is its 16-byte memory form, and a text is UTF-8 with its zero
byte, preceded by a 16-bit length that counts the zero (0: no text).
  0x1400 SendLoginReq (36+n)  0(2) user(4) check(4) guid(16) total(4) count(2) n(2) main name
  0x1401 RecvLoginReq (28)    0(2) user(4) check(4) guid(16)
  0x1402 Bye (4)              0(2)
  0x1404 SendReq (12+n)       index(2) size(4) compressed(1) main(1) n(2) name
  0x1405 RecvReq (4)          index(2)
  0x1410 SendLoginRep (6+n)   result(2) n(2) url
  0x1411 RecvLoginRep (12+n)  result(2) total(4) count(2) n(2) url
  0x1414 SendRep (14)         result(2) index(2) file id(4) key(4)
  0x1415 RecvRep (22+n)       result(2) index(2) file id(4) key(4) size(4) compressed(1) main(1)
                              n(2) name
  0x1420 SendStart (12)       keep(1) 0(1) file id(4) key(4)     (data session)
  0x1421 RecvStart (12)       keep(1) 0(1) file id(4) key(4)
  0x1422 FileSeek (10)        file id(4) offset(4)
  0x1423 SendOK (6)           file id(4)
  0x1424 RecvOK (6)           file id(4)
  0x1425 FileData (14+n)      file id(4) offset(4) n(4) bytes

Uploads are stored as STORE/<guid hex>/<name> (names with empty, "." or ".." parts, or a
leading "/", are refused with result 4100). A stored upload can be downloaded again in the
same run. With "resume" a SendStart is answered with a FileSeek from the length of a file
already in the store, so a partial copy is completed. Downloads serve the files of the script
and the uploads; a sub-file marked "gzip" travels as a gzip stream made with zlib (wbits 31).
Data is sent in FileData chunks of --chunk bytes while the connection's queue is short, then
SendOK.

The script (--script FILE, JSON) may hold:
  "user", "check"            the login values required (others are answered "refuse_result")
  "refuse_result"            default 4101
  "send_login_result", "recv_login_result", "send_rep_result"   results to answer (default 0)
  "url"                      the URL of login replies (default "http://files.test/<guid>")
  "resume"                   true: see above
  "bye_after_login"          true: Bye on the control session right after the login reply
  "close_after_login"        true: the control session is closed after the login reply
  "close_data_after"         N: the first data session that has taken N bytes of an upload
                             is closed (once)
  "hold_send_start"          true: a SendStart is journalled but never answered, so an upload
                             stays at its start until the client ends it
  "files": {"<guid hex>": {"subfiles": [{"name": TEXT | "name_hex": HEX, "source": PATH,
            "gzip": BOOL, "main": BOOL, "not_ready": N, "result": N}]}}
                             files to serve; "not_ready" answers the first N RecvReq with
                             8199; "result" answers every RecvReq with that result

usage: file_server.py --ready FILE --journal FILE --store DIR [--script FILE] [--chunk N]
                      [--host H] [--tcp-options OPTS] [--no-digest]
       file_server.py --raw-sink --ready FILE --store DIR
       file_server.py --raw-source FILE --ready FILE

The ready file gets "tcp HOST PORT" once the socket is bound (written under another name and
renamed). OPTS are the endpoint options of session_peer.py. The journal gets one JSON object
per line with "event", "session" and "t": open, sendlogin, recvlogin, sendreq, recvreq,
sendstart and recvstart (with "active", the data channels running), seek (a FileSeek the
client sent), seek_sent, stored ("index", "name", "size", "sha256", "path"), sendok, recvok,
bye, closed (the server closed a session), ended (the client ended a session), bad ("why").
With --no-digest a stored upload is not read back for its "sha256" (left empty), as the raw
sink does not: the benchmark compares the two.

The raw modes are the baselines of the benchmark, on one plain TCP connection at a time:
--raw-sink writes everything it receives to STORE/raw.bin and, at the end of the stream,
answers the byte count as 8 bytes (little-endian) and closes; --raw-source sends the file in
49152-byte writes and closes.
"""
import argparse
import hashlib
import json
import os
import socket
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_peer as sp  # noqa: E402

SENDLOGINREQ, RECVLOGINREQ, BYE, SENDREQ, RECVREQ = 0x1400, 0x1401, 0x1402, 0x1404, 0x1405
SENDLOGINREP, RECVLOGINREP, SENDREP, RECVREP = 0x1410, 0x1411, 0x1414, 0x1415
SENDSTART, RECVSTART, FILESEEK, SENDOK, RECVOK, FILEDATA = 0x1420, 0x1421, 0x1422, 0x1423, 0x1424, 0x1425
NOT_READY = 8199
REFUSED_NAME = 4100
UNKNOWN_FILE = 4099
RAW_WRITE = 49152
# A session's connection is given more data while it holds less than this unsent.
QUEUE_LIMIT = 1 << 20
# Bytes taken from a connection per read: many packets at once.
READ_BYTES = 4 << 20


def text(data):
    """A counted text: its length (zero included) and bytes."""
    if data is None:
        return struct.pack("<H", 0)
    return struct.pack("<H", len(data) + 1) + data + b"\0"


def safe_store_name(name):
    parts = name.split("/")
    return bool(name) and all(p not in ("", ".", "..") for p in parts)


class Channel:
    """One sub-file's data channel as the server sees it."""

    def __init__(self, kind, file_id, key, guid, index, name, size, compressed):
        self.kind = kind  # "up" or "down"
        self.file_id = file_id
        self.key = key
        self.guid = guid
        self.index = index
        self.name = name
        self.size = size
        self.compressed = compressed
        self.session = None  # the PeerSession it runs on
        self.pos = 0
        self.file = None
        self.path = None
        self.received = 0
        self.streaming = False
        self.sent_ok = False
        self.done = False
        self.data = None  # bytes of a packed download
        self.source = None  # path of a plain download


class FileServer(sp.SessionPeer):
    def __init__(self, args, script):
        super().__init__(None)
        self.args = args
        self.script = script
        self.journal = open(args.journal, "a", encoding="utf-8") if args.journal else None
        self.store = args.store
        self.uploads = {}  # guid hex -> {"total", "count", "subfiles": {index: {...}}}
        self.channels = {}  # file id -> Channel
        self.bound = {}  # session own id -> Channel running on it
        self.next_file_id = 1000
        self.not_ready = {}  # (guid, index) -> RecvReq still answered 8199
        self.closed_data_once = False
        self.pumping = False

    def note(self, event, session, **fields):
        if not self.journal:
            return
        line = {"event": event, "session": session.own_id if session else -1,
                "t": round(time.monotonic() - self.started, 4)}
        line.update(fields)
        self.journal.write(json.dumps(line) + "\n")
        self.journal.flush()

    def active(self):
        return sum(1 for c in self.bound.values() if not c.done)

    # --- session layer -------------------------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = super().open_session(ep, own_id, req, conn, remote)
        if conn is not None:
            # Replies go out at once, not 40 ms late behind the client's delayed acknowledgement.
            conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.note("open", session, app=req["app"])
        return session

    def on_session_packet(self, session, ptype, packet):
        fresh = self.fresh_control_payload(session, ptype, packet)
        super().on_session_packet(session, ptype, packet)
        if fresh:
            self.on_payload(session, fresh[1])

    def on_bye(self, session):
        super().on_bye(session)
        if session is not None:
            self.note("ended", session)
            self.unbind(session)

    def send(self, session, payload):
        self.send_payload(session, payload)

    def close_session(self, session):
        self.note("closed", session)
        self.session_send(session, sp.header(5, session.peer_id, sp.BYE))
        session.closed = True
        self.unbind(session)
        conn = session.conn
        if conn is not None:
            self.call_later(50, lambda: self._close(conn))

    def unbind(self, session):
        ch = self.bound.pop(session.own_id, None)
        if ch is not None and ch.file is not None:
            ch.file.close()
            ch.file = None

    def _read_tcp(self, conn):
        """The session peer's reading with a short way for the data of plain control
        sessions: packets are cut from one large read into a buffer the connection keeps
        (no new buffer per read, no copy of their payloads; only a packet cut by the read's
        end moves to the front), and each session is acknowledged once per read, up to the
        last packet it got. Payloads are valid only during their handler."""
        if getattr(conn, "rbuf", None) is None:
            # A packet is below 64 KiB, so a kept partial one always leaves room for a read.
            conn.rbuf = bytearray(READ_BYTES)
            conn.rview = memoryview(conn.rbuf)
            conn.rbuf[:len(conn.pending)] = conn.pending
            conn.rlen = len(conn.pending)
            conn.pending = b""
        buf, view = conn.rbuf, conn.rview
        try:
            n = conn.sock.recv_into(view[conn.rlen:])
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            n = 0
        if not n:
            self._close(conn)
            return
        at, end = 0, conn.rlen + n
        to_ack = []
        while end - at >= sp.HEADER_SIZE:
            size, _, b4 = sp.HEADER.unpack_from(buf, at)
            if size < sp.HEADER_SIZE or b4 & 0x0F != sp.VERSION:
                self._close(conn)
                return
            if end - at < size:
                break
            ptype, session = b4 >> 4, conn.session
            if (ptype == sp.DATA and session is not None and session.control and session.security == 0 and
                    not session.closed and size >= 7):
                (seq,) = struct.unpack_from(">H", buf, at + 5)
                session.last_seq = seq
                session.unacked += 1
                if session not in to_ack:
                    to_ack.append(session)
                if session.taken_seq != seq:  # a packet sent again after a reconnection
                    session.taken_seq = seq
                    self.on_payload(session, view[at + 7:at + size])
            elif not self.on_tcp_packet(conn, ptype, bytes(view[at:at + size])):
                self._close(conn)
                return
            at += size
        conn.rlen = end - at
        if conn.rlen:
            buf[:conn.rlen] = bytes(view[at:end])
        for session in to_ack:
            if session.unacked >= session.ep.options.ack_every and session.hold_over and session.ep.options.ack == "auto":
                self._send_ack(session)

    def _flush(self, conn):
        super()._flush(conn)
        if not self.pumping and conn.session is not None and len(conn.out) < QUEUE_LIMIT:
            ch = self.bound.get(conn.session.own_id)
            if ch is not None and ch.streaming:
                self.pump(ch)

    # --- messages ------------------------------------------------------------------------
    def on_payload(self, session, p):
        if len(p) < 2:
            self.note("bad", session, why="short payload")
            return
        (mid,) = struct.unpack_from("<H", p)
        if mid != FILEDATA:
            p = bytes(p)
        handlers = {
            SENDLOGINREQ: (36, self.on_send_login), RECVLOGINREQ: (28, self.on_recv_login), BYE: (4, self.on_file_bye),
            SENDREQ: (12, self.on_send_req), RECVREQ: (4, self.on_recv_req), SENDSTART: (12, self.on_start),
            RECVSTART: (12, self.on_start), FILESEEK: (10, self.on_seek), SENDOK: (6, self.on_send_ok),
            RECVOK: (6, self.on_recv_ok), FILEDATA: (14, self.on_data),
        }
        entry = handlers.get(mid)
        if entry is None or len(p) < entry[0]:
            self.note("bad", session, why="message %#x of %d bytes" % (mid, len(p)))
            return
        entry[1](session, mid, p)

    def expected_login(self, user, check):
        s = self.script
        return ("user" not in s or s["user"] == user) and ("check" not in s or s["check"] == check)

    def url_for(self, guid):
        return self.script.get("url", "http://files.test/" + guid).encode()

    def after_login(self, session):
        if self.script.get("bye_after_login"):
            self.send(session, struct.pack("<HH", BYE, 0))
        if self.script.get("close_after_login"):
            self.close_session(session)

    def on_send_login(self, session, mid, p):
        user, check = struct.unpack_from("<II", p, 4)
        guid = p[12:28].hex()
        total, count, n = struct.unpack_from("<IHH", p, 28)
        main = p[36:36 + n - 1].decode("utf-8", "replace") if n else None
        if len(p) != 36 + n:
            self.note("bad", session, why="SendLoginReq length")
            return
        result = self.script.get("send_login_result", 0)
        if not self.expected_login(user, check):
            result = self.script.get("refuse_result", 4101)
        self.note("sendlogin", session, user=user, check=check, guid=guid, total=total, count=count, main=main,
                  result=result)
        if result == 0:
            self.uploads.setdefault(guid, {"total": total, "count": count, "subfiles": {}})
            self.uploads[guid].update(total=total, count=count)
        session.guid = guid
        self.send(session, struct.pack("<HH", SENDLOGINREP, result) + text(self.url_for(guid)))
        self.after_login(session)

    def served_file(self, guid):
        """The subfiles of a file the server can send: the script's, or a stored upload's."""
        files = self.script.get("files", {})
        if guid in files:
            return files[guid]["subfiles"]
        up = self.uploads.get(guid)
        if up is None:
            return None
        subs = []
        for index in range(up["count"]):
            s = up["subfiles"].get(index)
            if s is None:
                # Never sent (an empty sub-file): served as empty.
                subs.append({"name": "missing%d" % index, "empty": True})
            else:
                subs.append({"name": s["name"], "source": s["path"], "stored_compressed": s["compressed"],
                             "main": s["main"]})
        return subs

    def on_recv_login(self, session, mid, p):
        user, check = struct.unpack_from("<II", p, 4)
        guid = p[12:28].hex()
        subs = self.served_file(guid)
        result = self.script.get("recv_login_result", 0)
        if not self.expected_login(user, check):
            result = self.script.get("refuse_result", 4101)
        elif subs is None and result == 0:
            result = UNKNOWN_FILE
        total = 0
        for s in subs or []:
            total += len(self.download_bytes(s)) if s.get("gzip") else self.source_size(s)
        count = len(subs or [])
        self.note("recvlogin", session, user=user, check=check, guid=guid, count=count, total=total, result=result)
        session.guid = guid
        self.send(session, struct.pack("<HHIH", RECVLOGINREP, result, total, count) + text(self.url_for(guid)))
        self.after_login(session)

    def on_file_bye(self, session, mid, p):
        self.note("bye", session)

    def new_channel(self, kind, guid, index, name, size, compressed):
        file_id = self.next_file_id
        self.next_file_id += 1
        key = (file_id * 7919 + 0x5EED) & 0xFFFFFFFF
        ch = Channel(kind, file_id, key, guid, index, name, size, compressed)
        self.channels[file_id] = ch
        return ch

    def on_send_req(self, session, mid, p):
        index, size, compressed, main, n = struct.unpack_from("<HIBBH", p, 2)
        if len(p) != 12 + n or n == 0:
            self.note("bad", session, why="SendReq length")
            return
        name = p[12:12 + n - 1].decode("utf-8", "replace")
        guid = getattr(session, "guid", None)
        result = self.script.get("send_rep_result", 0)
        if not safe_store_name(name):
            result = REFUSED_NAME
        file_id = key = 0
        if result == 0:
            ch = self.new_channel("up", guid, index, name, size, compressed)
            ch.main = main
            file_id, key = ch.file_id, ch.key
        self.note("sendreq", session, index=index, size=size, compressed=compressed, main=main, name=name,
                  result=result, file_id=file_id)
        self.send(session, struct.pack("<HHHII", SENDREP, result, index, file_id, key))

    def source_size(self, s):
        if s.get("empty"):
            return 0
        return os.path.getsize(s["source"])

    def download_bytes(self, s):
        """A packed sub-file's bytes, made once."""
        if "_packed" not in s:
            with open(s["source"], "rb") as f:
                c = zlib.compressobj(6, zlib.DEFLATED, 31)
                s["_packed"] = c.compress(f.read()) + c.flush()
        return s["_packed"]

    def on_recv_req(self, session, mid, p):
        (index,) = struct.unpack_from("<H", p, 2)
        guid = getattr(session, "guid", None)
        subs = self.served_file(guid) or []
        if index >= len(subs):
            self.note("recvreq", session, index=index, result=1)
            self.send(session, struct.pack("<HHHIIIBBH", RECVREP, 1, index, 0, 0, 0, 0, 0, 1) + b"\0")
            return
        s = subs[index]
        name = bytes.fromhex(s["name_hex"]) if "name_hex" in s else s["name"].encode()
        left = self.not_ready.setdefault((guid, index), s.get("not_ready", 0))
        if left > 0:
            self.not_ready[(guid, index)] = left - 1
            self.note("recvreq", session, index=index, result=NOT_READY)
            self.send(session, struct.pack("<HHHIIIBBH", RECVREP, NOT_READY, index, 0, 0, 0, 0, 0, len(name) + 1) +
                      name + b"\0")
            return
        result = s.get("result", 0)
        packed = bool(s.get("gzip")) or bool(s.get("stored_compressed"))
        size = len(self.download_bytes(s)) if s.get("gzip") else self.source_size(s)
        file_id = key = 0
        if result == 0:
            ch = self.new_channel("down", guid, index, name, size, packed)
            if s.get("gzip"):
                ch.data = self.download_bytes(s)
            elif not s.get("empty"):
                ch.source = s["source"]
            file_id, key = ch.file_id, ch.key
        self.note("recvreq", session, index=index, result=result, file_id=file_id, size=size)
        self.send(session, struct.pack("<HHHIIIBBH", RECVREP, result, index, file_id, key, size, int(packed),
                                       int(bool(s.get("main"))), len(name) + 1) + name + b"\0")

    def on_start(self, session, mid, p):
        keep, _, file_id, key = struct.unpack_from("<BBII", p, 2)
        ch = self.channels.get(file_id)
        want = "up" if mid == SENDSTART else "down"
        if ch is None or ch.key != key or ch.kind != want or ch.done:
            self.note("bad", session, why="start for unknown channel %d" % file_id)
            return
        self.unbind(session)  # a kept session carries the next channel
        ch.session = session
        ch.streaming = False
        ch.sent_ok = False
        self.bound[session.own_id] = ch
        event = "sendstart" if mid == SENDSTART else "recvstart"
        self.note(event, session, file_id=file_id, keep=keep, index=ch.index, active=self.active())
        if mid == SENDSTART and self.script.get("hold_send_start"):
            return
        if mid == SENDSTART:
            folder = os.path.join(self.store, ch.guid or "none")
            ch.path = os.path.join(folder, ch.name)
            os.makedirs(os.path.dirname(ch.path), exist_ok=True)
            offset = 0
            if self.script.get("resume") and os.path.exists(ch.path):
                offset = min(os.path.getsize(ch.path), ch.size)
                ch.file = open(ch.path, "r+b")
                ch.file.truncate(offset)
                ch.file.seek(offset)
            else:
                ch.file = open(ch.path, "wb")
            ch.pos = offset
            self.note("seek_sent", session, file_id=file_id, offset=offset)
            self.send(session, struct.pack("<HII", FILESEEK, file_id, offset))

    def channel_of(self, session, file_id):
        ch = self.bound.get(session.own_id)
        if ch is None or ch.file_id != file_id:
            self.note("bad", session, why="data for channel %d not on this session" % file_id)
            return None
        return ch

    def on_seek(self, session, mid, p):
        file_id, offset = struct.unpack_from("<II", p, 2)
        ch = self.channel_of(session, file_id)
        if ch is None or ch.kind != "down":
            return
        self.note("seek", session, file_id=file_id, offset=offset)
        ch.pos = offset
        ch.streaming = True
        ch.sent_ok = False
        self.pump(ch)

    def pump(self, ch):
        """Sends FileData of a download while the connection's queue is short, then SendOK."""
        session = ch.session
        conn = session.conn if session else None
        if conn is None or session.closed:
            return
        self.pumping = True
        try:
            while ch.pos < ch.size and len(conn.out) < QUEUE_LIMIT:
                n = min(self.args.chunk, ch.size - ch.pos)
                if ch.data is not None:
                    piece = ch.data[ch.pos:ch.pos + n]
                else:
                    if ch.file is None:
                        ch.file = open(ch.source, "rb")
                    ch.file.seek(ch.pos)
                    piece = ch.file.read(n)
                self.send(session, struct.pack("<HIII", FILEDATA, ch.file_id, ch.pos, len(piece)) + piece)
                ch.pos += len(piece)
            if ch.pos >= ch.size and not ch.sent_ok:
                ch.sent_ok = True
                ch.streaming = False
                self.send(session, struct.pack("<HI", SENDOK, ch.file_id))
        finally:
            self.pumping = False

    def on_recv_ok(self, session, mid, p):
        (file_id,) = struct.unpack_from("<I", p, 2)
        ch = self.channel_of(session, file_id)
        if ch is None:
            return
        ch.done = True
        if ch.file is not None:
            ch.file.close()
            ch.file = None
        self.note("recvok", session, file_id=file_id, index=ch.index, active=self.active())

    def on_data(self, session, mid, p):
        file_id, offset, n = struct.unpack_from("<III", p, 2)
        if len(p) != 14 + n:
            self.note("bad", session, why="FileData length")
            return
        ch = self.channel_of(session, file_id)
        if ch is None or ch.kind != "up" or ch.file is None:
            return
        if offset != ch.pos or ch.pos + n > ch.size:
            self.note("bad", session, why="FileData at %d, expected %d" % (offset, ch.pos))
            return
        ch.file.write(memoryview(p)[14:])
        ch.pos += n
        ch.received += n
        limit = self.script.get("close_data_after")
        if limit is not None and not self.closed_data_once and ch.received >= limit:
            self.closed_data_once = True
            self.close_session(session)

    def on_send_ok(self, session, mid, p):
        (file_id,) = struct.unpack_from("<I", p, 2)
        ch = self.channel_of(session, file_id)
        if ch is None or ch.kind != "up":
            return
        self.note("sendok", session, file_id=file_id, pos=ch.pos, size=ch.size)
        if ch.pos != ch.size:
            self.note("seek_sent", session, file_id=file_id, offset=ch.pos)
            self.send(session, struct.pack("<HII", FILESEEK, file_id, ch.pos))
            return
        ch.file.close()
        ch.file = None
        ch.done = True
        digest = ""
        if not self.args.no_digest:
            h = hashlib.sha256()
            with open(ch.path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            digest = h.hexdigest()
        up = self.uploads.setdefault(ch.guid, {"total": 0, "count": 0, "subfiles": {}})
        up["subfiles"][ch.index] = {"name": ch.name, "path": ch.path, "compressed": ch.compressed,
                                    "main": getattr(ch, "main", 0)}
        self.note("stored", session, index=ch.index, name=ch.name, size=ch.size, sha256=digest,
                  path=ch.path, compressed=ch.compressed)
        self.send(session, struct.pack("<HI", RECVOK, file_id))


def write_ready(path, host, port):
    sp.write_ready_file(path, ["tcp %s %d" % (host, port)])


def raw_listener(host):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, 0))
    sock.listen(4)
    return sock


def raw_sink(args):
    sock = raw_listener(args.host)
    write_ready(args.ready, args.host, sock.getsockname()[1])
    os.makedirs(args.store, exist_ok=True)
    buf = bytearray(1 << 20)
    view = memoryview(buf)
    while True:
        conn, _ = sock.accept()
        total = 0
        with open(os.path.join(args.store, "raw.bin"), "wb") as f:
            while True:
                n = conn.recv_into(buf)
                if n == 0:
                    break
                f.write(view[:n])
                total += n
        conn.sendall(struct.pack("<Q", total))
        conn.close()


def raw_source(args):
    sock = raw_listener(args.host)
    write_ready(args.ready, args.host, sock.getsockname()[1])
    while True:
        conn, _ = sock.accept()
        with open(args.raw_source, "rb") as f:
            for block in iter(lambda: f.read(RAW_WRITE), b""):
                conn.sendall(block)
        conn.close()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tcp-options", default="")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--journal", default=None)
    parser.add_argument("--store", default=None)
    parser.add_argument("--script", default=None)
    parser.add_argument("--chunk", type=int, default=49152)
    parser.add_argument("--no-digest", action="store_true")
    parser.add_argument("--raw-sink", action="store_true")
    parser.add_argument("--raw-source", default=None)
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    args = parser.parse_args(argv)
    if not 1 <= args.chunk <= 65000:
        parser.error("--chunk must be 1 to 65000")
    try:
        if args.raw_sink:
            raw_sink(args)
            return 0
        if args.raw_source:
            raw_source(args)
            return 0
    except KeyboardInterrupt:
        return 0
    if not args.store:
        parser.error("--store is required")
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    server = FileServer(args, script)
    server.add_tcp(args.host, 0, sp.EndpointOptions.parse(args.tcp_options))
    return server.serve(args.ready, args.duration)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
