#!/usr/bin/python3
"""A test whiteboard server on the session peer.

It accepts control sessions (service/servers/session_peer.py does the session layer) and speaks
the whiteboard session protocol inside them, built with struct, zlib and xml.etree only.

Payload: flag byte (0 = the body follows as it is, 1 = the body follows as one zlib stream),
then the body: u16 message id and the fields, all little-endian. A counted string is a u16
count of its bytes including the terminating NUL (0 = absent) and those bytes.
  0x1500 LoginReq       u8 0, u8 0, u32 user id, u32 check code, 16 bytes GUID (28 bytes)
  0x1501 Bye            u16 0
  0x1503 GetDocReq      u16 0
  0x1504 ClearDoc       u16 0
  0x1505 InsertDocNode  u8 flag, u8 flag, counted path, counted second string, counted XML
  0x1506 ModifyDocNode  counted path, counted XML
  0x1507 DelDocNode     counted path
  0x1510 LoginRep       u16 result (0 accepted), u16 0
  0x1513 GetDocRep      u32 total length, u16 piece flag (0 first, 1 later), u16 piece length,
                        the piece's bytes of the document text

The server keeps one XML document ("Doc") per GUID. Paths are segments separated by "/", each
a name with an optional " key=value" ("WBItem ID=7/Doc/Page Id=1/Obj ID=9"); an absent path is
the document itself. Insert appends each element of the XML under the node of the path (an
element with the same name and ID/Id as an existing child replaces it), Modify replaces the
node of the path (or adds it under its parent), Delete removes it, ClearDoc empties the
document. Every node message and ClearDoc of a logged-in client is relayed unchanged to the
other logged-in clients of the same document (and back to the sender with --echo).

usage: whiteboard_server.py --ready FILE --record FILE [--codes N,N] [--refuse-result N]
                            [--piece-size N] [--compress-above N] [--echo] [--options OPTS]

--codes lists the check codes accepted (default: every code); a LoginReq with any other is
answered with --refuse-result (default 1). GetDocRep pieces carry at most --piece-size bytes
of text (default 4096); bodies above --compress-above bytes go compressed (default 256).
OPTS are the endpoint options of session_peer.py.

The ready file gets "wb HOST PORT" and "control HOST PORT" once both sockets are bound. The
record file gets one JSON object per line with "event", "session" and "t":
  open     a session was accepted: "app", "peer_id"
  recv     a message arrived: "id" (-1 when it does not decode), "flag", "body" (hex of the
           body, inflated with zlib when the flag is 1), and for LoginReq "user", "check",
           "guid", "accepted"; for node messages "path", "xml"
  sent     a message went out: "id", "flag", "len" (payload bytes)
  relay    a node message went to another session: "to", "id"

The control port takes one JSON command per line and answers one JSON line:
  {"bye": SESSION}          sends the protocol's Bye on that session
  {"summary": GUID}         the stored document as lines joined by "|" (see summary()),
                            and "xml", its text
  {"sessions": true}        the ids of the logged-in sessions
  {"hold": true|false}      holds relays back (each message is still applied to the document
                            when it arrives), or sends the held ones on in order: as if the
                            clients' messages had crossed on the way
GUID is the hex of the 16 bytes as they arrived.
"""
import argparse
import json
import os
import struct
import sys
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_port as cp  # noqa: E402
import session_peer as sp  # noqa: E402

LOGIN_REQ, BYE, GET_DOC_REQ, CLEAR_DOC = 0x1500, 0x1501, 0x1503, 0x1504
INSERT, MODIFY, DELETE = 0x1505, 0x1506, 0x1507
LOGIN_REP, GET_DOC_REP = 0x1510, 0x1513
NODE_MESSAGES = (INSERT, MODIFY, DELETE)
MAX_BODY = 65536


def unframe(payload):
    """(flag, body) of a payload, or (flag, None) when it does not decode."""
    if len(payload) < 3 or payload[0] not in (0, 1):
        return (payload[0] if payload else -1), None
    if payload[0] == 0:
        return 0, payload[1:]
    try:
        d = zlib.decompressobj()
        body = d.decompress(payload[1:], MAX_BODY + 1)
        if len(body) > MAX_BODY or not d.eof:
            return 1, None
        return 1, body
    except zlib.error:
        return 1, None


def frame(body, compress_above):
    if len(body) > compress_above:
        return b"\x01" + zlib.compress(body)
    return b"\x00" + body


def counted(s):
    if s is None:
        return struct.pack("<H", 0)
    raw = s.encode("utf-8") + b"\x00"
    return struct.pack("<H", len(raw)) + raw


def read_counted(body, pos, count):
    """`count` strings from `pos` on (None for an absent one), or None on an overrun."""
    out = []
    for _ in range(count):
        if pos + 2 > len(body):
            return None
        n = struct.unpack_from("<H", body, pos)[0]
        pos += 2
        if pos + n > len(body):
            return None
        out.append(body[pos:pos + n - 1].decode("utf-8", "replace") if n else None)
        pos += n
    return out


