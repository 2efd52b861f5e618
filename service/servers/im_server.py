#!/usr/bin/python3
"""A contact and messaging server for the client's tests, on 127.0.0.1, scripted by the test.

  im_server.py --pb-dir DIR [--port N] [--accounts FILE]

DIR holds Im/Base_pb2.py and Im/User_pb2.py, which protoc generates at build time from the
schema files. Packets are a 38-byte little-endian header (struct "<hhiiqqiih": version,
command, packet id, body length, from-user, to-user, session, server, status) and a body.

With --accounts the server keeps accounts, contacts, presence and calls and answers every
request it has no rule for from them (service/servers/im_accounts.py says how); without it, such a
request gets the answer's required fields at their zero values.

The data port is N (default 0: one the system chooses); the control port is chosen by the system. The first line on stdout is
  {"event": "ready", "data_port": P, "control_port": Q}
and every later line is one event, flushed at once:
  {"event": "connected", "conn": n}            a client connected (n counts from 1)
  {"event": "disconnected", "conn": n}
  {"event": "request", "conn", "command", "packet_id", "length", "to_user", "from_user",
   "t" (monotonic seconds), "check": "ok" or what was wrong, "answer_body": hex of the body
   of the answer it is given (empty when none), and last "body": the request's message
   decoded (protobuf's JSON form with the schema's field names; absent when it has none or
   does not parse)}
  {"event": "sent", "tag": T}                  a "send" of the control channel is written
  {"event": "relayed", "from_user", "to_user"} a chat message was pushed on to its addressee

A chat message (1024) request event also carries "chat": the decoded IMMsgData (proto field
names; 64-bit numbers as strings), whose "content" is given decoded as "invite" (a
MeetingInviteReq, msgtype 256) or "answer" (a MeetingInviteRsp, msgtype 257) as well.

"check" judges the header (version 1, session, server and status 0), the body (it must parse
as the message of its command, with every required field; commands without a body must have
none) and, when the test set an expectation for the command, the body against it: the
expected message, built from the given fields, must equal the decoded one, field presence
included.

The control channel takes one JSON object per line and answers one line, {"ok": true} or
{"ok": false, "error": ...}, once the order is in place (a send goes on in the background):
  {"op": "rule", "command": C, "action": A, ...}   how every later request C is answered:
      "reply" (default): "status" (0), "body" (fields of the answer's message, default: its
          required fields at their zero values) or "body_hex", "type" (message name),
          "answer_command" (default C + 1), "packet_id" (default the request's), "length" (a header
          length other than the body's), "delay_ms", "chunks", "chunk_delay_ms";
      "none": no answer; "close": close the connection;
      "truncate": the header of the reply and only its first "keep" body bytes;
      "hold": keep "count" requests, then answer them in reverse order, the i-th held one
          with "bodies"[i].
  {"op": "expect", "command": C, "fields": {...} or null}   the next request C must carry
      exactly these fields (null: no body)
  {"op": "send", "packets": [...], "chunks": [...], "chunk_delay_ms": d, "tag": T}   writes
      the packets (each as a reply rule above, with "command" and "packet_id" (0) given) as one
      byte string, cut into the given chunk sizes (the rest as one last chunk); with "user": U,
      to the connection whose requests carry the from-user U instead of the current one. A
      packet with "content_type" (MeetingInviteReq or MeetingInviteRsp) and "content" (its
      fields) gets that message serialized into the "content" of its IMMsgData body.
  {"op": "relay", "on": true or false}   while on, every chat message (1024) whose toid has a
      connection (by the from-user of its requests) is pushed to it as 1026 with the same body
  {"op": "close"}                  closes the current connection
  {"op": "reset"}                  forgets rules, expectations and held requests; the relay is off
"""
import argparse
import asyncio
import json
import socket
import struct
import sys
import time

HEADER = struct.Struct("<hhiiqqiih")

