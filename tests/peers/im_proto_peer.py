#!/usr/bin/python3
"""The contact protocol's bodies as an independent peer sees them.

  decode-raw --protoc P --cases IN
      IN holds lines "name<TAB>hex"; each body goes through `protoc --decode_raw`, which needs
      no schema. One JSON line per case on stdout: {"case": name, "listing": hex of the text}.

  roundtrip --protoc P --proto-dir D --work W --cases IN --out OUT
      Compiles D's .proto files with protoc --python_out into W and builds, from the message
      descriptors alone, one fully set message of every kind by this rule (n is the field
      number, element i of a repeated field is 0 or 1):
        int32 -n + i, int64 -n * 2**40 + i, uint32 4000000000 + n + i, uint64 2**63 + n + i,
        bool (n even) != (i == 1), string "<name>-<n>" or "<name>-<n>.<i>",
        bytes b"\\x00\\xff<name>" (+ b".<i>"), message filled by the same rule,
        repeated fields two elements.
      IN holds the other side's "name<TAB>hex" lines for the same rule. One JSON line per
      message on stdout: {"name", "parsed" (the other side's bytes parse), "equal" (they equal
      the peer's own message), "bytes_equal" (the peer writes the same bytes)}. OUT receives the
      peer's own "name<TAB>hex" lines, and one extra line "UserGetStateReq.packed<TAB>hex":
      user ids [1, 2] in the packed form, written through a packed twin of the message.
"""
import argparse
import importlib
import json
import subprocess
import sys

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
from google.protobuf.descriptor import FieldDescriptor as F


def decode_raw(args):
    with open(args.cases) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, hexbytes = line.split("\t")
            out = subprocess.run([args.protoc, "--decode_raw"], input=bytes.fromhex(hexbytes),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            listing = out.stdout if out.returncode == 0 else b"error: " + out.stderr
            print(json.dumps({"case": name, "listing": listing.hex()}), flush=True)


def value(field, i):
    n = field.number
    t = field.type
    if t in (F.TYPE_INT32, F.TYPE_SINT32, F.TYPE_SFIXED32):
        return -n + i
    if t in (F.TYPE_INT64, F.TYPE_SINT64, F.TYPE_SFIXED64):
        return -n * 2**40 + i
    if t in (F.TYPE_UINT32, F.TYPE_FIXED32):
        return 4000000000 + n + i
    if t in (F.TYPE_UINT64, F.TYPE_FIXED64):
        return 2**63 + n + i
    if t == F.TYPE_BOOL:
        return (n % 2 == 0) != (i == 1)
    raise ValueError("no rule for %s" % field.full_name)


def fill(msg):
    for field in msg.DESCRIPTOR.fields:
        repeated = field.label == F.LABEL_REPEATED
        count = 2 if repeated else 1
        for i in range(count):
            suffix = ".%d" % i if repeated else ""
            if field.type == F.TYPE_MESSAGE:
                sub = getattr(msg, field.name).add() if repeated else getattr(msg, field.name)
                fill(sub)
                continue
            if field.type == F.TYPE_STRING:
                v = "%s-%d%s" % (field.name, field.number, suffix)
            elif field.type == F.TYPE_BYTES:
                v = b"\x00\xff" + field.name.encode() + suffix.encode()
            else:
                v = value(field, i)
            if repeated:
                getattr(msg, field.name).append(v)
            else:
                setattr(msg, field.name, v)
    return msg


def packed_user_ids(user_pb2):
    # A twin of UserGetStateReq whose field 1 is declared packed, in a pool of its own.
    proto = descriptor_pb2.FileDescriptorProto()
    user_pb2.DESCRIPTOR.CopyToProto(proto)
    twin = descriptor_pb2.FileDescriptorProto(name="packed_twin.proto", package="PackedTwin",
                                              syntax="proto2")
    msg = twin.message_type.add()
    msg.CopyFrom(next(m for m in proto.message_type if m.name == "UserGetStateReq"))
    msg.field[0].options.packed = True
    pool = descriptor_pool.DescriptorPool()
    pool.Add(twin)
    cls = message_factory.MessageFactory(pool).GetPrototype(
        pool.FindMessageTypeByName("PackedTwin.UserGetStateReq"))
    m = cls()
    m.userid.extend([1, 2])
    return m.SerializeToString()


def roundtrip(args):
    subprocess.run([args.protoc, "--python_out=" + args.work, "-I", args.proto_dir,
                    args.proto_dir + "/Im.Base.proto", args.proto_dir + "/Im.User.proto"],
                   check=True, timeout=60)
    sys.path.insert(0, args.work)
    user_pb2 = importlib.import_module("Im.User_pb2")
    theirs = {}
    with open(args.cases) as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                name, hexbytes = line.split("\t")
                theirs[name] = bytes.fromhex(hexbytes)
    with open(args.out, "w") as out:
        for desc in user_pb2.DESCRIPTOR.message_types_by_name.values():
            cls = getattr(user_pb2, desc.name)
            mine = fill(cls())
            mine_bytes = mine.SerializeToString()
            out.write("%s\t%s\n" % (desc.name, mine_bytes.hex()))
            record = {"name": desc.name, "parsed": False, "equal": False, "bytes_equal": False}
            if desc.name in theirs:
                other = cls()
                try:
                    other.ParseFromString(theirs[desc.name])
                    record["parsed"] = other.IsInitialized()
                except Exception:  # a body the peer cannot read
                    pass
                record["equal"] = record["parsed"] and other == mine
                record["bytes_equal"] = theirs[desc.name] == mine_bytes
            print(json.dumps(record), flush=True)
        out.write("UserGetStateReq.packed\t%s\n" % packed_user_ids(user_pb2).hex())


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="mode", required=True)
    d = sub.add_parser("decode-raw")
    d.add_argument("--protoc", required=True)
    d.add_argument("--cases", required=True)
    r = sub.add_parser("roundtrip")
    r.add_argument("--protoc", required=True)
    r.add_argument("--proto-dir", required=True)
    r.add_argument("--work", required=True)
    r.add_argument("--cases", required=True)
    r.add_argument("--out", required=True)
    args = p.parse_args()
    decode_raw(args) if args.mode == "decode-raw" else roundtrip(args)


if __name__ == "__main__":
    main()
