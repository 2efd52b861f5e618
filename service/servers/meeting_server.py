#!/usr/bin/python3
"""A test meeting service: a front server and a room server on the session peer.

Both servers accept control sessions (service/servers/session_peer.py does the session layer) and
speak the conference framing inside them: one payload is a flag byte (0 = the XML text
follows as it is, 1 = the text follows as one zlib stream) and the UTF-8 text of one "cmd"
element. Built with struct, zlib and xml.etree only.

usage: meeting_server.py --ready FILE --record FILE [--script FILE] [--happy]
                         [--front-options OPTS] [--room-options OPTS]

The ready file gets "front HOST PORT", "room HOST PORT" and "control HOST PORT" once every
socket is bound (written under another name and renamed). OPTS are the endpoint options of
session_peer.py (mode=refuse refuses every session of that server).

The record file gets one JSON object per line, always with "event", "server", "session" and
"t" (seconds since start):
  open        a session was accepted: "app", "session_type", "peer_id"
  recv        a payload arrived: "seq", "id" (-1 when it does not decode), "hex" (the whole
              payload), "xml" (the decoded text)
  sent        a payload went out: "id", "hex", "xml"
  relay       a 6700 rewritten for one receiver: "to" (user id), "delivered" (a session of that
              user got it), "hex", "xml"
  bye         a SessionBye came from the client ("by": "client") or went to it ("by": "server")
  disconnect  a TCP connection of a session ended (the session may be resumed)
  resume      a SessionRereq resumed the session ("accepted")

The script (JSON) holds "rules": each {"server": "front"|"room", "on": ID, "times": N (default:
every time), "do": [STEP, ...]} answers a received message of that id. The first rule of the
server and id with uses left is taken; without one, --happy gives the built-in answers of a
successful join, and anything else is only recorded. A STEP is one of
  {"send": XML, "delay_ms": N, "compress": true|false}   a payload on this session (compressed
                                                         by default when the text is over 256
                                                         bytes, as the client does)
  {"bye": true, "delay_ms": N}                           SessionBye on this session
  {"drop": true, "delay_ms": N}                          close its TCP connection only
Delays count from the received message. In XML texts, "{room_addr}" becomes the room server's
address item ("TCP:HOST:PORT") and "{session}" the session id.

Every 6700 that the room server receives and no rule answers is relayed: the message goes to
each session whose entered user (the UserID of its last 6501) is a receiver; a "DstUserList"
becomes one message per listed user carrying "DstUserID" in its place.

The control port takes one JSON command per line and answers one JSON line:
  {"send": XML, "server": "room", "session": ID (default: the newest open one), "compress": B}
  {"bye": "room"|"front", "session": ID}   {"drop": "room"|"front", "session": ID, "forget": B}
"forget" drops the connection and forgets the session, as a server started anew would: a
SessionRereq for it is then refused.
"""
import argparse
import json
import os
import sys
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_port as cp  # noqa: E402
import session_peer as sp  # noqa: E402

FRONT_APP, ROOM_APP = 20, 11
# Texts longer than this go compressed, as the client sends them.
PLAIN_LIMIT = 256
PEER_DATA = 6700
# The longest text one message may carry.
MAX_TEXT = 65535


def frame(text, compress=None):
    """The payload of one conference message."""
    body = text.encode("utf-8")
    if compress is None:
        compress = len(body) > PLAIN_LIMIT
    if compress:
        return b"\x01" + zlib.compress(body)
    return b"\x00" + body


def unframe(payload):
    """(text, id) of a payload; id -1 when it is not a well-formed "cmd"."""
    if len(payload) < 2 or payload[0] not in (0, 1):
        return "", -1
    try:
        raw = payload[1:] if payload[0] == 0 else zlib.decompressobj().decompress(payload[1:], MAX_TEXT + 1)
        if len(raw) > MAX_TEXT:
            return "", -1
        text = raw.decode("utf-8")
        root = ET.fromstring(text)
    except (zlib.error, UnicodeDecodeError, ET.ParseError):
        return "", -1
    if root.tag != "cmd" or "id" not in root.attrib:
        return text, -1
    try:
        return text, int(root.attrib["id"])
    except ValueError:
        return text, -1


