#!/usr/bin/python3
"""Seeds of the XML command target: the commands the XML helper tests write by hand, and
commands with a field of every kind the readers take (narrow and wide text, integers, GUIDs),
entities, a declaration, deep nesting and the usual near misses.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

GUID = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"


def main():
    out = corpus_util.out_dir(__file__)
    seeds = {}
    for i, text in enumerate(corpus_util.cpp_literals("tests/keystone/baselib/WXmlParserTest.cpp", "<cmd")):
        seeds["test_%02d" % i] = text
    seeds["every_kind"] = ('<cmd id="6612" ver="2.1" seq="17"><Name val="plain" /><Title val="会议室 ✓" />'
                           '<Count val="-2147483648" /><Big val="99999999999" /><Uid val="%s" />'
                           '<Empty val="" /><NoVal /></cmd>' % GUID)
    seeds["entities"] = '<cmd id="6601"><T val="&lt;&amp;&gt;&quot;&apos;&#x4F60;&#20320;" /></cmd>'
    seeds["declaration"] = '<?xml version="1.0" encoding="UTF-8"?>\n<cmd id="1" seq="0"><!-- c --><A val="1" /></cmd>'
    seeds["guid_bad"] = '<cmd id="2"><G val="{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}" /><H val="%s?" /></cmd>' % GUID
    seeds["nested"] = '<cmd id="6602"><User><UserID val="7" /><Name val="a" /></User><User /></cmd>'
    seeds["id_overflow"] = '<cmd id="70000" seq="-1"><x val="0x10" /></cmd>'
    seeds["cut_utf8"] = b'<cmd id="3"><t val="\xe4\xbd'
    seeds["wrong_root"] = '<msg id="5"><a val="1" /></msg>'
    seeds["two_roots"] = '<cmd id="1" /><cmd id="2" />'
    # Nesting past the bound, and markup that TinyXML reads as text, for the depth walk.
    seeds["deep"] = '<cmd id="9">' + "<f>" * 300 + "</f>" * 300 + "</cmd>"
    seeds["hidden_markup"] = (b'<cmd id="9"><!-- <g> --><![CDATA[<g>]]><h v="<g>" /><t>\xe4<g></t>'
                              b'<?xml version="></cmd>"?><!DOCTYPE <g>></cmd>')
    corpus_util.write_corpus(out, "fuzz_xml_command", seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