# Request command -> body message; None: no body. Written from the protocol's command table.
REQUEST_TYPES = {
    2: None, 256: "UserLoginReq", 258: "UserLogoutReq", 262: "UserQueryIdReq", 264: None,
    266: "UserModInfoReq", 268: "UserSetStateReq", 270: "UserGetStateReq",
    512: "FriendImportReq", 514: None, 516: "FriendModRelationReq", 518: "FriendGetInfoReq",
    520: "FriendModInfoReq", 522: "FriendGetListReq", 768: "GroupCreateReq",
    770: "GroupDeleteReq", 772: "GroupModUserReq", 774: "GroupModInfoReq",
    776: "GroupGetInfoReq", 778: "GroupGetMemberReq", 780: "GroupGetListReq",
    1024: "IMMsgData", 1032: None, 1034: "MsgSetUnreadReq", 1036: "MsgGetMsgReq",
    1038: "MsgGetNotifyReq", 1536: "MeetingCreateReq", 1538: "MeetingDeleteReq",
    1540: "MeetingModUserReq",
}

# Answer and push command -> body message; absent: status only.
ANSWER_TYPES = {
    257: "UserLoginRsp", 260: "UserKickReq", 263: "UserQueryIdRsp", 265: "UserGetInfoRsp",
    271: "UserStateInfos", 272: "UserStateInfos", 513: "FriendImportRsp",
    515: "FriendGetRelationRsp", 517: "FriendModRelationRsp", 519: "FriendGetInfoRsp",
    523: "FriendGetListRsp", 769: "GroupCreateRsp", 777: "GroupGetInfoRsp",
    779: "GroupGetMemberRsp", 781: "GroupGetListRsp", 1025: "IMMsgData", 1026: "IMMsgData",
    1033: "MsgGetUnreadRsp", 1037: "IMMsgDataList", 1039: "IMMsgDataList",
}


def emit(event):
    print(json.dumps(event), flush=True)


