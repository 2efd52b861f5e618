#!/usr/bin/python3
"""A test AV server: the media-control commands and media channels on the session peer.

service/servers/session_peer.py does the session layer (accepting side, TCP and UDP); this server
speaks the AV server's two message families in the payloads, built and read with xml.etree
and struct only.

Control sessions (session type 0) carry one XML "cmd" element per payload, without a flag
byte: the client sends 8701 login, 8703 receive request, 8706 send-enable reply and 8707 pause
request; the server answers 8702 login reply, 8704 receive reply, 8708 pause reply, and sends
8705 send enable and 8709 bye. Fields are child elements with the value in "val"; integers
are signed 32-bit decimal text.

Media sessions (session type 1) carry media-channel messages; byte 0 is the kind, channel
ids and check codes are big-endian:
  1 send-channel login    (10): 01 00 channel(4) check(4)   -> 17 result 0 0 0 0 (6)
  2 receive-channel login (10): 02 00 channel(4) check(4)   -> 18 result 0 0 0 0 (6)
  4 channel bye (2): 04 00
  5 AV data: 05 unit, unit = head(2, LE: bits 0-3 type 1, 4-7 frames, 8-11 K-1, 12-15 R-1)
             seq(2, LE) frames; relayed unchanged from a stream's sender to its receivers
  6 QoS data: 06 message; a state is 02 plr pld fplr bovr bplr bpld bfplr bc(2) kbps(2)
             seq(2), all LE; a window size is 13 07 00 width(2) height(2)

Each enabled local stream (user, media type, media id) gets a send channel; each receive
request gets a receive channel bound to the stream it names. A channel login with the right
check code is answered with result 0, a wrong one with result 1.

usage: av_server.py --ready FILE --record FILE [--login-result N] [--mixer N]
                    [--enable USER:TYPE:ID,...] [--recv-login normal|silent|short]
                    [--drop RATE] [--seed N] [--relay-window]
                    [--tcp-options OPTS] [--udp-options OPTS]

  --enable        streams to enable with 8705 right after the user's login reply
  --recv-login    silent: never answer a receive-channel login; short: answer the first one
                  of each channel with 5 bytes only, the next ones properly
  --drop          share of AV data units not relayed, decided per unit by a generator
                  seeded with --seed (default 1)
  --relay-window  pass the receivers' window sizes on to the stream's sender, as the AV server
                  does: each window-size message from a receiver sends the sender the window
                  of the widest receiver of that stream (off: window sizes are only recorded)

The ready file gets "tcp HOST PORT", "udp HOST PORT" and "control HOST PORT" once every socket
is bound (written under another name and renamed). OPTS are the endpoint options of
session_peer.py.

The record file gets one JSON object per line, with "event", "session" and "t":
  open     a session was accepted: "app", "session_type", "proto", "peer_id" (the client's
           session id), "remote" (a UDP session's client address, "" over TCP)
  cmd      a command arrived: "id", "fields" (name -> text), "xml"
  sent     a command went out: "id", "xml"
  login    a channel login arrived: "kind", "channel", "check", "ok", "answer" (hex or "")
  bye      a channel bye arrived
  unit     an AV data unit from a sender: "seq", "frames", "k", "r", "repairs" (frames whose
           FEC index, bits 11-15 of their 2-byte LE header, is K or more), "len", "crc",
           "dropped", "relayed" (receivers it went to)
  qos      a QoS message arrived: "role" (sender or receiver), "hex"; with --relay-window a
           receiver's window size also has "relayed" (senders it went to)
  short    a message of a kind this server does not take: "kind", "len"

The control port takes one JSON command per line and answers one JSON line:
  {"enable": [USER, TYPE, ID], "send": 1|0}       8705 to the user's control session
  {"qos": [USER, TYPE, ID], "hex": HEX}            kind 6 to the sender of that stream
  {"bye": USER}                                   8709 to the user's control session
  {"drop": RATE}                                  a new drop share from now on
"""
import argparse
import json
import os
import random
import struct
import sys
import time
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_peer as sp  # noqa: E402
from control_port import ControlPort  # noqa: E402  (command(line) answers each control line)

