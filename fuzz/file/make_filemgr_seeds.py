#!/usr/bin/python3
"""Writes the seed corpus of the document-library fuzz target.

  make_filemgr_seeds.py OUTDIR   -> OUTDIR/filemgr/* (one payload each: a format byte, 0 plain
                                    or 1 zlib, then the XML command text)
"""
import os
import sys
import zlib

G = "{01020304-0506-0708-090a-0b0c0d0e0f10}"


def f(name, val):
    return '<%s val="%s" />' % (name, val)


def main():
    out = os.path.join(sys.argv[1], "filemgr")
    os.makedirs(out, exist_ok=True)
    entry = (f("Guid", G) + f("GuidParent", G.upper()) + f("FileDisplayName", "Plan \u00e9t\u00e9") +
             f("FileName", "plan") + f("FileExName", "PDF") + f("FileSize", "99") + f("FileType", "1") +
             f("FileUrl", "http://files.test/x") + f("ServerAddrLink", "TCP:127.0.0.1:5000") +
             f("FileCreateTime", "2024-01-01 00:00:00"))
    texts = {
        "login": '<cmd id="8800">' + f("Result", "0") + f("UserID", "7") + f("Right", "1") +
                 f("EnableSaveFile", "1") + "</cmd>",
        "login_bare": '<cmd id="8800" />',
        "sendfile": '<cmd id="8802">' + f("Guid", G) + f("Result", "8200") + f("CheckCode", "5") +
                    f("SrvAppID", "1793") + f("SrvAddrLink", "TCP:1.2.3.4:5") + "</cmd>",
        "recvfile": '<cmd id="8813">' + f("Guid", G) + f("Result", "8193") + "</cmd>",
        "files": '<cmd id="8804"><File>' + entry + "</File><File /><File>" + entry + "</File></cmd>",
        "dirs": '<cmd id="8808"><FileDir>' + f("Guid", G) + f("FileDisplayName", "d") + "</FileDir></cmd>",
        "rename": '<cmd id="8811">' + f("Guid", G) + f("Result", "0") + f("FileDisplayName", "x" * 300) + "</cmd>",
        "move": '<cmd id="8812">' + f("Guid", G) + f("ParentGuid", G) + f("Result", "0") + "</cmd>",
        "deleted": '<cmd id="8806">' + f("Guid", G[1:-1]) + "</cmd>",
    }
    for name, text in texts.items():
        data = text.encode("utf-8")
        with open(os.path.join(out, name), "wb") as fh:
            fh.write(b"\x00" + data)
        with open(os.path.join(out, name + ".z"), "wb") as fh:
            fh.write(b"\x01" + zlib.compress(data))


if __name__ == "__main__":
    main()
