#!/usr/bin/python3
"""Checks the device protocol's .proto files against the schema table transcribed by hand.

Reads the descriptor set that protoc made of src/t5/proto (with --include_imports) and the
table tests/fixtures/t5_schema.tsv, and compares: the two packages, proto2, the lite runtime,
the import, the 12 enums with their values and the 28 messages with every field (number,
name, label, type, enum, default), all in definition order, with nothing extra on either side.

usage: check_schema.py SCHEMA.tsv DESCRIPTORS.pb
"""
import sys

from google.protobuf import descriptor_pb2

F = descriptor_pb2.FieldDescriptorProto
LABELS = {F.LABEL_OPTIONAL: "optional", F.LABEL_REQUIRED: "required", F.LABEL_REPEATED: "repeated"}
TYPES = {F.TYPE_INT32: "int32", F.TYPE_INT64: "int64", F.TYPE_UINT32: "uint32", F.TYPE_UINT64: "uint64",
         F.TYPE_BOOL: "bool", F.TYPE_STRING: "string", F.TYPE_ENUM: "enum"}


def read_table(path):
    enums, messages = {}, {}
    with open(path, encoding="utf-8") as f:
        rows = [l.rstrip("\n").split("\t") for l in f if l.strip() and not l.startswith("#")]
    if rows[0] != ["message", "number", "name", "label", "type", "enum", "default"]:
        sys.exit("unexpected header row: %r" % rows[0])
    for row in rows[1:]:
        if len(row) != 7:
            sys.exit("row with %d columns: %r" % (len(row), row))
        owner, number, name, label, typ, enum, default = row
        if owner.startswith("enum "):
            enums.setdefault(owner[5:], []).append((name, int(number)))
        else:
            messages.setdefault(owner, []).append(
                (int(number), name, label, typ, None if enum == "-" else enum, None if default == "-" else default))
    return enums, messages


def describe_field(f):
    enum = None
    if f.type == F.TYPE_ENUM:
        if not f.type_name.startswith(".T5.Base."):
            return ("enum from elsewhere", f.type_name)
        enum = f.type_name[len(".T5.Base."):]
    return (f.number, f.name, LABELS.get(f.label, f.label), TYPES.get(f.type, "type %d" % f.type), enum,
            f.default_value if f.HasField("default_value") else None)


def main():
    table_enums, table_messages = read_table(sys.argv[1])
    files = descriptor_pb2.FileDescriptorSet()
    with open(sys.argv[2], "rb") as f:
        files.ParseFromString(f.read())
    by_name = {fd.name: fd for fd in files.file}
    faults = []
    if sorted(by_name) != ["T5.Base.proto", "T5.User.proto"]:
        faults.append("files: %s" % sorted(by_name))
    base, user = by_name.get("T5.Base.proto"), by_name.get("T5.User.proto")
    for fd, package in ((base, "T5.Base"), (user, "T5.User")):
        if fd is None:
            continue
        if fd.package != package:
            faults.append("%s: package %s" % (fd.name, fd.package))
        if fd.syntax not in ("", "proto2"):
            faults.append("%s: syntax %s" % (fd.name, fd.syntax))
        if fd.options.optimize_for != descriptor_pb2.FileOptions.LITE_RUNTIME:
            faults.append("%s: not the lite runtime" % fd.name)
        if fd.extension or fd.service:
            faults.append("%s: extensions or services" % fd.name)
    if base is not None:
        if base.message_type:
            faults.append("T5.Base holds messages")
        ours = [(e.name, [(v.name, v.number) for v in e.value]) for e in base.enum_type]
        theirs = list(table_enums.items())
        if ours != theirs:
            faults.append("enums differ:\n ours   %s\n table  %s" % (ours, theirs))
    if user is not None:
        if list(user.dependency) != ["T5.Base.proto"]:
            faults.append("T5.User imports %s" % list(user.dependency))
        if user.enum_type:
            faults.append("T5.User holds enums")
        ours_names = [m.name for m in user.message_type]
        if ours_names != list(table_messages):
            faults.append("messages differ:\n ours   %s\n table  %s" % (ours_names, list(table_messages)))
        for m in user.message_type:
            if m.nested_type or m.enum_type or m.oneof_decl or m.extension_range:
                faults.append("%s: nested types, oneofs or extensions" % m.name)
            ours = [describe_field(f) for f in m.field]
            theirs = table_messages.get(m.name, [])
            if ours != theirs:
                for a, b in zip(ours + [None] * len(theirs), theirs + [None] * len(ours)):
                    if a != b and (a or b):
                        faults.append("%s: ours %s, table %s" % (m.name, a, b))
    for fault in faults:
        print("FAULT", fault)
    print("%d enums, %d messages, %d fields checked" % (
        len(table_enums), len(table_messages), sum(len(v) for v in table_messages.values())))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
