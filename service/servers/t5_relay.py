#!/usr/bin/python3
"""A device relay server for the client's tests, scripted per command.

Listens on 127.0.0.1 and speaks the relay protocol: a 30-byte little-endian header
("<hHIIQIIh": version, command, packetid, length, t5id, sessionid, serverid, status) and a
protobuf body. Bodies are built and read with python3-protobuf from the descriptor set that
protoc makes of the protocol's .proto files (the layout those files hold is checked
independently against a schema table written by hand).

  t5_relay.py DESCRIPTORS.pb [--port N]      (port 0 or absent: one the system picks)

Standard output, one JSON object per line:
  {"event": "listening", "port": N}
  {"event": "connected", "conn": k}   {"event": "closed", "conn": k}
  {"event": "packet", "conn": k, "version", "command", "packetid", "length", "t5id",
   "session", "server", "status", "body": {set fields}, "parse": "ok" or the error,
   "hex": the whole packet}
  {"event": "done", "id": ...} when a control line that carried an "id" has been carried out.

Standard input, one JSON object per line, carried out in order:
  {"op": "rule", "command": C, ["t5id": T], ["times": n], ...reply options}
      how to answer requests of command C (of device T only, when given); the newest rule
      that matches wins, a rule with "times" serves that many requests. Reply options:
      "status", "session", "server" (header fields), "reply" (body fields over the default
      body), "bodyhex" (the body as it stands), "pad_to" (body grown to that many bytes with
      an unknown field), "delay_ms", "silent" (no answer), "truncate" (only that many bytes
      of the answer are written, then nothing), "split" (write sizes) with "gap_ms",
      "close_after" (close the connection after answering).
  {"op": "clear_rules"}
  {"op": "send", "command", ["packetid", "t5id", "status", "session", "server"],
   ["message": name, "fields": {...}] or ["bodyhex"], ["pad_to"], ["length"],
   ["split", "gap_ms"]}       a packet of the relay's own (push, server call, anything)
  {"op": "raw", "hex": ..., ["split", "gap_ms"]}    bytes as they stand
  {"op": "close"}                                    closes the open connections
  {"op": "stop_listening"}, {"op": "listen"}         closes and reopens the listening port
Without a rule every request is answered with status 0 and a default body.
"""
import asyncio
import json
import struct
import sys
import threading

from google.protobuf import descriptor_pb2, descriptor_pool

try:
    from google.protobuf.message_factory import GetMessageClass
except ImportError:  # older python3-protobuf
    from google.protobuf import message_factory

    def GetMessageClass(descriptor):
        return message_factory.MessageFactory(descriptor.file.pool).GetPrototype(descriptor)

HEADER = struct.Struct("<hHIIQIIh")
assert HEADER.size == 30

# Request commands and the message of their body (absent: no body).
REQUEST_BODIES = {
    256: "UserLoginReq", 272: "GetT5ControlReq", 274: "DropT5ControlReq", 276: "InviteT5ControlReq",
    288: "JoinMeetingReq", 290: "LeaveMeetingReq", 306: "SetVolumeReq", 308: "SetLayoutReq",
    310: "SwitchWindowReq", 312: "SyncChatMessageReq", 314: "SyncChatWindowReq",
    316: "SyncWhiteBoardWindowReq", 320: "SyncT5StateReq", 322: "ToT5TipsReq", 324: "ControlT5SoundVideo",
    328: "SetT5NameReq", 332: "SetT5ResolutionReq", 334: "SetT5TimezoneReq", 336: "SetT5ZoomCameraReq",
    338: "TestT5DeviceReq", 340: "SetT5DeviceReq",
}
# Answers that carry a body.
REPLY_BODIES = {
    273: "GetT5ControlRsp", 319: "GetT5InfoRsp", 327: "GetT5StateRsp", 331: "GetT5NameRsp",
    333: "SetT5ResolutionRsp", 341: "T5DeviceInfoList", 343: "T5DeviceInfoList",
}

