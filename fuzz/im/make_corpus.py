#!/usr/bin/python3
"""Seeds of fuzz_im_packets (and, in im_client_seeds.py and im_store_seeds.py, of
fuzz_im_client and fuzz_im_store), each built by hand from the wire layouts: the 38-byte
little-endian header (version, command, packet id, length, from, to, session, server,
status), and protobuf keys (field number << 3 | wire type) with varints and length-prefixed
fields.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402


def varint(v):
    v &= (1 << 64) - 1
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        out.append(b | (0x80 if v else 0))
        if not v:
            return bytes(out)


def num(field, v):
    return varint(field << 3) + varint(v)


def lendel(field, data):
    return varint(field << 3 | 2) + varint(len(data)) + data


def header(command, length, packet_id=1, from_id=12, to_id=0, status=0):
    return struct.pack("<hHIIqqiih", 1, command, packet_id, length, from_id, to_id, 0, 0, status)


invite = lendel(1, b"Ann") + lendel(2, b"b@c") + lendel(3, b"hello")
chat = num(1, 256) + lendel(3, invite) + num(4, 0) + num(5, 5) + num(6, 6) + num(8, 0) + num(9, 0) + num(12, 9)
friend = num(1, 77) + lendel(2, b"f@g") + lendel(5, b"Friend") + num(6, 1000) + num(7, 1) + num(8, -1)
group = num(1, 3) + lendel(2, b"team") + num(3, 1) + num(9, 2)

SEEDS = {
    "login_rsp": num(2, 257),
    "kick": num(1, 0) + num(2, 3),
    "state_infos": lendel(1, num(1, 5) + num(3, 1)) + lendel(1, num(1, 6) + num(3, -1)),
    "chat_invitation": chat,
    "msg_list": lendel(1, chat) + lendel(1, num(1, 1) + lendel(3, b"hi")),
    "unread": lendel(1, num(1, 2) + lendel(2, chat)),
    "notify_rsp": num(1, 0) + lendel(2, lendel(1, chat)),
    "friend_list": num(1, 0) + lendel(2, friend) + lendel(2, friend),
    "import_rsp": num(1, 3) + num(2, 0) + num(3, 10) + num(5, 512),
    "relation_rsp": lendel(1, varint(5) + varint(6)) + num(2, 0) + num(3, 99),
    "group_info": lendel(1, group),
    "group_members": num(1, 3) + lendel(2, num(1, 5) + num(2, 1)),
    "invite_rsp": num(1, 3) + num(2, 2) + lendel(3, lendel(1, b"subject") + num(2, 7)),
    "unknown_fields": num(20, 5) + lendel(21, b"hi") + varint(22 << 3 | 5) + b"\x01\x02\x03\x04",
    "group_mod_rsp": num(1, 3) + num(2, 7) + num(3, 100),
    "header_heartbeat": header(3, 0),
    "header_status_minus_2": header(257, 2, status=-2) + num(2, 0),
    "packet_chat_push": header(1026, len(chat)) + chat,
}


def main():
    # The client and store seeds build on the helpers above.
    import im_client_seeds
    import im_store_seeds

    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_im_packets", SEEDS)
    corpus_util.write_corpus(out, "fuzz_im_client", im_client_seeds.SEEDS)
    corpus_util.write_corpus(out, "fuzz_im_store", im_store_seeds.SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