class Server:
    def __init__(self, user_pb2, json_format, accounts=None):
        self.pb = user_pb2
        self.accounts = accounts
        self.json_format = json_format
        self.rules = {}
        self.expects = {}
        self.held = {}
        self.conns = 0
        self.current = None
        self.users = {}
        self.relay = False

    def message(self, name):
        return getattr(self.pb, name)()

    def fill_required(self, msg):
        from google.protobuf.descriptor import FieldDescriptor as F
        for field in msg.DESCRIPTOR.fields:
            if field.label != F.LABEL_REQUIRED:
                continue
            if field.type == F.TYPE_MESSAGE:
                getattr(msg, field.name).SetInParent()
                self.fill_required(getattr(msg, field.name))
            else:
                setattr(msg, field.name, field.default_value)
        return msg

    def body_of(self, spec, command):
        if "body_hex" in spec:
            return bytes.fromhex(spec["body_hex"])
        name = spec.get("type", ANSWER_TYPES.get(command))
        if name is None:
            return b""
        if "body" in spec and spec["body"] is not None:
            msg = self.json_format.ParseDict(spec["body"], self.message(name))
        else:
            msg = self.fill_required(self.message(name))
        if "content_type" in spec:
            inner = self.json_format.ParseDict(spec.get("content", {}), self.message(spec["content_type"]))
            msg.content = inner.SerializeToString()
        # Partial: a test may send an answer that lacks a required field on purpose.
        return msg.SerializePartialToString()

    def packet(self, spec, command, packet_id):
        command = spec.get("answer_command", command)
        packet_id = spec.get("packet_id", packet_id)
        body = self.body_of(spec, command)
        length = spec.get("length", len(body))
        return HEADER.pack(1, command, packet_id, length, 0, 0, 0, 0, spec.get("status", 0)) + body

    async def write(self, writer, data, chunks=None, chunk_delay_ms=0):
        pieces = []
        at = 0
        for size in chunks or []:
            pieces.append(data[at:at + size])
            at += size
        if at < len(data) or not pieces:
            pieces.append(data[at:])
        for i, piece in enumerate(pieces):
            if i > 0 and chunk_delay_ms:
                # Paces the chunks on purpose: the client must gather a packet across reads.
                await asyncio.sleep(chunk_delay_ms / 1000)
            writer.write(piece)
            await writer.drain()

    def check(self, fields, body):
        version, command, packet_id, length, from_user, to_user, session, server, status = fields
        problems = []
        if version != 1 or session != 0 or server != 0 or status != 0:
            problems.append("header %r" % (fields,))
        name = REQUEST_TYPES.get(command, "?")
        decoded = None
        if name is None:
            if body:
                problems.append("a body for a command without one")
        elif name == "?":
            problems.append("unknown command %d" % command)
        else:
            decoded = self.message(name)
            try:
                decoded.ParseFromString(body)
                if not decoded.IsInitialized():
                    problems.append("required fields missing")
            except Exception as e:  # a body the peer cannot read
                problems.append("does not parse: %s" % e)
        queue = self.expects.get(command)
        if queue:
            expected = queue.pop(0)
            if expected is None:
                if body:
                    problems.append("expected no body")
            elif decoded is not None:
                want = self.json_format.ParseDict(expected, self.message(name))
                if want != decoded:
                    problems.append("expected %s got %s" % (
                        self.json_format.MessageToJson(want, indent=None),
                        self.json_format.MessageToJson(decoded, indent=None)))
        return "ok" if not problems else "; ".join(problems)

    def decode(self, command, body):
        name = REQUEST_TYPES.get(command)
        if not name or name == "?":
            return None
        msg = self.message(name)
        try:
            msg.ParseFromString(body)
        except Exception:  # reported by "check"
            return None
        return self.json_format.MessageToDict(msg, preserving_proto_field_name=True)

    def chat(self, body):
        """A chat message decoded, with its meeting-call content decoded too."""
        msg = self.message("IMMsgData")
        try:
            msg.ParseFromString(body)
        except Exception:  # reported as absent: "check" says what was wrong
            return None
        out = self.json_format.MessageToDict(msg, preserving_proto_field_name=True)
        inner = {256: ("invite", "MeetingInviteReq"), 257: ("answer", "MeetingInviteRsp")}.get(msg.msgtype)
        if inner is not None:
            decoded = self.message(inner[1])
            try:
                decoded.ParseFromString(msg.content)
                out[inner[0]] = self.json_format.MessageToDict(decoded, preserving_proto_field_name=True)
            except Exception:
                out[inner[0]] = None
        return out, msg

    async def on_request(self, conn, writer, fields, body):
        command, packet_id = fields[1], fields[2]
        self.users[fields[4]] = writer
        rule = self.rules.get(command, {})
        action = rule.get("action", "reply")
        pushes = []
        if command not in self.rules and self.accounts is not None:
            answer, pushes = self.accounts.answer(writer, fields, body)
            if answer is None:
                answer = self.packet(rule, command + 1, packet_id)
        else:
            answer = self.packet(rule, command + 1, packet_id) if action == "reply" else b""
        event = {"event": "request", "conn": conn, "command": command, "packet_id": packet_id,
                 "length": fields[3], "from_user": fields[4], "to_user": fields[5],
                 "t": time.monotonic(), "check": self.check(fields, body),
                 "answer_body": answer[HEADER.size:].hex()}
        chat = self.chat(body) if command == 1024 else None
        if chat is not None:
            event["chat"] = chat[0]
        decoded = self.decode(command, body)
        if decoded is not None:
            event["body"] = decoded  # last: the flat keys before it are found first
        emit(event)
        for target, data in pushes:
            if not target.is_closing():
                await self.write(target, data)
        if chat is not None and self.relay:
            target = self.users.get(chat[1].toid) if chat[1].toid else None
            if target is not None and not target.is_closing():
                await self.write(target, HEADER.pack(1, 1026, 0, len(body), fields[4], chat[1].toid, 0, 0, 0) + body)
                emit({"event": "relayed", "from_user": fields[4], "to_user": chat[1].toid})
        if action == "none":
            return True
        if action == "close":
            return False
        if action == "truncate":
            data = self.packet(rule, command + 1, packet_id)
            await self.write(writer, data[:HEADER.size + rule.get("keep", 0)])
            return True
        if action == "hold":
            held = self.held.setdefault(command, [])
            held.append(packet_id)
            if len(held) < rule["count"]:
                return True
            self.held[command] = []
            for i in reversed(range(len(held))):
                spec = {"body": rule["bodies"][i]}
                await self.write(writer, self.packet(spec, command + 1, held[i]))
            return True
        if rule.get("delay_ms"):
            asyncio.ensure_future(self.later(writer, answer, rule["delay_ms"]))
            return True
        await self.write(writer, answer, rule.get("chunks"), rule.get("chunk_delay_ms", 0))
        return True

    async def later(self, writer, answer, delay_ms):
        # The answer comes late on purpose: the test's time-out must pass first.
        await asyncio.sleep(delay_ms / 1000)
        if not writer.is_closing():
            await self.write(writer, answer)

    async def on_data(self, reader, writer):
        self.conns += 1
        conn = self.conns
        writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.current = writer
        emit({"event": "connected", "conn": conn})
        try:
            while True:
                head = await reader.readexactly(HEADER.size)
                fields = HEADER.unpack(head)
                body = await reader.readexactly(fields[3]) if fields[3] > 0 else b""
                if not await self.on_request(conn, writer, fields, body):
                    break
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()
            emit({"event": "disconnected", "conn": conn})
            for target, data in (self.accounts.gone(writer) if self.accounts is not None else []):
                if not target.is_closing():
                    try:
                        await self.write(target, data)
                    except ConnectionError:  # that client went too; its own end is handled
                        pass
            if self.current is writer:
                self.current = None
            for user in [u for u, w in self.users.items() if w is writer]:
                del self.users[user]

    async def on_order(self, order):
        op = order["op"]
        if op == "rule":
            self.rules[order["command"]] = order
        elif op == "expect":
            self.expects.setdefault(order["command"], []).append(order["fields"])
        elif op == "reset":
            self.rules, self.expects, self.held = {}, {}, {}
            self.relay = False
        elif op == "close":
            if self.current is not None:
                self.current.close()
        elif op == "send":
            target = self.users.get(order["user"]) if "user" in order else self.current
            if target is None:
                raise RuntimeError("no client is connected")
            data = b"".join(self.packet(p, p["command"], p.get("packet_id", 0)) for p in order["packets"])
            asyncio.ensure_future(self.send_later(target, data, order))
        elif op == "relay":
            self.relay = bool(order["on"])
        else:
            raise RuntimeError("unknown op %r" % op)

    async def send_later(self, writer, data, order):
        await self.write(writer, data, order.get("chunks"), order.get("chunk_delay_ms", 0))
        emit({"event": "sent", "tag": order.get("tag", "")})

    async def on_control(self, reader, writer):
        while True:
            line = await reader.readline()
            if not line:
                break
            try:
                await self.on_order(json.loads(line))
                answer = {"ok": True}
            except Exception as e:  # reported to the test, which fails on it
                answer = {"ok": False, "error": str(e)}
            writer.write((json.dumps(answer) + "\n").encode())
            await writer.drain()
        writer.close()


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--pb-dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--accounts", metavar="FILE")
    args = p.parse_args()
    sys.path.insert(0, args.pb_dir)
    from google.protobuf import json_format
    from Im import User_pb2
    accounts = None
    if args.accounts:
        import im_accounts
        accounts = im_accounts.Accounts(args.accounts, User_pb2, emit)
    server = Server(User_pb2, json_format, accounts)
    data = await asyncio.start_server(server.on_data, "127.0.0.1", args.port)
    control = await asyncio.start_server(server.on_control, "127.0.0.1", 0)
    emit({"event": "ready", "data_port": data.sockets[0].getsockname()[1],
          "control_port": control.sockets[0].getsockname()[1]})
    await asyncio.gather(data.serve_forever(), control.serve_forever())


if __name__ == "__main__":
    asyncio.run(main())
