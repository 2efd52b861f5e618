"""The seed corpus of fuzz_im_client.

A seed is one byte that chooses how the stream is cut (0: whole), then a stream of packets
built by hand from the wire layouts (make_corpus.py holds the header and protobuf helpers).
The answers use the packet ids under which fuzz_im_client keeps its requests waiting: 0 log-in
(257), 1 log-out (259), 9 contact page (523), 14 chat message (1025), 16 history (1037),
18 heartbeat (3).
make_corpus.py writes it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import chat, friend, header, lendel, num  # noqa: E402


def packet(command, body=b"", packet_id=0, status=0):
    return header(command, len(body), packet_id=packet_id, status=status) + body


page = num(1, 0) + lendel(2, friend) + lendel(2, friend)
answers = (packet(257, num(2, 0), 0) + packet(259, b"", 1, status=1) + packet(523, page, 9)
           + packet(1025, chat, 14) + packet(1037, lendel(1, chat), 16) + packet(3, b"", 18))
pushes = packet(1026, chat, 77) + packet(272, lendel(1, num(1, 5) + num(3, 1)), 78) + packet(260, num(1, 0), 79)

SEEDS = {
    "answers_whole": b"\x00" + answers,
    "answers_cut": b"\x07" + answers,
    "pushes_cut": b"\x2a" + pushes,
    "late_and_unknown": b"\x00" + packet(523, page, 9) + packet(523, page, 9) + packet(2) + packet(1538),
    "status_7_and_negative": b"\x03" + packet(257, b"\xff", 0, status=7) + packet(259, b"", 1, status=-3),
    "header_split": b"\x01" + packet(1026, chat, 5),
    "over_the_bound": b"\x00" + header(1026, 1 << 20) + b"\x00" * 16,
}

