#!/usr/bin/python3
"""Seeds of fuzz_app_weburl: web links on the default host (www.korvani.com) as the tests of
tests/app/WebUrl*Test.cpp write them, their parameter texts, and "key\\ntext" inputs for
SplitCmd.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

MARKER = "korvani://www.korvani.com/"

# The parameter texts of the tests' links.
TEXTS = {
    "join": "cmd=1;roomNum=7;nickname=Ann;email=ann@x.org",
    "quoted_name": 'cmd=1;roomNum=7;nickname="Ann"',
    "quoted_semicolon": 'cmd=1;roomNum=7;nickname="A;nn"',
    "room_zero": "cmd=1;roomNum=0;nickname=Ann",
    "no_command": "account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69",
    "empty_invitee": "cmd=2;inviteEmail=a,,b",
    "room_too_big": "cmd=1;roomNum=2147483648;nickname=Ann",
    "start": "cmd=3;roomNum=8;account=bob@x.org",
    "host_with_invitees": "cmd=2;account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69;"
                          "inviteEmail=c@x.org,d@x.org",
    "percent": "cmd=1;roomNum=7;nickname=%E5%BC%A0%E4%BC%9F;email=a+b%40x.org%zz",
    "key_inside_value": "cmd=1;roomNum=7;nickname=xemail=y;email=z",
    "running": "cmd=4",
}


def main():
    out = corpus_util.out_dir(__file__)
    seeds = {}
    for name, text in TEXTS.items():
        payload = base64.b64encode(text.encode("utf-8")).decode("ascii")
        seeds["link_" + name] = MARKER + payload
        seeds["text_" + name] = text
    seeds["link_quoted"] = '"' + MARKER + base64.b64encode(TEXTS["join"].encode()).decode() + '"'
    seeds["link_extra_slash"] = MARKER + base64.b64encode(TEXTS["join"].encode()).decode() + "/"
    seeds["link_ends_in_slash"] = MARKER + base64.b64encode(b"cmd=1;roomNum=7;nickname=Anna?").decode()
    seeds["link_host_case"] = "korvani://WWW.korvani.com/" + base64.b64encode(TEXTS["join"].encode()).decode()
    seeds["link_nul"] = MARKER.encode() + base64.b64encode(TEXTS["join"].encode()) + b"\x00O3Jvb21OdW09OQ"
    seeds["split_plain"] = "b=\na=1;b=2"
    seeds["split_quoted"] = 'a=\na="q";b'
    seeds["split_lone_quote"] = 'a=\na="'
    corpus_util.write_corpus(out, "fuzz_app_weburl", seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