def happy_rules():
    """The answers of a successful join by room number: user 1002 on node n1, room 4001 as
    room user 77 with token tok, one room server (this one)."""
    def reply(server, on, xml):
        return {"server": server, "on": on, "do": [{"send": xml}]}
    return [
        reply("front", 30000, '<cmd id="30001"><Result val="0" /><LocalNodeID val="n1" />'
                              '<LocalUserID val="1002" /></cmd>'),
        reply("front", 30012, '<cmd id="30013"><Result val="0" /><RoomId val="4001" /></cmd>'),
        reply("front", 30004, '<cmd id="30005"><Result val="0" /><RoomNodeID val="top" />'
                              '<RoomID val="4001" /><UserRight val="3" /><RoomVerifyMode val="1" />'
                              '<RoomUserID val="77" /><RoomSrvNodeID val="srv" /><Token val="tok" />'
                              '<Server><SrvAddr val="{room_addr}" /><SrvName val="R1" /></Server></cmd>'),
        reply("front", 30008, '<cmd id="30009"><Result val="0" /></cmd>'),
        reply("front", 30010, '<cmd id="30011"><Result val="0" /></cmd>'),
        reply("room", 6501, '<cmd id="6601" ver="1.2"><Result val="0" /><RoomInfo><Name val="Weekly" />'
                            '<Mode val="1" /><Lock val="0" /></RoomInfo>'
                            '<UserInfo><Right val="3" /><DisplayName val="Ann" /></UserInfo></cmd>'),
    ]