def parse_path(path):
    """[(name, key, value)] of a node path; [] for an absent or empty one."""
    segments = []
    for text in (path or "").split("/") if path else []:
        name, _, rest = text.partition(" ")
        key, _, value = rest.lstrip(" ").partition("=")
        segments.append((name, key, value.lstrip(" ")))
    return segments


def matches(element, segment):
    name, key, value = segment
    if element.tag != name:
        return False
    return not key or element.attrib.get(key) == value


def find(root, segments):
    """(parent, node) of a path; node is None when the last segment is missing."""
    parent, node = None, root
    for seg in segments:
        if node is None:
            return None, None
        parent = node
        node = next((c for c in node if matches(c, seg)), None)
    return parent, node


def identity(element):
    return element.tag, element.attrib.get("ID", element.attrib.get("Id"))


def elements_of(xml):
    """The elements of a text holding one or more of them."""
    try:
        return list(ET.fromstring("<r>" + xml + "</r>"))
    except ET.ParseError:
        return []


def summary(doc):
    """The stored document as lines, one per board with its page count and size, one per
    object and one for the active board: "board ID Count WxH", "obj BOARD PAGE ID Type LS LW
    LC x,y x,y", "sel ID". Boards in ID order, objects in document order."""
    lines = []
    boards = sorted(doc.findall("WBItem"), key=lambda b: int(b.attrib.get("ID", "0")))
    for board in boards:
        bid = board.attrib.get("ID")
        bdoc = board.find("Doc")
        if bdoc is None:
            lines.append("board %s none" % bid)
            continue
        lines.append("board %s %s %sx%s" % (bid, bdoc.attrib.get("Count"), bdoc.attrib.get("Width"),
                                            bdoc.attrib.get("Height")))
        for page in bdoc.findall("Page"):
            for obj in page.findall("Obj"):
                pts = " ".join("%s,%s" % (p.attrib.get("X"), p.attrib.get("Y")) for p in obj.findall("Pt"))
                lines.append("obj %s %s %s %s %s %s %s %s" % (
                    bid, page.attrib.get("Id"), obj.attrib.get("ID"), obj.attrib.get("Type"),
                    obj.attrib.get("LS"), obj.attrib.get("LW"), obj.attrib.get("LC"), pts))
    sel = doc.find("WBSel")
    if sel is not None:
        lines.append("sel %s" % sel.attrib.get("Sel"))
    return lines


class Client:
    def __init__(self):
        self.logged_in = False
        self.guid = None


