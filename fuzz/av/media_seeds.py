"""Seeds of the media transport's fuzz targets, from the wire layouts (struct and xml.etree
only; make_corpus.py writes them):
    fuzz_media_command   the server's commands 8702, 8704, 8705, 8708, 8709 and near misses
    fuzz_media_channel   channel login replies, AV data and QoS messages at and past their
                         lengths
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

GUID = "{0a0b0c0d-1112-1314-2122-232425262728}"


def write(seeds, name, data):
    seeds[name] = data


def command(cmd_id, fields):
    root = ET.Element("cmd", {"id": str(cmd_id)})
    for name, value in fields:
        ET.SubElement(root, name, {"val": str(value)})
    return ET.tostring(root, encoding="unicode").encode("utf-8")


def seeds():
    cmd = {}
    write(cmd, "login_rep", command(8702, [("Result", 0), ("Guid", GUID), ("FrontUserID", -1), ("MixerUserID", 7)]))
    write(cmd, "recv_rep", command(8704, [("Guid", GUID), ("FrontUserID", 1002), ("MediaID", 0), ("MediaType", 2),
                                          ("SrcUserID", 1001), ("Recv", 1), ("ChannelID", 4097),
                                          ("ChannelCheckCode", -1059061759)]))
    write(cmd, "send_enable", command(8705, [("Guid", GUID), ("FrontUserID", 1001), ("MediaID", 240),
                                             ("MediaType", 2), ("Send", 1), ("ChannelID", 4098),
                                             ("ChannelCheckCode", 12)]))
    write(cmd, "pause_rep", command(8708, [("Guid", GUID), ("SrcUserID", 1001), ("MediaID", 0), ("MediaType", 1),
                                           ("Pause", 1), ("Result", 0)]))
    write(cmd, "bye", command(8709, [("Guid", GUID)]))
    write(cmd, "no_id", b'<cmd><Result val="0" /></cmd>')
    write(cmd, "other_root", b'<command id="8702" />')
    write(cmd, "cut", command(8702, [("Result", 0)])[:-4])
    write(cmd, "short_guid", command(8704, [("Guid", GUID[:-2]), ("Recv", 1)]))

    ch = {}
    write(ch, "send_login_rep", bytes([17, 0, 0, 0, 0, 0]))
    write(ch, "recv_login_rep_short", bytes([18, 0, 0, 0, 0]))
    write(ch, "recv_login_rep_long", bytes([18, 1, 0, 0, 0, 0, 0]))
    unit = struct.pack("<HH", 1 | 1 << 4 | 7 << 8 | 1 << 12, 9) + struct.pack("<H", 3 << 11) + bytes(range(40))
    write(ch, "av_data", bytes([5]) + unit)
    write(ch, "av_data_longest", bytes([5]) + bytes(1429))
    write(ch, "qos_too_long", bytes([6]) + bytes(1430))
    write(ch, "state", bytes([6]) + struct.pack("<8BHHH", 2, 10, 2, 1, 0, 20, 3, 0, 2, 300, 17))
    write(ch, "window", bytes([6]) + struct.pack("<BHHH", 0x13, 7, 80, 60))
    write(ch, "two_bytes", bytes([5, 1]))
    return cmd, ch