class MeetingServer(cp.ControlPort, sp.SessionPeer):
    def __init__(self, record_path, rules, happy):
        super().__init__(None)
        self.journal = open(record_path, "a", encoding="utf-8") if record_path else None
        self.rules = [dict(r, left=r.get("times", -1)) for r in rules]
        self.defaults = happy_rules() if happy else []
        self.role = {}  # endpoint -> "front" | "room"
        self.users = {}  # session own id -> entered user id
        self.control = None

    # --- set-up --------------------------------------------------------------------------
    def add_server(self, role, host, port, options):
        ep = self.add_tcp(host, port, options)
        self.role[ep] = role
        return ep

    def endpoint_of(self, role):
        for ep, r in self.role.items():
            if r == role:
                return ep
        return None

    def write_ready(self, path):
        eps = [(role, self.endpoint_of(role)) for role in ("front", "room")] + [("control", self.control)]
        sp.write_ready_file(path, ["%s %s %d" % (name, ep.host, ep.port) for name, ep in eps])

    # --- journal -------------------------------------------------------------------------
    def note(self, event, session, **fields):
        if not self.journal:
            return
        line = {"event": event, "server": self.role.get(session.ep, "?") if session else "?",
                "session": session.own_id if session else 0, "t": round(time.monotonic() - self.started, 4)}
        text = fields.pop("xml", None)
        line.update(fields)
        if text is not None:
            line["xml"] = text  # last, so no other key is read out of it
        self.journal.write(json.dumps(line) + "\n")
        self.journal.flush()

    # --- session events ------------------------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = super().open_session(ep, own_id, req, conn, remote)
        self.note("open", session, app=req["app"], session_type=req["session_type"], peer_id=req["src"])
        return session

    def on_bye(self, session):
        super().on_bye(session)
        if session:
            self.note("bye", session, by="client")

    def _close(self, conn):
        session = conn.session if conn.session and conn.session.conn is conn else None
        super()._close(conn)
        if session and not session.closed:
            self.note("disconnect", session)

    def _resume_tcp(self, conn, session, rereq):
        result = super()._resume_tcp(conn, session, rereq)
        if session is not None:
            self.note("resume", session, accepted=session.conn is conn)
        return result

    def on_session_packet(self, session, ptype, packet):
        fresh = self.fresh_control_payload(session, ptype, packet)
        super().on_session_packet(session, ptype, packet)
        if fresh:
            self.on_payload(session, *fresh)

    # --- conference messages -------------------------------------------------------------
    def on_payload(self, session, seq, payload):
        text, msg_id = unframe(payload)
        self.note("recv", session, seq=seq, id=msg_id, hex=payload.hex(), xml=text)
        role = self.role.get(session.ep)
        if role == "room" and msg_id == 6501:
            self.users[session.own_id] = self.field(text, "UserID")
        rule = self.take_rule(role, msg_id)
        if rule is not None:
            self.run_steps(session, rule["do"])
        elif role == "room" and msg_id == PEER_DATA:
            self.relay(session, text)

    def take_rule(self, role, msg_id):
        for rule in self.rules:
            if rule["server"] == role and rule["on"] == msg_id and rule["left"] != 0:
                rule["left"] -= 1
                return rule
        for rule in self.defaults:
            if rule["server"] == role and rule["on"] == msg_id:
                return rule
        return None

    def run_steps(self, session, steps):
        for step in steps:
            delay = int(step.get("delay_ms", 0))
            action = lambda s=step: self.run_step(session, s)  # noqa: E731
            if delay > 0:
                self.call_later(delay, action)
            else:
                action()

    def run_step(self, session, step):
        if "send" in step:
            self.send_text(session, step["send"], step.get("compress"))
        elif step.get("bye"):
            self.send_bye(session)
        elif step.get("drop"):
            self.drop(session)

    def expand(self, session, text):
        room = self.endpoint_of("room")
        return text.replace("{room_addr}", "TCP:%s:%d" % (room.host, room.port)).replace(
            "{session}", str(session.own_id))

    def send_text(self, session, text, compress=None):
        text = self.expand(session, text)
        payload = frame(text, compress)
        sent = self.send_payload(session, payload)
        self.note("sent", session, id=unframe(payload)[1], ok=bool(sent), hex=payload.hex(), xml=text)
        return sent

    def send_bye(self, session):
        if session.closed:
            return False
        ok = self.session_send(session, sp.header(5, session.peer_id, sp.BYE))
        session.closed = True
        self.note("bye", session, by="server")
        return ok

    def drop(self, session):
        if session.conn is None:
            return False
        self._close(session.conn)
        return True

    @staticmethod
    def field(text, name):
        try:
            el = ET.fromstring(text).find(name)
            return int(el.attrib["val"]) & 0xFFFFFFFF if el is not None else None
        except (ET.ParseError, KeyError, ValueError):
            return None

    def relay(self, sender, text):
        try:
            root = ET.fromstring(text)
        except ET.ParseError:
            return
        dst_list = root.find("DstUserList")
        if dst_list is not None:
            receivers = [int(u.attrib.get("val", "0")) & 0xFFFFFFFF for u in dst_list.findall("UserID")]
        else:
            one = self.field(text, "DstUserID")
            receivers = [one] if one is not None else []
        for user in receivers:
            if dst_list is not None:
                out = ET.Element(root.tag, root.attrib)
                for child in root:
                    if child is dst_list:
                        ET.SubElement(out, "DstUserID", {"val": str(user if user < 0x80000000 else user - 2**32)})
                    else:
                        out.append(child)
                xml = ET.tostring(out, encoding="unicode")
            else:
                xml = text
            targets = [s for sid, s in self.sessions.items()
                       if self.users.get(sid) == user and not s.closed and self.role.get(s.ep) == "room"]
            payload = frame(xml)
            for target in targets:
                self.send_payload(target, payload)
            self.note("relay", sender, to=user, delivered=bool(targets), hex=payload.hex(), xml=xml)

    # --- control port (service/servers/control_port.py) ----------------------------------
    def find_session(self, role, sid=None):
        if sid is not None:
            s = self.sessions.get(int(sid))
            return s if s is not None and self.role.get(s.ep) == role else None
        open_ones = [s for s in self.sessions.values() if self.role.get(s.ep) == role and not s.closed]
        return max(open_ones, key=lambda s: s.own_id, default=None) if open_ones else None

    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            return {"ok": False, "error": "not json"}
        if "send" in cmd:
            session = self.find_session(cmd.get("server", "room"), cmd.get("session"))
            if session is None:
                return {"ok": False, "error": "no session"}
            return {"ok": bool(self.send_text(session, cmd["send"], cmd.get("compress"))),
                    "session": session.own_id}
        for verb, fn in (("bye", self.send_bye), ("drop", self.drop)):
            if verb in cmd:
                session = self.find_session(cmd[verb], cmd.get("session"))
                if session is None:
                    return {"ok": False, "error": "no session"}
                done = bool(fn(session))
                if verb == "drop" and cmd.get("forget"):
                    self.sessions.pop(session.own_id, None)
                return {"ok": done, "session": session.own_id}
        return {"ok": False, "error": "unknown command"}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--front-options", default="")
    parser.add_argument("--room-options", default="")
    parser.add_argument("--script", help="JSON file with the rules")
    parser.add_argument("--happy", action="store_true", help="built-in answers of a successful join")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    args = parser.parse_args(argv)
    rules = []
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            rules = json.load(f).get("rules", [])
    server = MeetingServer(args.record, rules, args.happy)
    server.add_server("front", args.host, 0, sp.EndpointOptions.parse(args.front_options))
    server.add_server("room", args.host, 0, sp.EndpointOptions.parse(args.room_options))
    return server.serve(args.ready, args.duration, control_host=args.host)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
