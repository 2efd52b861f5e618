#!/usr/bin/python3
"""Seeds of the relay-packet fuzz targets: fuzz_t5_packets (header + body),
fuzz_t5_device_info (bodies), and fuzz_t5_framing (two control bytes, then a stream of
packets).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)

Headers are packed with struct from the wire layout (little-endian: version i16, command u16,
packetid u32, length u32, t5id u64, sessionid u32, serverid u32, status i16); bodies are
protocol-buffer bytes written by hand.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def varint(n):
    n &= (1 << 64) - 1
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def field(number, value):
    if isinstance(value, (bytes, str)):
        data = value.encode("utf-8") if isinstance(value, str) else value
        return varint(number << 3 | 2) + varint(len(data)) + data
    return varint(number << 3) + varint(value)


def packet(command, packetid, body=b"", t5id=77, session=0, server=0, status=0):
    return struct.pack("<hHIIQIIh", 1, command, packetid, len(body), t5id, session, server, status) + body


INFO = b"".join([field(1, 81234567890), field(2, "三楼会议室"), field(3, "1920,1080;1280,720"),
                 field(4, "1920,1080"), field(5, "356938035643809"), field(6, "sys 4.4"), field(7, "2.4.17"),
                 field(8, 1), field(9, "192.0.2.7"), field(10, "255.255.255.0"), field(11, "192.0.2.1"),
                 field(12, "192.0.2.53"), field(13, 3), field(14, 65), field(15, 2), field(16, 1)])
DEVICES = field(1, 0) + field(1, 2) + field(2, 1) + field(3, 1) + field(4, 2)
DEVICES_PACKED = field(1, b"\x00\x02") + field(2, b"\x01")
STATE_RSP = field(1, 5) + field(2, 1) + field(3, 3)


def main():
    out = corpus_util.out_dir(__file__)
    packets = {
        "heartbeat_rsp": packet(3, 1),
        "control_rsp": packet(273, 2, field(1, 9) + field(2, 1), session=9, server=8),
        "control_taken": packet(273, 0),
        "info_rsp": packet(319, 4, INFO),
        "state_rsp": packet(327, 3, STATE_RSP),
        "state_rsp_bad_state": packet(327, 3, field(1, 5) + field(2, 1) + field(3, 5)),
        "name_rsp": packet(331, 5, field(1, 5) + field(2, "名字")),
        "resolution_rsp": packet(333, 6, field(1, "1280,720")),
        "set_device_rsp": packet(341, 7, DEVICES),
        "device_list_rsp_cut": packet(343, 8, DEVICES[:-1]),
        "push_state": packet(320, 0, field(1, 3)),
        "push_devices_packed": packet(344, 0, DEVICES_PACKED),
        "push_level": packet(346, 0, field(1, 45)),
        "status_error": packet(309, 1, status=5),
        "status_negative": packet(309, 1, status=-1),
        "skipped": packet(345, 1),
        "short_header": packet(319, 4)[:17],
    }
    infos = {
        "full": INFO,
        "empty": b"",
        "unknown_state": field(13, 7) + field(16, 3),
        "cut_string": field(2, "会议室")[:-2],
        "negative_volume": field(14, -1),
    }
    stream = packets["info_rsp"] + packets["push_level"] + packets["control_taken"] + packets["device_list_rsp_cut"]
    framing = {
        # Control bytes: the body limit (0: 64 bytes, 1: 4 KiB, 2: 1 MiB), the piece-size seed.
        "whole_stream": b"\x02\x00" + stream,
        "small_chunks": b"\x02\x07" + stream,
        "body_above_limit": b"\x00\x05" + packets["info_rsp"] + packets["push_level"],
        "huge_length": b"\x02\x03" + struct.pack("<hHIIQIIh", 1, 319, 4, 0xFFFFFFFF, 77, 0, 0, 0) + INFO,
        "half_a_header": b"\x01\x09" + packets["push_state"] + packets["heartbeat_rsp"][:12],
    }
    corpus_util.write_corpus(out, "fuzz_t5_packets", packets)
    corpus_util.write_corpus(out, "fuzz_t5_device_info", infos)
    corpus_util.write_corpus(out, "fuzz_t5_framing", framing)


if __name__ == "__main__":
    main()
