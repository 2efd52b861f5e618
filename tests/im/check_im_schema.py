#!/usr/bin/python3
"""Compares the contact protocol's .proto files with the schema table written independently.

protoc writes the descriptors of Im.Base.proto and Im.User.proto; every message, field
(number, name, label, type, default, in declaration order) and enumeration value must be the
table's, and nothing more. Exits 1 with one line per difference.
"""
import argparse
import re
import subprocess
import sys
import tempfile

from google.protobuf import descriptor_pb2

F = descriptor_pb2.FieldDescriptorProto
SCALARS = {
    F.TYPE_INT32: "int32", F.TYPE_INT64: "int64", F.TYPE_UINT32: "uint32", F.TYPE_UINT64: "uint64",
    F.TYPE_BOOL: "bool", F.TYPE_STRING: "string", F.TYPE_BYTES: "bytes",
}
LABELS = {F.LABEL_REQUIRED: "required", F.LABEL_OPTIONAL: "optional", F.LABEL_REPEATED: "repeated"}


def read_table(path):
    fields, enums = {}, {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if cols[0] == "enum":
                values = set()
                for part in cols[2].split(","):
                    lo, hi = re.fullmatch(r"(-?\d+)(?:-(\d+))?", part).groups()
                    values.update(range(int(lo), int(hi or lo) + 1))
                enums[cols[1]] = values
            else:
                message, number, name, label, type_, default = cols
                fields.setdefault(message, []).append((int(number), name, label, type_, default))
    return fields, enums


def describe(field):
    if field.type == F.TYPE_MESSAGE:
        type_ = field.type_name.rsplit(".", 1)[1] if field.type_name.startswith(".Im.User.") else field.type_name
    else:
        type_ = SCALARS.get(field.type, "type %d" % field.type)
    return (field.number, field.name, LABELS[field.label], type_, field.default_value)


def check_file(f, package, errors):
    if f.package != package:
        errors.append("%s: package %r" % (f.name, f.package))
    if f.syntax not in ("", "proto2"):
        errors.append("%s: syntax %r" % (f.name, f.syntax))
    if f.options.optimize_for != descriptor_pb2.FileOptions.LITE_RUNTIME:
        errors.append("%s: not compiled for the lite runtime" % f.name)
    if list(f.dependency):
        errors.append("%s: imports %s" % (f.name, list(f.dependency)))
    if f.extension or f.service:
        errors.append("%s: extensions or services" % f.name)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--protoc", required=True)
    p.add_argument("--proto-dir", required=True)
    p.add_argument("--table", required=True)
    args = p.parse_args()

    fields, enums = read_table(args.table)
    with tempfile.TemporaryDirectory() as tmp:
        out = tmp + "/im.desc"
        subprocess.run([args.protoc, "--descriptor_set_out=" + out, "-I", args.proto_dir,
                        args.proto_dir + "/Im.Base.proto", args.proto_dir + "/Im.User.proto"],
                       check=True, timeout=60)
        files = descriptor_pb2.FileDescriptorSet()
        with open(out, "rb") as f:
            files.ParseFromString(f.read())
    by_name = {f.name: f for f in files.file}
    base, user = by_name["Im.Base.proto"], by_name["Im.User.proto"]

    errors = []
    check_file(base, "Im.Base", errors)
    check_file(user, "Im.User", errors)

    if base.message_type:
        errors.append("Im.Base.proto declares messages")
    if len(base.enum_type) != 18 or len(enums) != 18:
        errors.append("enumerations: %d in the file, %d in the table" % (len(base.enum_type), len(enums)))
    seen = {}
    for e in base.enum_type:
        values = {v.number for v in e.value}
        if e.name not in enums:
            errors.append("enum %s is not in the table" % e.name)
        elif values != enums[e.name]:
            errors.append("enum %s: extra %s, missing %s" % (e.name, sorted(values - enums[e.name]),
                                                             sorted(enums[e.name] - values)))
        if len(values) != len(e.value):
            errors.append("enum %s: a value is declared twice" % e.name)
        for v in e.value:
            if v.name in seen:
                errors.append("enumerator %s in %s and %s" % (v.name, seen[v.name], e.name))
            seen[v.name] = e.name
    for name in set(enums) - {e.name for e in base.enum_type}:
        errors.append("enum %s is missing" % name)

    if user.enum_type:
        errors.append("Im.User.proto declares enumerations")
    names = [m.name for m in user.message_type]
    if len(names) != 63 or names != list(fields):
        errors.append("messages: file %s, table %s" % (names, list(fields)))
    for m in user.message_type:
        if m.nested_type or m.enum_type or m.oneof_decl or m.extension_range:
            errors.append("%s: nested declarations" % m.name)
        got = [describe(f) for f in m.field]
        want = fields.get(m.name, [])
        if got != want:
            errors.append("%s:\n  file  %s\n  table %s" % (m.name, got, want))

    for e in errors:
        print(e)
    print("%d messages, %d fields, %d enumerations checked: %s" % (
        len(names), sum(len(m.field) for m in user.message_type), len(base.enum_type),
        "differences" if errors else "equal"))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
