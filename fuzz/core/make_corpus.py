#!/usr/bin/python3
"""Seeds of the conference core's fuzz targets:
  fuzz_conf_msg      the conference commands the message tests write by hand, as the room
                     server frames them (flag 0 plain, 1 zlib), and framing near misses
  fuzz_web_actions   the spyne peer's answers to the actions' calls (../webservice/soap_answers.py)
  fuzz_conf_config   the configuration fixtures of the tests (tests/fixtures/config) and variants
  fuzz_xml_persist   user-settings files with values of every kind, and values to write
Also writes fuzz_web_actions.dict from the WSDL.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "webservice"))
import corpus_util  # noqa: E402
import soap_answers  # noqa: E402

# The actions of the target, in its order, and the command type each reply belongs to.
ACTIONS = [("login", 2), ("third_sync", 10), ("third_login", 2), ("add_meeting", 3), ("del_meeting", 5),
           ("meeting_list", 6), ("mail", 9), ("general_mail", 12), ("invite_text", 11), ("client_version", 13)]

PEER = '<cmd id="6700"><SrcUserID val="5" /><DstUserID val="9" /><msg id="%s">%s</msg></cmd>'
GUID = "{01234567-89ab-cdef-0123-456789abcdef}"

USER_SECTIONS = """<Root>
    <Login>
        <LastUserName>ann@example.test</LastUserName>
        <UserNameList0>ann@example.test</UserNameList0>
        <UserNameList1>bob  lee@example.test</UserNameList1>
        <UserPwd>legacy-secret</UserPwd>
        <SavePwd>1</SavePwd>
        <DisplayName>Ann 李</DisplayName>
        <AccountType>2</AccountType>
    </Login>
    <System>
        <Language>1</Language>
        <AutoRun>-12</AutoRun>
    </System>
    <Network>
        <ProxyType>2</ProxyType>
        <ProxyHost>192.0.2.1</ProxyHost>
        <ProxyPort>1080</ProxyPort>
        <ProxyPwd />
    </Network>
    <Video0>
        <Width>640</Width>
        <Heigth>480</Heigth>
    </Video0>
    <UI>
        <StartPage>2</StartPage>
        <Path><![CDATA[/home/ann/&#x41; docs]]></Path>
    </UI>
</Root>
"""


def framed(text, compressed=False):
    return b"\x01" + zlib.compress(text) if compressed else b"\x00" + text


def conf_msg_seeds():
    seeds = {}
    for i, text in enumerate(corpus_util.cpp_literals("tests/core/ConfMsgReadTest.cpp", "<cmd")):
        seeds["test_%03d" % i] = framed(text, compressed=i % 4 == 3)
    for sub, body in (("6701", '<state val="2" />'), ("6702", '<cmd val="3" /><ID val="1" />'),
                      ("6706", '<Guid val="%s" /><RecvState val="2" />' % GUID), ("6709", '<ParamItem><Name val="PTZ" />'
                                                                                 '<MediaID val="1" /></ParamItem>'),
                      ("6721", '<GUID val="%s" /><Duration val="30" />' % GUID)):
        seeds["peer_" + sub] = framed((PEER % (sub, body)).encode())
        seeds["peer_%s_zlib" % sub] = framed((PEER % (sub, body)).encode(), compressed=True)
    seeds["flag_2"] = b"\x02<cmd id=\"6614\" />"
    seeds["zlib_broken"] = b"\x01" + zlib.compress(b'<cmd id="6614" />')[:-3]
    seeds["zlib_not_xml"] = framed(b"not a command at all", compressed=True)
    seeds["long_sysmsg"] = framed(b'<cmd id="6618"><Type val="5" /><Msg val="' + b"A" * 3000 + b'" /></cmd>', True)
    return seeds


def main():
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_conf_msg", conf_msg_seeds())

    answers = soap_answers.answers()
    web = {}
    for index, (action, kind) in enumerate(ACTIONS):
        for name, (answer_kind, http) in answers.items():
            if answer_kind == kind:
                web["%s_%s" % (action, name)] = bytes([index]) + http
    web["login_empty_200"] = b"\x00HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
    corpus_util.write_corpus(out, "fuzz_web_actions", web)
    if len(sys.argv) == 1:
        with open(os.path.join(HERE, "fuzz_web_actions.dict"), "w") as f:
            f.write(soap_answers.dictionary())

    fixture = open(corpus_util.source("tests", "fixtures", "config", "config.xml"), "rb").read()
    third = open(corpus_util.source("tests", "fixtures", "config", "third_config.xml"), "rb").read()
    decl = b'<?xml version="1.0" encoding="UTF-8" ?>\n'
    corpus_util.write_corpus(out, "fuzz_conf_config", {
        "fixtures": fixture + b"\n#third#\n" + third,
        "with_user_sections": fixture + USER_SECTIONS.encode() + b"\n#third#\n" + third,
        "client_only": fixture,
        "vender_sign_short": decl + b"<root><AppCustomParam><Param><Name>venderSign</Name><Value>6b3f</Value>"
                                    b"</Param></AppCustomParam></root>",
        "no_root": decl + b"<Root><Login><LastUserName>x</LastUserName></Login></Root>",
        "cut": fixture[:len(fixture) // 2],
        "third_only": b"\n#third#\n" + third,
    })

    def persist(number, value, text):
        return struct.pack("<iB", number, len(value)) + value + text

    corpus_util.write_corpus(out, "fuzz_xml_persist", {
        "fixture": persist(7, b"plain value", fixture + USER_SECTIONS.encode()),
        "sections_only": persist(-1, "会议 ✓".encode(), decl + USER_SECTIONS.encode()),
        "entity_text": persist(0, b"a &#x41; b", decl + b"<Root />\n"),
        "cdata_end": persist(1, b"]]> &#x", decl + b"<Root />\n"),
        "spaces": persist(2, b"  two  spaces  ", decl + b"<Root><Fuzz><Text>old</Text></Fuzz></Root>\n"),
        "control_chars": persist(3, b"tab\there\x01", decl + b"<Root />\n"),
        "bad_utf8": persist(4, b"\xc3\x28", decl + b"<Root />\n"),
        "unreadable": persist(5, b"v", b"<Root><Login>"),
        "empty_file": persist(6, b"v", b""),
        "comment_and_root": persist(9, b"v", decl + b"<!-- keep me -->\n<root><Version>1</Version></root>\n"
                                              + USER_SECTIONS.encode()),
    })
    return 0


if __name__ == "__main__":
    sys.exit(main())
