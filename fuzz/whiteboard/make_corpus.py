#!/usr/bin/python3
"""Seeds of the whiteboard fuzz targets: fuzz_wb_msg (runs of u16-length-prefixed payloads)
and fuzz_wb_doc (handler byte, path, NUL, XML).

Payloads follow the session layout: flag byte (0 plain, 1 zlib), body of a u16 message id and
its fields, little-endian; strings counted (u16 bytes with the NUL, then the bytes).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

BOARD = ('<WBItem ID="7" Name="Plan"><FileList /><Tool Sel="1" Zoom="100" /><Rotate Angle="0" />'
         '<BkColor color="16777215" /><Indicator X="0" Y="0" /><Doc Count="2" Width="800" Height="1024" Type="1">'
         '<Page Id="1"><Obj ID="3" Type="3" LS="0" LW="2" LC="255"><Pt Id="0" X="1" Y="2" />'
         '<Pt Id="1" X="30" Y="40" /></Obj></Page><Page Id="2" /></Doc>'
         '<Scroll ptX="0" ptY="0" cxRate="100" cyRate="100" /><Action Name="" /></WBItem>')
OBJ = '<Obj ID="5" Type="4" LS="1" LW="6" LC="65280"><Pt Id="0" X="10" Y="20" /><Pt Id="1" X="15" Y="25" /></Obj>'
DOCUMENT = '<Doc>' + BOARD + '<WBSel Sel="7" /></Doc>'
# About 100 bytes on the wire that ask for 256 pages of 8192 x 8192: 64 GiB of page images.
HUGE_DOC = '<Doc Count="256" Width="8192" Height="8192" Type="1" />'


def counted(s):
    if s is None:
        return struct.pack("<H", 0)
    raw = s.encode("utf-8") + b"\0"
    return struct.pack("<H", len(raw)) + raw


def payload(body, compress=None):
    if compress is None:
        compress = len(body) > 256
    return b"\x01" + zlib.compress(body) if compress else b"\x00" + body


def run(*payloads):
    return b"".join(struct.pack("<H", len(p)) + p for p in payloads)


def insert(path, xml):
    return struct.pack("<HBB", 0x1505, 2, 0) + counted(path) + counted(None) + counted(xml)


def modify(path, xml):
    return struct.pack("<H", 0x1506) + counted(path) + counted(xml)


def delete(path):
    return struct.pack("<H", 0x1507) + counted(path)


def pieces(text, size):
    raw = text.encode("utf-8")
    return [struct.pack("<HIHH", 0x1513, len(raw), 0 if i == 0 else 1, len(raw[i:i + size])) + raw[i:i + size]
            for i in range(0, len(raw), size)]


def main():
    out = corpus_util.out_dir(__file__)
    login = payload(struct.pack("<HHH", 0x1510, 0, 0))
    msgs = {
        "login": run(login),
        "bye_clear": run(payload(struct.pack("<HH", 0x1501, 0)), payload(struct.pack("<HH", 0x1504, 0))),
        "document_whole": run(login, *[payload(p) for p in pieces(DOCUMENT, 4096)]),
        "document_in_parts": run(login, *[payload(p) for p in pieces(DOCUMENT, 97)]),
        "board_insert": run(payload(insert(None, BOARD))),
        "object_insert": run(payload(insert(None, BOARD)), payload(insert("WBItem ID=7/Doc/Page Id=1", OBJ))),
        "object_modify": run(payload(insert(None, BOARD)), payload(modify("WBItem ID=7/Doc/Page Id=1/Obj ID=3", OBJ))),
        "tool_modify": run(payload(insert(None, BOARD)), payload(modify("WBItem ID=7/Tool", '<Tool Sel="1" Zoom="150" />'))),
        "selection": run(payload(modify("WBSel", '<WBSel Sel="7" />'))),
        "delete": run(payload(insert(None, BOARD)), payload(delete("WBItem ID=7/Doc/Page Id=1/Obj ID=3")),
                      payload(delete("WBItem ID=7"))),
        "compressed_modify": run(payload(modify("WBItem ID=7/Indicator", '<Indicator X="1" Y="2" />'), True)),
        "doc_over_budget": run(payload(insert(None, BOARD)), payload(insert("WBItem ID=7", HUGE_DOC))),
    }
    docs = {
        "document": b"\x00" + DOCUMENT.encode(),
        "insert_board": b"\x01\x00" + BOARD.encode(),
        "insert_doc": b"\x01WBItem ID=7\x00" + b'<Doc Count="1" Width="10" Height="20" />',
        "insert_doc_over_budget": b"\x01WBItem ID=7\x00" + HUGE_DOC.encode(),
        "insert_objects": b"\x01WBItem ID=7/Doc/Page Id=1\x00" + (OBJ + "<Note />" + OBJ).encode(),
        "modify_object": b"\x02WBItem ID=7/Doc/Page Id=1/Obj ID=5\x00" + OBJ.encode(),
        "modify_scroll": b"\x02WBItem ID=7/Scroll\x00" + b'<Scroll ptX="1" ptY="2" cxRate="100" cyRate="100" />',
        "modify_selection": b"\x02WBSel\x00" + b'<WBSel Sel="7" />',
        "delete_board": b"\x03WBItem ID=7",
        "delete_object": b"\x03WBItem ID=7/Doc/Page Id=1/Obj ID=5",
    }
    corpus_util.write_corpus(out, "fuzz_wb_msg", msgs)
    corpus_util.write_corpus(out, "fuzz_wb_doc", docs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