class WhiteboardServer(cp.ControlPort, sp.SessionPeer):
    def __init__(self, args):
        super().__init__(None)
        self.args = args
        self.codes = set(int(c, 0) for c in args.codes.split(",")) if args.codes else None
        self.journal = open(args.record, "a", encoding="utf-8")
        self.clients = {}  # session own id -> Client
        self.docs = {}  # guid hex -> Doc element
        self.control = None
        self.wb = None
        self.held = None  # relays waiting for {"hold": false}, while held

    # --- set-up ------------------------------------------------------------------------------
    def write_ready(self, path):
        sp.write_ready_file(path, ["%s %s %d" % (name, ep.host, ep.port)
                                   for name, ep in (("wb", self.wb), ("control", self.control))])

    def note(self, event, session, **fields):
        line = {"event": event, "session": session.own_id if session else 0,
                "t": round(time.monotonic() - self.started, 4)}
        line.update(fields)
        self.journal.write(json.dumps(line) + "\n")
        self.journal.flush()

    # --- session events ----------------------------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = super().open_session(ep, own_id, req, conn, remote)
        self.clients[own_id] = Client()
        self.note("open", session, app=req["app"], peer_id=req["src"])
        return session

    def on_session_packet(self, session, ptype, packet):
        fresh = self.fresh_control_payload(session, ptype, packet)
        super().on_session_packet(session, ptype, packet)
        if fresh:
            self.on_payload(session, fresh[1])

    def send_body(self, session, body):
        payload = frame(body, self.args.compress_above)
        ok = self.send_payload(session, payload)
        self.note("sent", session, id=struct.unpack_from("<H", body)[0], flag=payload[0], len=len(payload), ok=bool(ok))
        return ok

    # --- whiteboard messages ------------------------------------------------------------------
    def on_payload(self, session, payload):
        flag, body = unframe(payload)
        client = self.clients.setdefault(session.own_id, Client())
        if body is None or len(body) < 2:
            self.note("recv", session, id=-1, flag=flag, body=payload.hex())
            return
        msg_id = struct.unpack_from("<H", body)[0]
        fields = {"id": msg_id, "flag": flag, "body": body.hex()}
        if msg_id == LOGIN_REQ and len(body) == 28:
            user, check = struct.unpack_from("<II", body, 4)
            guid = body[12:28].hex()
            accepted = self.codes is None or check in self.codes
            self.note("recv", session, user=user, check=check, guid=guid, accepted=accepted, **fields)
            client.logged_in = accepted
            client.guid = guid if accepted else None
            if accepted:
                self.docs.setdefault(guid, ET.Element("Doc"))
            result = 0 if accepted else self.args.refuse_result
            self.send_body(session, struct.pack("<HHH", LOGIN_REP, result, 0))
            return
        strings = None
        if msg_id == INSERT and len(body) >= 4:
            strings = read_counted(body, 4, 3)
            if strings:
                fields.update(path=strings[0], xml=strings[2])
        elif msg_id == MODIFY:
            strings = read_counted(body, 2, 2)
            if strings:
                fields.update(path=strings[0], xml=strings[1])
        elif msg_id == DELETE:
            strings = read_counted(body, 2, 1)
            if strings:
                fields.update(path=strings[0])
        self.note("recv", session, **fields)
        if not client.logged_in:
            return
        doc = self.docs[client.guid]
        if msg_id == BYE:
            client.logged_in = False
        elif msg_id == GET_DOC_REQ:
            self.send_document(session, doc)
        elif msg_id == CLEAR_DOC:
            doc.clear()
            self.relay(session, client, body)
        elif msg_id in NODE_MESSAGES and strings is not None:
            self.apply(doc, msg_id, strings)
            self.relay(session, client, body)

    def apply(self, doc, msg_id, strings):
        segments = parse_path(strings[0])
        if msg_id == INSERT:
            _, node = find(doc, segments)
            if node is None or strings[2] is None:
                return
            for element in elements_of(strings[2]):
                same = next((c for c in node if identity(c) == identity(element)), None)
                if same is not None:
                    node[list(node).index(same)] = element
                else:
                    node.append(element)
        elif msg_id == MODIFY:
            if not segments or strings[1] is None:
                return
            elements = elements_of(strings[1])
            parent, node = find(doc, segments)
            if not elements or parent is None:
                return
            if node is None:
                parent.append(elements[0])
            else:
                parent[list(parent).index(node)] = elements[0]
        elif msg_id == DELETE:
            parent, node = find(doc, segments)
            if node is not None and parent is not None:
                parent.remove(node)

    def send_document(self, session, doc):
        text = ET.tostring(doc, encoding="unicode").encode("utf-8")
        step = max(1, self.args.piece_size)
        for n, start in enumerate(range(0, len(text), step)):
            piece = text[start:start + step]
            body = struct.pack("<HIHH", GET_DOC_REP, len(text), 0 if n == 0 else 1, len(piece)) + piece
            self.send_body(session, body)

    def relay(self, sender, client, body):
        if self.held is not None:
            self.held.append((sender, client, body))
            return
        for sid, other in self.clients.items():
            if not other.logged_in or other.guid != client.guid:
                continue
            if sid == sender.own_id and not self.args.echo:
                continue
            target = self.sessions.get(sid)
            if target is None or target.closed:
                continue
            self.send_body(target, body)
            self.note("relay", sender, to=sid, id=struct.unpack_from("<H", body)[0])

    # --- control port (service/servers/control_port.py) --------------------------------------
    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            return {"ok": False, "error": "not json"}
        if "bye" in cmd:
            session = self.sessions.get(int(cmd["bye"]))
            if session is None:
                return {"ok": False, "error": "no session"}
            return {"ok": bool(self.send_body(session, struct.pack("<HH", BYE, 0)))}
        if "summary" in cmd:
            doc = self.docs.get(cmd["summary"])
            if doc is None:
                return {"ok": False, "error": "no document"}
            return {"ok": True, "summary": "|".join(summary(doc)), "xml": ET.tostring(doc, encoding="unicode")}
        if "hold" in cmd:
            if cmd["hold"]:
                self.held = self.held if self.held is not None else []
                return {"ok": True}
            held, self.held = self.held or [], None
            for sender, client, body in held:
                self.relay(sender, client, body)
            return {"ok": True, "released": len(held)}
        if "sessions" in cmd:
            return {"ok": True, "sessions": sorted(s for s, c in self.clients.items() if c.logged_in)}
        return {"ok": False, "error": "unknown command"}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--options", default="")
    parser.add_argument("--codes", default="")
    parser.add_argument("--refuse-result", type=int, default=1)
    parser.add_argument("--piece-size", type=int, default=4096)
    parser.add_argument("--compress-above", type=int, default=256)
    parser.add_argument("--echo", action="store_true")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    args = parser.parse_args(argv)
    server = WhiteboardServer(args)
    server.wb = server.add_tcp(args.host, 0, sp.EndpointOptions.parse(args.options))
    return server.serve(args.ready, args.duration, control_host=args.host)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
