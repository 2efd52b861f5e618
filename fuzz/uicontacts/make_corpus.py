#!/usr/bin/python3
"""Seeds of fuzz_uicontacts_calls: eight bytes of receiver state (flags: 1 signed in,
2 invitation shown, 4 answer awaited, 8 message not read, 16 the command of bytes 1-2 instead of
the chat push; then which id the inviter shown, the account, the invited contact and the
invited meeting are: 0 the message's fromid, 1 its toid, 2 its meetingid, 3 none, more another
number; a spare byte), then a chat message (IMMsgData) built by hand from the message layout,
with the invitation (MeetingInviteReq) or the answer (MeetingInviteRsp) inside, as in
tests/ui/contacts/CallRulesTest.cpp.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

FROM, TO, MEETING, NONE, OTHER = 0, 1, 2, 3, 9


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


def state(flags, inviter=NONE, account=TO, invited=NONE, meeting=NONE, command=1026):
    return struct.pack(">BHBBBBB", flags, command, inviter, account, invited, meeting, 0)


def chat(msgtype, content=b"", fromid=5, toid=1001, meetingid=885500, devicetype=5):
    out = num(1, msgtype) + num(2, 1700000000) + lendel(3, content) + num(5, fromid) + num(6, toid)
    if meetingid:
        out += num(12, meetingid)
    return out + num(8, devicetype)


def invite(name, email=b"ann.lee@example.org", subject="邀请你进行视频会议。".encode()):
    return lendel(1, name) + lendel(2, email) + lendel(3, subject)


def answer(accept, devicetype=0):
    return num(1, devicetype) + num(2, accept)


SIGNED_IN, SHOWN, AWAITING, UNREAD, COMMAND = 1, 2, 4, 8, 16
AWAITED = dict(account=TO, invited=FROM, meeting=MEETING)

SEEDS = {
    "invite": state(SIGNED_IN) + chat(256, invite(b"Ann Lee")),
    "invite_markup_name": state(SIGNED_IN) + chat(256, invite(b"<i>x</i>")),
    "invite_chinese_name": state(SIGNED_IN) + chat(256, invite("陈静".encode())),
    "invite_while_shown": state(SIGNED_IN | SHOWN, inviter=OTHER) + chat(256, invite(b"Bob"), devicetype=3),
    "invite_from_self": state(SIGNED_IN, account=FROM) + chat(256, invite(b"me")),
    "invite_bad_content": state(SIGNED_IN) + chat(256, b"\x0a\xff\xff"),
    "invite_signed_out": state(0) + chat(256, invite(b"Ann")),
    "invite_unread": state(SIGNED_IN | UNREAD) + chat(256, invite(b"Ann")),
    "invite_other_command": state(SIGNED_IN | COMMAND, command=1025) + chat(256, invite(b"Ann")),
    "answer_refused": state(SIGNED_IN | AWAITING, **AWAITED) + chat(257, answer(0)),
    "answer_accepted": state(SIGNED_IN | AWAITING, **AWAITED) + chat(257, answer(1)),
    "answer_busy_no_meeting": state(SIGNED_IN | AWAITING, account=TO, invited=FROM, meeting=OTHER)
    + chat(257, answer(2, 3), meetingid=0),
    "answer_accept_3": state(SIGNED_IN | AWAITING, **AWAITED) + chat(257, answer(3)),
    "answer_other_sender": state(SIGNED_IN | AWAITING, account=TO, invited=OTHER, meeting=MEETING)
    + chat(257, answer(0)),
    "answer_other_meeting": state(SIGNED_IN | AWAITING, account=TO, invited=FROM, meeting=OTHER)
    + chat(257, answer(0)),
    "answer_not_awaited": state(SIGNED_IN, **AWAITED) + chat(257, answer(0)),
    "answer_negative_accept": state(SIGNED_IN | AWAITING, **AWAITED) + chat(257, answer((1 << 64) - 1)),
    "withdraw_by_inviter": state(SIGNED_IN | SHOWN, inviter=FROM) + chat(259),
    "withdraw_too_by_inviter": state(SIGNED_IN | SHOWN, inviter=FROM) + chat(264),
    "withdraw_by_another": state(SIGNED_IN | SHOWN, inviter=OTHER) + chat(259),
    "largest_ids": state(SIGNED_IN | AWAITING, **AWAITED)
    + chat(257, answer(0), fromid=(1 << 64) - 1, toid=(1 << 32) - 1, meetingid=(1 << 64) - 1),
    "no_message": state(SIGNED_IN),
}


def main():
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_uicontacts_calls", SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
