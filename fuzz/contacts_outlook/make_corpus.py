#!/usr/bin/python3
"""Seeds and dictionary of fuzz_contacts_outlook: answers of the Outlook contacts service,
shaped as tests/ui/contacts and tests/peers/contacts_provider.py answer them, with the odd
bytes a provider could send (escapes, NUL, repeated names, other types, next links elsewhere).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script; the
dictionary is rewritten only then)
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import corpus_util  # noqa: E402

BASE = "https://outlook.example.com/api/v2.0/me/contacts"


def outlook_contact(name, *addresses, **fields):
    c = {"DisplayName": name, "EmailAddresses": [{"Name": name, "Address": a} for a in addresses]}
    c.update(fields)
    return c


def outlook_page(contacts, next_link=None):
    root = {"@odata.context": BASE + "/$metadata#Me/Contacts", "value": contacts}
    if next_link is not None:
        root["@odata.deltaLink"] = next_link
    return json.dumps(root)


FULL = outlook_contact("Ann Lee", "ann@example.org", "ann.lee@example.org", MobilePhone1="555-1",
                       BusinessPhones=["555-2", "555-3"], HomePhones=["555-4"], CompanyName="Acme",
                       JobTitle="Engineer", Birthday="1990-01-02T00:00:00Z")

SEEDS = {
    "page_full": outlook_page([FULL, outlook_contact("", "bo@example.org")], BASE + "?$deltatoken=abc"),
    "page_last": outlook_page([]),
    "page_crlf_zero": outlook_page([FULL]).replace(",", ",\r\n") + "0",
    "escapes": '{"value":[{"DisplayName":"A\\u0000nn \\"Q\\" \\\\ \\u00e9 \\ud83d\\ude00",'
               '"EmailAddresses":[{"Address":"nul\\u0000@x.org"},{"Address":"\\u0061@x.org"}]}]}',
    "duplicates_own": outlook_page([outlook_contact("Me", "me@example.org", "cy@example.org"),
                                    outlook_contact("Cy", "cy@example.org", "CY@example.org")]),
    "long_address": outlook_page([outlook_contact("L", "a" * 52 + "@example.org", "a" * 53 + "@example.org")]),
    "odd_types": '{"value":[7,null,[],{"DisplayName":1,"EmailAddresses":{"Address":"x@y"}},'
                 '{"EmailAddresses":[1,{"Address":2},{"Address":"@"}]}],"@odata.deltaLink":3}',
    "foreign_next": outlook_page([FULL], "https://outlook.example.com@evil.example/api"),
    "next_user": outlook_page([], "https://user@outlook.example.com/api"),
    "no_value": '{"@odata.deltaLink":"' + BASE + '?$skip=10"}',
    "cut_short": outlook_page([FULL])[:120],
    "html": "<html><body>Service unavailable</body></html>",
    "array_root": "[" + json.dumps(FULL) + "]0",
    "repeated_names": '{"value":[{"EmailAddresses":[{"Address":"a@x.org"}],"\\u0045mailAddresses":[]}],'
                      '"n":{"\\u00e9":[1],"\\u00e8":2}}',
    "deep_nesting": '{"value":[' + "[" * 4000 + "]" * 4000 + ',{"EmailAddresses":[{"Address":"d@x.org"}]}]}',
    "lone_surrogate": '{"value":[{"DisplayName":"\\ud83d","EmailAddresses":[{"Address":"s@x.org"}]}]}',
    "lone_low_surrogate": '{"value":[{"DisplayName":"\\ud64d\\ude00","EmailAddresses":[{"Address":"s@x.org"}]}]}',
    "bad_utf8": b'{"value":[{"DisplayName":"\xff\xfe","EmailAddresses":[{"Address":"a\xc3@x.org"}]}]}',
}

WORDS = ['"value"', '"EmailAddresses"', '"Address"', '"DisplayName"', '"MobilePhone1"',
         '"BusinessPhones"', '"HomePhones"', '"CompanyName"', '"JobTitle"', '"Birthday"',
         '"@odata.deltaLink"', "}0", "\r\n", "\\u0000", "\\ud83d", "@",
         "https://outlook.example.com", ":443", "user@"]


def entry(word):
    """One dictionary line: the word in quotation marks, with the escapes libFuzzer reads."""
    out = ""
    for ch in word.encode("utf-8"):
        if ch in (0x22, 0x5C):
            out += "\\" + chr(ch)
        elif 0x20 <= ch < 0x7F:
            out += chr(ch)
        else:
            out += "\\x%02x" % ch
    return '"' + out + '"\n'


def dictionary(words):
    return "# The keys and markers of the contacts answers and addresses (made by make_corpus.py).\n" + \
        "".join(entry(w) for w in words)


def main():
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_contacts_outlook", SEEDS)
    if len(sys.argv) == 1:
        with open(os.path.join(HERE, "fuzz_contacts_outlook.dict"), "w") as f:
            f.write(dictionary(WORDS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
