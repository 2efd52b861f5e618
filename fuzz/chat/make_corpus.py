#!/usr/bin/python3
"""Seeds of fuzz_chat_received: chat texts as a peer sends them, in UTF-16 little-endian
(lone surrogates included), with character entities, markup and emoticon keys.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

TEXTS = {
    "plain": "hello",
    "cjk": "你好，世界",
    "markup": "<b>bold</b> <img src=file:///etc/passwd width=9999>",
    "forged_system": "系统消息[10:00:00] :<br>text",
    "entities": "&lt;i&gt; &amp;amp; &quot;q&quot; &#20320;&nbsp;&#0; &#1114112; &#55296;",
    "cut_entities": "&lt &#; &#x41; &amp",
    "keys": "/:E7(HUAIX)/:E4(OK)/:E7(huaix)",
    "unknown_key": "/:E4(ZZ)",
    "short_keys": "/:E9(HU",
    "key_at_end": "a/:E",
    "key_without_digit": "/:Ex(OK)",
    "key_with_entity": "/:E9(&lt;b&gt;)",
    "emoji": "\U0001F601 /:E4(NO)",
}


def utf16(text):
    return text.encode("utf-16-le", "surrogatepass")


def main():
    out = corpus_util.out_dir(__file__)
    seeds = {name: utf16(text) for name, text in TEXTS.items()}
    # Lone surrogates, which a peer's UTF-16 may carry.
    seeds["lone_surrogates"] = struct.pack("<5H", 0xD800, ord("a"), 0xDC00, 0xDBFF, ord("/"))
    seeds["odd_length"] = utf16("/:E4(OK)") + b"\x41"
    corpus_util.write_corpus(out, "fuzz_chat_received", seeds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
