#!/usr/bin/python3
"""A test document server: the document-library commands inside control sessions.

service/servers/session_peer.py does the session layer (accepting side); this server reads and
writes the command payloads with struct, zlib and xml.etree only. A payload is a format byte
(0: the XML text as is, 1: a zlib stream of it) and one element "cmd" with the attribute "id"
and one child element per field, its value in the attribute "val". Lists carry "File" and
"FileDir" children whose own children are the entry's fields.
  8700 login       -> 8800 Result UserID Right EnableSaveFile, then 8808 and 8804 (the library)
  8701 logout      -> 8801
  8702 send file   -> 8802 Guid Result CheckCode SrvAppID SrvAddrLink (the file server's)
  8703 add file    -> 8803 Guid Result, then 8804 with the new entry
  8704 refresh     -> 8808 and 8804
  8705 delete file -> 8805 Guid Result, then 8806 Guid
  8707 add folder  -> 8807 Guid Result, then 8808 with the new entry
  8709 delete dir  -> 8809 Guid Result, then 8810 Guid
  8711 rename      -> 8811 Guid Result FileDisplayName
  8712 move        -> 8812 Guid ParentGuid Result
  8713 recv file   -> 8813 Guid Result CheckCode SrvAppID SrvAddrLink

The script (--script FILE, JSON) may hold:
  "login_result"        the login reply's Result (default 0); null leaves Result out
  "user_id", "right", "enable_save_file"   values of a successful login (default 1001, 1, 1)
  "close_after_login"   true: the session is closed (Bye) right after the login reply
  "close_on"            a command id: the session is closed (Bye) when that command arrives,
                        which is journalled and not answered
  "file_server"         {"app": N, "link": TEXT, "check": N}: named in 8802 and 8813
  "send_file_result", "add_file_result", "recv_file_result", "rename_result", "move_result"
                        results of those replies (default 0)
  "files", "folders"    entries known from the start: lists of {field: value}

usage: doc_server.py --ready FILE [--journal FILE] [--script FILE] [--host H]

The ready file gets "tcp HOST PORT" once the socket is bound. The journal gets one JSON
object per line: "request" (with "id", "format", "ver", "order" (the field names in order,
comma-separated) and "f_NAME" for each field's value), "open", "closed", "bad" ("why").
"""
import argparse
import json
import os
import sys
import time
import zlib
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import file_server as fs  # noqa: E402
import session_peer as sp  # noqa: E402

ENTRY_FIELDS = ("Guid", "GuidParent", "FileDisplayName", "FileName", "FileExName", "FileSize", "CreatorID",
                "FileType", "FileWidth", "FileHeight", "SubFileCount", "CheckCode", "FileUrl", "ServerAppID",
                "ServerAddrLink", "FileCreateTime")


def frame(text):
    """A payload: plain up to 256 bytes, a zlib stream above."""
    data = text.encode("utf-8")
    if len(data) > 256:
        return b"\x01" + zlib.compress(data)
    return b"\x00" + data


def unframe(payload):
    """(format, text) or None."""
    if len(payload) < 2:
        return None
    fmt = payload[0]
    body = bytes(payload[1:])
    if fmt == 0:
        return fmt, body
    if fmt == 1:
        return fmt, zlib.decompress(body)
    return None


def command(cid, fields=(), children=()):
    root = ET.Element("cmd", {"id": str(cid)})
    for name, value in fields:
        if value is not None:
            ET.SubElement(root, name, {"val": str(value)})
    for tag, entry in children:
        child = ET.SubElement(root, tag)
        for name in ENTRY_FIELDS:
            if name in entry:
                ET.SubElement(child, name, {"val": str(entry[name])})
    return ET.tostring(root, encoding="unicode")