classes = {}
rules = []
connections = {}
server = None
port = 0
out_lock = threading.Lock()


def emit(**fields):
    with out_lock:
        sys.stdout.write(json.dumps(fields, ensure_ascii=False) + "\n")
        sys.stdout.flush()


def load(path):
    with open(path, "rb") as f:
        files = descriptor_pb2.FileDescriptorSet.FromString(f.read())
    pool = descriptor_pool.DescriptorPool()
    for fd in files.file:
        pool.Add(fd)
    for fd in files.file:
        if fd.package == "T5.User":
            for m in fd.message_type:
                classes[m.name] = GetMessageClass(pool.FindMessageTypeByName("T5.User." + m.name))


def fields_of(msg):
    return {f.name: (list(v) if f.label == f.LABEL_REPEATED else v) for f, v in msg.ListFields()}


def build(name, fields):
    msg = classes[name]()
    for k, v in fields.items():
        if isinstance(v, list):
            getattr(msg, k).extend(v)
        else:
            setattr(msg, k, v)
    return msg.SerializePartialToString()


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def pad(body, size):
    """Grows `body` to exactly `size` bytes with field 15 (length-delimited), unknown to every
    message, which a parser keeps and ignores."""
    room = size - len(body) - 1
    n = room
    while n >= 0 and len(varint(n)) + n != room:
        n -= 1
    if n < 0:
        raise ValueError("cannot pad %d bytes to %d" % (len(body), size))
    return body + b"\x7a" + varint(n) + b"p" * n


def default_reply(command, t5id, request):
    if command == 273:
        return {"t5id": t5id, "state": 1}
    if command == 319:
        return {"t5id": t5id, "name": "device-%d" % t5id, "state": 1}
    if command == 327:
        return {"t5id": t5id, "valid": True, "state": 1}
    if command == 331:
        return {"t5id": t5id, "name": "device-%d" % t5id}
    if command == 333:
        return {"resolution": request.get("resolution", "1280,720")}
    if command == 341:
        return {"sound": [0, 1], "microphone": [0, 2], "audioinput": request.get("audioinput", 0),
                "audiooutput": request.get("audiooutput", 0)}
    if command == 343:
        return {"sound": [0, 1], "microphone": [0, 2], "audioinput": 2, "audiooutput": 1}
    return {}


def find_rule(command, t5id):
    for rule in reversed(rules):
        if rule["command"] != command or rule.get("t5id", t5id) != t5id:
            continue
        if "times" in rule:
            if rule["times"] <= 0:
                continue
            rule["times"] -= 1
        return rule
    return {}


async def write(conn, data, split=None, gap_ms=0):
    writer = connections.get(conn)
    if writer is None:
        return
    pieces = []
    if split:
        at = 0
        for n in split:
            pieces.append(data[at:at + n])
            at += n
        if at < len(data):
            pieces.append(data[at:])
    else:
        pieces = [data]
    for i, piece in enumerate(pieces):
        if writer.is_closing():
            return
        writer.write(piece)
        try:
            await writer.drain()
        except ConnectionError:  # the client dropped the connection meanwhile
            return
        if i + 1 < len(pieces) and gap_ms:
            # Paces the pieces on purpose, so that they reach the client in separate reads.
            await asyncio.sleep(gap_ms / 1000.0)


def packet(command, packetid=0, t5id=0, status=0, session=0, server_id=0, body=b"", length=None):
    return HEADER.pack(1, command, packetid, len(body) if length is None else length, t5id, session, server_id,
                       status) + body


