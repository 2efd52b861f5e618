#!/usr/bin/python3
"""A second encoder of the device protocol's messages, for comparison with the client's.

Builds the T5.Base enums and T5.User messages with python3-protobuf from the schema table
transcribed by hand (tests/fixtures/t5_schema.tsv), not from the client's .proto files, and
fills every field of every message with fixed values (negative and 64-bit numbers, texts in
Chinese, the last value of each enum, lists of three).

  t5_proto_peer.py encode SCHEMA.tsv OUT   one JSON line per message: {"message", "hex"}
  t5_proto_peer.py check SCHEMA.tsv IN     reads such lines written by the client, parses each
                                            and compares it with its own message and bytes;
                                            one JSON line per message {"message", "ok", "why"};
                                            exit status 1 when any differs
"""
import json
import sys

from google.protobuf import descriptor_pb2, descriptor_pool

try:
    from google.protobuf.message_factory import GetMessageClass
except ImportError:  # older python3-protobuf
    from google.protobuf import message_factory

    def GetMessageClass(descriptor):
        return message_factory.MessageFactory(descriptor.file.pool).GetPrototype(descriptor)

F = descriptor_pb2.FieldDescriptorProto
LABELS = {"optional": F.LABEL_OPTIONAL, "required": F.LABEL_REQUIRED, "repeated": F.LABEL_REPEATED}
TYPES = {"int32": F.TYPE_INT32, "int64": F.TYPE_INT64, "uint32": F.TYPE_UINT32, "uint64": F.TYPE_UINT64,
         "bool": F.TYPE_BOOL, "string": F.TYPE_STRING, "enum": F.TYPE_ENUM}


def load(path):
    enums, messages = {}, {}
    with open(path, encoding="utf-8") as f:
        rows = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
    for owner, number, name, label, typ, enum, default in rows[1:]:
        if owner.startswith("enum "):
            enums.setdefault(owner[5:], []).append((name, int(number)))
        else:
            messages.setdefault(owner, []).append((int(number), name, label, typ, enum, default))
    pool = descriptor_pool.DescriptorPool()
    base = descriptor_pb2.FileDescriptorProto(name="peer_base.proto", package="T5.Base", syntax="proto2")
    for name, values in enums.items():
        e = base.enum_type.add(name=name)
        for value_name, number in values:
            e.value.add(name=value_name, number=number)
    user = descriptor_pb2.FileDescriptorProto(name="peer_user.proto", package="T5.User", syntax="proto2",
                                              dependency=["peer_base.proto"])
    for name, fields in messages.items():
        m = user.message_type.add(name=name)
        for number, field, label, typ, enum, default in fields:
            f = m.field.add(name=field, number=number, label=LABELS[label], type=TYPES[typ])
            if typ == "enum":
                f.type_name = ".T5.Base." + enum
            if default != "-":
                f.default_value = default
    pool.Add(base)
    pool.Add(user)
    classes = {name: GetMessageClass(pool.FindMessageTypeByName("T5.User." + name)) for name in messages}
    return enums, messages, classes


def value(typ, enum, enums, i):
    return {
        "int32": lambda: -1000 - i,
        "int64": lambda: -(1 << 40) - i,
        "uint32": lambda: 4000000000 + i,
        "uint64": lambda: (1 << 63) + i,
        "bool": lambda: True,
        "string": lambda: "会议-%d" % i,
        "enum": lambda: enums[enum][-1][1],
    }[typ]()


def full(name, messages, classes, enums):
    msg = classes[name]()
    for number, field, label, typ, enum, default in messages[name]:
        if label == "repeated":
            getattr(msg, field).extend([value(typ, enum, enums, number), 0, 3])
        else:
            setattr(msg, field, value(typ, enum, enums, number))
    return msg


def main():
    mode, schema, path = sys.argv[1:4]
    enums, messages, classes = load(schema)
    if mode == "encode":
        with open(path, "w") as out:
            for name in messages:
                data = full(name, messages, classes, enums).SerializeToString()
                out.write(json.dumps({"message": name, "hex": data.hex()}) + "\n")
        return 0
    faults = 0
    seen = set()
    with open(path) as f:
        for line in f:
            row = json.loads(line)
            name, data = row["message"], bytes.fromhex(row["hex"])
            seen.add(name)
            mine = full(name, messages, classes, enums)
            theirs = classes[name]()
            why = ""
            try:
                theirs.ParseFromString(data)
            except Exception as e:  # a parse error is a difference like any other
                why = "does not parse: %s" % e
            if not why and theirs != mine:
                why = "fields differ"
            if not why and data != mine.SerializeToString():
                why = "bytes differ"
            faults += bool(why)
            print(json.dumps({"message": name, "ok": not why, "why": why}))
    missing = sorted(set(messages) - seen)
    if missing:
        print(json.dumps({"message": ",".join(missing), "ok": False, "why": "not sent"}))
        faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