class DocServer(fs.FileServer):
    """Takes the file server's session plumbing and journal (note, open, close, the reading of
    control payloads into on_payload) and answers document-library commands instead."""

    def __init__(self, args, script):
        super().__init__(args, script)
        self.files = {e["Guid"].lower(): dict(e) for e in script.get("files", [])}
        self.folders = {e["Guid"].lower(): dict(e) for e in script.get("folders", [])}
        self.user_id = None

    def reply(self, session, text):
        self.send_payload(session, frame(text))

    def on_payload(self, session, payload):
        try:
            framed = unframe(payload)
            if framed is None:
                self.note("bad", session, why="format")
                return
            fmt, text = framed
            root = ET.fromstring(text)
        except (zlib.error, ET.ParseError) as e:
            self.note("bad", session, why=str(e))
            return
        if root.tag != "cmd" or "id" not in root.attrib:
            self.note("bad", session, why="root")
            return
        cid = int(root.attrib["id"])
        fields = [[child.tag, child.attrib.get("val")] for child in root]
        flat = {"f_" + k: v for k, v in fields}
        self.note("request", session, id=cid, format=fmt, ver=root.attrib.get("ver"),
                  order=",".join(k for k, _ in fields), **flat)
        values = dict((k, v) for k, v in fields)
        if cid == self.script.get("close_on"):
            self.close_session(session)
            return
        handler = getattr(self, "on_%d" % cid, None)
        if handler:
            handler(session, values)

    def result(self, name):
        return self.script.get(name, 0)

    def push_library(self, session):
        if self.folders:
            self.reply(session, command(8808, children=[("FileDir", e) for e in self.folders.values()]))
        if self.files:
            self.reply(session, command(8804, children=[("File", e) for e in self.files.values()]))

    def server_fields(self, guid, result):
        fs = self.script.get("file_server", {})
        return [("Guid", guid), ("Result", result), ("CheckCode", fs.get("check", 0)), ("SrvAppID", fs.get("app", 0)),
                ("SrvAddrLink", fs.get("link"))]

    def on_8700(self, session, v):
        result = self.script.get("login_result", 0)
        ok = result == 0
        self.user_id = self.script.get("user_id", 1001)
        self.reply(session, command(8800, [("Result", result), ("UserID", self.user_id if ok else 0),
                                           ("Right", self.script.get("right", 1) if ok else 0),
                                           ("EnableSaveFile", self.script.get("enable_save_file", 1) if ok else 0)]))
        if self.script.get("close_after_login"):
            self.close_session(session)
            return
        if ok:
            self.push_library(session)

    def on_8701(self, session, v):
        self.reply(session, command(8801))

    def on_8702(self, session, v):
        self.reply(session, command(8802, self.server_fields(v.get("Guid"), self.result("send_file_result"))))

    def on_8703(self, session, v):
        result = self.result("add_file_result")
        self.reply(session, command(8803, [("Guid", v.get("Guid")), ("Result", result)]))
        if result == 0:
            entry = {k: v[k] for k in ENTRY_FIELDS if k in v}
            entry["FileCreateTime"] = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())
            self.files[v["Guid"].lower()] = entry
            self.reply(session, command(8804, children=[("File", entry)]))

    def on_8704(self, session, v):
        self.push_library(session)

    def on_8705(self, session, v):
        guid = v.get("Guid", "")
        self.reply(session, command(8805, [("Guid", guid), ("Result", 0)]))
        if self.files.pop(guid.lower(), None) is not None:
            self.reply(session, command(8806, [("Guid", guid)]))

    def on_8707(self, session, v):
        self.reply(session, command(8807, [("Guid", v.get("Guid")), ("Result", 0)]))
        entry = {k: v[k] for k in ("Guid", "GuidParent", "FileDisplayName", "CreatorID", "FileType") if k in v}
        self.folders[v["Guid"].lower()] = entry
        self.reply(session, command(8808, children=[("FileDir", entry)]))

    def on_8709(self, session, v):
        guid = v.get("Guid", "")
        self.reply(session, command(8809, [("Guid", guid), ("Result", 0)]))
        if self.folders.pop(guid.lower(), None) is not None:
            self.reply(session, command(8810, [("Guid", guid)]))

    def on_8711(self, session, v):
        guid = v.get("Guid", "")
        result = self.result("rename_result")
        entry = self.files.get(guid.lower()) or self.folders.get(guid.lower())
        if result == 0 and entry is not None and "FileDisplayName" in v:
            entry["FileDisplayName"] = v["FileDisplayName"]
        self.reply(session, command(8811, [("Guid", guid), ("Result", result),
                                           ("FileDisplayName", v.get("FileDisplayName"))]))

    def on_8712(self, session, v):
        guid = v.get("Guid", "")
        result = self.result("move_result")
        entry = self.files.get(guid.lower()) or self.folders.get(guid.lower())
        if result == 0 and entry is not None:
            entry["GuidParent"] = v.get("ParentGuid")
        self.reply(session, command(8812, [("Guid", guid), ("ParentGuid", v.get("ParentGuid")), ("Result", result)]))

    def on_8713(self, session, v):
        self.reply(session, command(8813, self.server_fields(v.get("Guid"), self.result("recv_file_result"))))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--ready", required=True)
    parser.add_argument("--journal", default=None)
    parser.add_argument("--script", default=None)
    parser.add_argument("--duration", type=float, default=None)
    args = parser.parse_args(argv)
    args.store = None
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    server = DocServer(args, script)
    server.add_tcp(args.host, 0, sp.EndpointOptions.parse(""))
    return server.serve(args.ready, args.duration)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