async def answer(conn, header, request):
    version, command, packetid, length, t5id, session, server_id, status = header
    rule = find_rule(command, t5id)
    if rule.get("silent"):
        return
    if rule.get("delay_ms"):
        # The scripted answer time of this request.
        await asyncio.sleep(rule["delay_ms"] / 1000.0)
    reply = command + 1
    if "bodyhex" in rule:
        body = bytes.fromhex(rule["bodyhex"])
    elif reply in REPLY_BODIES:
        fields = default_reply(reply, t5id, request)
        fields.update(rule.get("reply", {}))
        body = build(REPLY_BODIES[reply], fields)
    else:
        body = b""
    if "pad_to" in rule:
        body = pad(body, rule["pad_to"])
    data = packet(reply, packetid, t5id, rule.get("status", 0), rule.get("session", 0), rule.get("server", 0), body)
    if "truncate" in rule:
        data = data[:rule["truncate"]]
    await write(conn, data, rule.get("split"), rule.get("gap_ms", 0))
    if rule.get("close_after"):
        close(conn)


def close(conn):
    writer = connections.get(conn)
    if writer is not None:
        writer.close()


async def client(reader, writer, counter=[0]):
    counter[0] += 1
    conn = counter[0]
    connections[conn] = writer
    emit(event="connected", conn=conn)
    try:
        while True:
            raw = await reader.readexactly(HEADER.size)
            header = HEADER.unpack(raw)
            body = await reader.readexactly(header[3])
            name = REQUEST_BODIES.get(header[1])
            fields, parse = {}, "ok"
            if name:
                try:
                    msg = classes[name].FromString(body)
                    fields = fields_of(msg)
                except Exception as e:  # reported, so that the test sees what was wrong
                    parse = "error: %s" % e
            elif body:
                parse = "unexpected body of %d bytes" % len(body)
            emit(event="packet", conn=conn, version=header[0], command=header[1], packetid=header[2],
                 length=header[3], t5id=header[4], session=header[5], server=header[6], status=header[7],
                 body=fields, parse=parse, hex=(raw + body).hex())
            asyncio.ensure_future(answer(conn, header, fields))
    except (asyncio.IncompleteReadError, ConnectionError):
        pass
    finally:
        connections.pop(conn, None)
        writer.close()
        emit(event="closed", conn=conn)


async def listen():
    global server, port
    server = await asyncio.start_server(client, "127.0.0.1", port)
    port = server.sockets[0].getsockname()[1]


async def run(cmd):
    op = cmd["op"]
    if op == "rule":
        rules.append(cmd)
    elif op == "clear_rules":
        rules.clear()
    elif op == "send":
        if "bodyhex" in cmd:
            body = bytes.fromhex(cmd["bodyhex"])
        elif "message" in cmd:
            body = build(cmd["message"], cmd.get("fields", {}))
        else:
            body = b""
        if "pad_to" in cmd:
            body = pad(body, cmd["pad_to"])
        data = packet(cmd["command"], cmd.get("packetid", 0), cmd.get("t5id", 0), cmd.get("status", 0),
                      cmd.get("session", 0), cmd.get("server", 0), body, cmd.get("length"))
        for conn in list(connections):
            await write(conn, data, cmd.get("split"), cmd.get("gap_ms", 0))
    elif op == "raw":
        for conn in list(connections):
            await write(conn, bytes.fromhex(cmd["hex"]), cmd.get("split"), cmd.get("gap_ms", 0))
    elif op == "close":
        for conn in list(connections):
            close(conn)
    elif op == "stop_listening":
        server.close()
        await server.wait_closed()
    elif op == "listen":
        await listen()
    if "id" in cmd:
        emit(event="done", id=cmd["id"])


async def main():
    global port
    args = sys.argv[1:]
    load(args[0])
    if "--port" in args:
        port = int(args[args.index("--port") + 1])
    await listen()
    emit(event="listening", port=port)
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    def read_stdin():
        for line in sys.stdin:
            if line.strip():
                loop.call_soon_threadsafe(queue.put_nowait, json.loads(line))
        loop.call_soon_threadsafe(queue.put_nowait, None)

    threading.Thread(target=read_stdin, daemon=True).start()
    while True:
        cmd = await queue.get()
        if cmd is None:
            return
        await run(cmd)


if __name__ == "__main__":
    asyncio.run(main())
