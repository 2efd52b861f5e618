"""The seed corpus of fuzz_im_store.

A seed is one byte that chooses the store's handler (0 contact page, 1 presence push,
2 presence answer, 3 delete answer), then the body built by hand from the message layouts
(make_corpus.py holds the protobuf helpers).
make_corpus.py writes it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import friend, lendel, num, varint  # noqa: E402


def contact(user_id, email, first=b"", remark=b"", fstate=1, ustate=1):
    return (num(1, user_id) + lendel(2, email) + lendel(3, first) + lendel(5, remark) + num(6, 1700000000123)
            + num(7, fstate) + num(8, ustate))


page = num(1, 0) + lendel(2, friend) + lendel(2, contact(78, b"a@b", "张".encode(), b"'); DROP TABLE CONTACTS;--"))
faulty = num(1, 0) + lendel(2, contact(5, b"ab\xff", b"\xc3(", b"\xed\xa0\x80", fstate=3))
twice = num(1, 0) + lendel(2, contact(9, b"x@y")) + lendel(2, contact(9, b"z@y", ustate=-1))
states = lendel(1, num(1, 77) + num(3, 0)) + lendel(1, num(1, 999) + num(3, 2))

SEEDS = {
    "page": b"\x00" + page,
    "page_faulty_utf8": b"\x00" + faulty,
    "page_same_id_twice": b"\x00" + twice,
    "page_largest_id": b"\x00" + num(1, 0) + lendel(2, contact((1 << 64) - 1, b"m@x")),
    "push_states": b"\x01" + states,
    "answer_states": b"\x02" + states,
    "delete_answer": b"\x03" + lendel(1, varint(77)) + num(2, 0),
    "delete_refused": b"\x03" + lendel(1, varint(77) + varint(78)) + num(2, 1),
}