LOGIN_REQ, LOGIN_REP, RECV_REQ, RECV_REP = 8701, 8702, 8703, 8704
SEND_ENABLE, SEND_ENABLE_REP, PAUSE_REQ, PAUSE_REP, BYE = 8705, 8706, 8707, 8708, 8709
SEND_LOGIN, RECV_LOGIN, CHANNEL_BYE, AV_DATA, QOS_DATA = 1, 2, 4, 5, 6
SEND_LOGIN_REP, RECV_LOGIN_REP = 17, 18
# A QoS window size: type 3 sub-type 1, u16 total length 7, u16 width, u16 height (LE).
WINDOW_SIZE, WINDOW_SIZE_LEN = 0x13, 7
# The longest media-channel message: the kind and 1429 bytes.
MAX_CHANNEL_MSG = 1430
# A control payload longer than this is no command of this protocol.
MAX_COMMAND = 65535


def signed(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def command(cmd_id, fields):
    """The XML text of a command: fields is a list of (name, value)."""
    root = ET.Element("cmd", {"id": str(cmd_id)})
    for name, value in fields:
        ET.SubElement(root, name, {"val": str(value)})
    return ET.tostring(root, encoding="unicode")


def read_command(payload):
    """(id, {name: text}, text) of a control payload, or None."""
    if len(payload) > MAX_COMMAND:
        return None
    try:
        text = payload.decode("utf-8")
        root = ET.fromstring(text)
    except (UnicodeDecodeError, ET.ParseError):
        return None
    if root.tag != "cmd" or "id" not in root.attrib:
        return None
    fields = {child.tag: child.attrib.get("val", "") for child in root}
    try:
        return int(root.attrib["id"]), fields, text
    except ValueError:
        return None


def as_u32(fields, name):
    try:
        return int(fields.get(name, "0")) & 0xFFFFFFFF
    except ValueError:
        return 0


class AVServer(ControlPort, sp.SessionPeer):
    def __init__(self, record_path, args):
        super().__init__(None)
        self.journal = open(record_path, "a", encoding="utf-8") if record_path else None
        self.args = args
        self.random = random.Random(args.seed)
        self.drop = args.drop
        self.control = None
        self.users = {}  # user id -> control session
        self.guid = {}  # user id -> meeting GUID text of its login
        self.send_channels = {}  # (user, type, id) -> (channel, check)
        self.recv_channels = {}  # channel -> {"stream": (src, type, id), "check": c, "answers": n}
        self.roles = {}  # media session own id -> ("sender", stream) | ("receiver", stream)
        self.windows = {}  # receiving media session own id -> (width, height) it reported
        self.next_channel = 0x1001

    # --- set-up --------------------------------------------------------------------------
    def write_ready(self, path):
        sp.write_ready_file(path, ["%s %s %d" % (ep.proto, ep.host, ep.port) for ep in self.endpoints]
                            + ["control %s %d" % (self.control.host, self.control.port)])

    def note(self, event, session, **fields):
        if not self.journal:
            return
        line = {"event": event, "session": session.own_id if session else 0,
                "t": round(time.monotonic() - self.started, 4)}
        text = fields.pop("xml", None)
        line.update(fields)
        if text is not None:
            line["xml"] = text  # last, so no other key is read out of it
        self.journal.write(json.dumps(line) + "\n")
        self.journal.flush()

    # --- session layer -------------------------------------------------------------------
    def open_session(self, ep, own_id, req, conn=None, remote=None):
        session = super().open_session(ep, own_id, req, conn, remote)
        self.note("open", session, app=req["app"], session_type=req["session_type"], proto=ep.proto,
                  peer_id=req["src"], remote="%s:%d" % remote[:2] if remote else "")
        return session

    def on_session_packet(self, session, ptype, packet):
        if session.control:
            fresh = self.fresh_control_payload(session, ptype, packet)
            super().on_session_packet(session, ptype, packet)
            if fresh:
                self.on_command(session, fresh[1])
            return
        super().on_session_packet(session, ptype, packet)
        if ptype == sp.DATA and not session.closed and len(packet) > 5:
            body = packet[5:]
            self.on_channel_msg(session, sp.scramble(body, session.ep.options.key) if session.security == 1
                                else body)

    # --- control commands ----------------------------------------------------------------
    def send_command(self, session, cmd_id, fields):
        text = command(cmd_id, fields)
        ok = self.send_payload(session, text.encode("utf-8"))
        self.note("sent", session, id=cmd_id, ok=bool(ok), xml=text)
        return ok

    def on_command(self, session, payload):
        parsed = read_command(payload)
        if parsed is None:
            self.note("short", session, kind=-1, len=len(payload))
            return
        cmd_id, fields, text = parsed
        self.note("cmd", session, id=cmd_id, fields=fields, xml=text)
        user = as_u32(fields, "FrontUserID")
        if cmd_id == LOGIN_REQ:
            self.users[user] = session
            self.guid[user] = fields.get("Guid", "")
            result = self.args.login_result
            self.send_command(session, LOGIN_REP, [("Result", result), ("Guid", self.guid[user]),
                                                   ("FrontUserID", signed(user)), ("MixerUserID", self.args.mixer)])
            if result == 0:
                for stream in self.args.enable:
                    if stream[0] == user:
                        self.enable(stream, 1)
        elif cmd_id == RECV_REQ and fields.get("Recv") == "1":
            stream = (as_u32(fields, "SrcUserID"), as_u32(fields, "MediaType"), as_u32(fields, "MediaID"))
            channel = self.new_channel()
            self.recv_channels[channel] = {"stream": stream, "check": self.check_of(channel), "answers": 0}
            self.send_command(session, RECV_REP, [
                ("Guid", fields.get("Guid", "")), ("FrontUserID", signed(user)), ("MediaID", stream[2]),
                ("MediaType", stream[1]), ("SrcUserID", signed(stream[0])), ("Recv", 1),
                ("ChannelID", signed(channel)), ("ChannelCheckCode", signed(self.check_of(channel)))])
        elif cmd_id == PAUSE_REQ:
            self.send_command(session, PAUSE_REP, [
                ("Guid", fields.get("Guid", "")), ("SrcUserID", fields.get("SrcUserID", "0")),
                ("MediaID", fields.get("MediaID", "0")), ("MediaType", fields.get("MediaType", "0")),
                ("Pause", fields.get("Pause", "0")), ("Result", 0)])

    def new_channel(self):
        channel = self.next_channel
        self.next_channel += 1
        return channel

    @staticmethod
    def check_of(channel):
        return (0xC0DE0000 | channel) & 0xFFFFFFFF

    def enable(self, stream, send):
        session = self.users.get(stream[0])
        if session is None or session.closed:
            return None
        if send:
            channel = self.new_channel()
            self.send_channels[stream] = (channel, self.check_of(channel))
        else:
            channel = self.send_channels.pop(stream, (0, 0))[0]
        self.send_command(session, SEND_ENABLE, [
            ("Guid", self.guid.get(stream[0], "")), ("FrontUserID", signed(stream[0])), ("MediaID", stream[2]),
            ("MediaType", stream[1]), ("Send", 1 if send else 0), ("ChannelID", signed(channel)),
            ("ChannelCheckCode", signed(self.check_of(channel)) if send else 0)])
        return channel

    # --- media channels ------------------------------------------------------------------
    def on_channel_msg(self, session, msg):
        if not msg or len(msg) > MAX_CHANNEL_MSG:
            self.note("short", session, kind=msg[0] if msg else -1, len=len(msg))
            return
        kind = msg[0]
        if kind in (SEND_LOGIN, RECV_LOGIN) and len(msg) == 10:
            channel, check = struct.unpack_from(">II", msg, 2)
            self.on_channel_login(session, kind, channel, check)
        elif kind == CHANNEL_BYE and len(msg) == 2:
            self.note("bye", session)
            self.roles.pop(session.own_id, None)
            self.windows.pop(session.own_id, None)
        elif kind == AV_DATA and len(msg) > 5:
            self.on_unit(session, msg)
        elif kind == QOS_DATA and len(msg) > 1:
            role, stream = self.roles.get(session.own_id, ("none", None))
            fields = {}
            if self.args.relay_window and role == "receiver" and len(msg) == 1 + WINDOW_SIZE_LEN \
                    and msg[1] == WINDOW_SIZE:
                fields["relayed"] = self.relay_window(session, stream, msg[1:])
            self.note("qos", session, role=role, hex=msg[1:].hex(), **fields)
        else:
            self.note("short", session, kind=kind, len=len(msg))

    def relay_window(self, session, stream, window):
        """Sends the senders of `stream` the window of its widest receiver; how many got it."""
        length, width, height = struct.unpack_from("<HHH", window, 1)
        if length != WINDOW_SIZE_LEN:
            return 0
        self.windows[session.own_id] = (width, height)
        sizes = [self.windows[sid] for sid, (kind, s) in self.roles.items()
                 if kind == "receiver" and s == stream and sid in self.windows]
        widest = max(sizes)
        msg = bytes([QOS_DATA, WINDOW_SIZE]) + struct.pack("<HHH", WINDOW_SIZE_LEN, *widest)
        sent = 0
        for sid, (kind, s) in list(self.roles.items()):
            target = self.sessions.get(sid)
            if kind == "sender" and s == stream and target is not None and not target.closed:
                sent += 1 if self.send_payload(target, msg) else 0
        return sent

    def on_channel_login(self, session, kind, channel, check):
        answer = None
        ok = False
        if kind == SEND_LOGIN:
            stream = next((s for s, c in self.send_channels.items() if c[0] == channel), None)
            ok = stream is not None and self.send_channels[stream][1] == check
            if ok:
                self.roles[session.own_id] = ("sender", stream)
            answer = bytes([SEND_LOGIN_REP, 0 if ok else 1, 0, 0, 0, 0])
        else:
            entry = self.recv_channels.get(channel)
            ok = entry is not None and entry["check"] == check
            if ok:
                self.roles[session.own_id] = ("receiver", entry["stream"])
            answer = bytes([RECV_LOGIN_REP, 0 if ok else 1, 0, 0, 0, 0])
            mode = self.args.recv_login
            if entry is not None:
                entry["answers"] += 1
                if mode == "silent":
                    answer = None
                elif mode == "short" and entry["answers"] == 1:
                    answer = answer[:5]
        if answer is not None:
            self.send_payload(session, answer)
        self.note("login", session, kind=kind, channel=channel, check=check, ok=ok,
                  answer=answer.hex() if answer is not None else "")

    def on_unit(self, session, msg):
        role = self.roles.get(session.own_id)
        unit = msg[1:]
        head, seq = struct.unpack_from("<HH", unit)
        dropped = self.drop > 0 and self.random.random() < self.drop
        relayed = 0
        if role and role[0] == "sender" and not dropped:
            for sid, (kind, stream) in list(self.roles.items()):
                target = self.sessions.get(sid)
                if kind == "receiver" and stream == role[1] and target is not None and not target.closed:
                    self.send_payload(target, msg)
                    relayed += 1
        frames, k = (head >> 4) & 15, ((head >> 8) & 15) + 1
        repairs = 0
        if frames:
            size = (len(unit) - 4) // frames
            for i in range(frames):
                if size >= 2 and (struct.unpack_from("<H", unit, 4 + i * size)[0] >> 11) >= k:
                    repairs += 1
        self.note("unit", session, seq=seq, frames=frames, k=k, r=((head >> 12) & 15) + 1, repairs=repairs,
                  len=len(unit), crc=zlib.crc32(unit), dropped=dropped, relayed=relayed)

    # --- control port --------------------------------------------------------------------
    def command(self, line):
        try:
            cmd = json.loads(line)
        except ValueError:
            return {"ok": False, "error": "not json"}
        if "enable" in cmd:
            channel = self.enable(tuple(int(v) for v in cmd["enable"]), int(cmd.get("send", 1)))
            return {"ok": channel is not None, "channel": channel}
        if "qos" in cmd:
            stream = tuple(int(v) for v in cmd["qos"])
            senders = [self.sessions[sid] for sid, (kind, s) in self.roles.items()
                       if kind == "sender" and s == stream and sid in self.sessions]
            msg = bytes([QOS_DATA]) + bytes.fromhex(cmd["hex"])
            return {"ok": any([self.send_payload(s, msg) for s in senders])}
        if "bye" in cmd:
            session = self.users.get(int(cmd["bye"]))
            if session is None:
                return {"ok": False, "error": "no session"}
            return {"ok": bool(self.send_command(session, BYE, [("Guid", self.guid.get(int(cmd["bye"]), ""))]))}
        if "drop" in cmd:
            self.drop = float(cmd["drop"])
            return {"ok": True}
        return {"ok": False, "error": "unknown command"}


def parse_streams(text):
    streams = []
    for item in filter(None, (text or "").split(",")):
        user, media_type, media_id = (int(v, 0) for v in item.split(":"))
        streams.append((user & 0xFFFFFFFF, media_type, media_id))
    return streams


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--tcp-options", default="")
    parser.add_argument("--udp-options", default="")
    parser.add_argument("--login-result", type=int, default=0)
    parser.add_argument("--mixer", type=int, default=0)
    parser.add_argument("--enable", type=parse_streams, default=[])
    parser.add_argument("--recv-login", choices=("normal", "silent", "short"), default="normal")
    parser.add_argument("--drop", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--relay-window", action="store_true")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--duration", type=float, default=None, help="seconds to run (default: until killed)")
    args = parser.parse_args(argv)
    server = AVServer(args.record, args)
    server.add_tcp(args.host, 0, sp.EndpointOptions.parse(args.tcp_options))
    server.add_udp(args.host, 0, sp.EndpointOptions.parse(args.udp_options))
    return server.serve(args.ready, args.duration, control_host=args.host)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
