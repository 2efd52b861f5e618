#!/usr/bin/python3
"""Seeds and dictionaries of the contact import fuzz targets: answers of the Outlook contacts
service (fuzz_contacts_outlook) and of the Google contacts feed with the addresses the
provider's pages lead to (fuzz_contacts_google), shaped as tests/ui/contacts and
tests/peers/contacts_provider.py answer them, with the odd bytes a provider could send.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script; the
dictionaries are rewritten only then)
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import corpus_util  # noqa: E402

REDIRECT = "https://login.example.com/cb"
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


def google_entry(title, *addresses, orgs=(), phones=()):
    e = {"title": {"$t": title, "type": "text"}, "gd$email": [{"address": a, "primary": "true"} for a in addresses]}
    if orgs:
        e["gd$organization"] = [{"gd$orgName": {"$t": n}, "gd$orgTitle": {"$t": t}} for n, t in orgs]
    if phones:
        e["gd$phoneNumber"] = [{"rel": "http://schemas.google.com/g/2005#" + r, "$t": n} for r, n in phones]
    return e


def google_feed(entries):
    return json.dumps({"version": "1.0", "encoding": "UTF-8", "feed": {"entry": entries}})


FULL = outlook_contact("Ann Lee", "ann@example.org", "ann.lee@example.org", MobilePhone1="555-1",
                       BusinessPhones=["555-2", "555-3"], HomePhones=["555-4"], CompanyName="Acme",
                       JobTitle="Engineer", Birthday="1990-01-02T00:00:00Z")

OUTLOOK = {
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
    "bad_utf8": b'{"value":[{"DisplayName":"\xff\xfe","EmailAddresses":[{"Address":"a\xc3@x.org"}]}]}',
}

GOOGLE = {
    "feed_full": google_feed([
        google_entry("Bo", "bo@example.org", "bo2@example.org", orgs=[("", "Lead"), ("Beta", "CEO")],
                     phones=[("mobile", "555-1"), ("work", "555-2"), ("mobile", "555-3")]),
        google_entry("", "cy@example.org"),
    ]),
    "feed_quoted": '"' + google_feed([google_entry("Dee", "dee@example.org")]) + '"',
    "feed_newlines": google_feed([google_entry("Eve", "eve@example.org")]).replace(",", ",\r\n").replace(":", ":\n"),
    "feed_empty": '{"feed":{}}',
    "feed_escapes": '{"feed":{"entry":[{"title":{"$t":"F\\u0000\\u00e9"},"gd$email":[{"address":"f\\u0000@x.org"},'
                    '{"address":"f@x.org"}],"gd$organization":[{"gd$orgName":{"$t":"\\u0000"}}]}]}}',
    "feed_odd_types": '{"feed":{"entry":[1,{"title":"t","gd$email":{"address":"a@b"}},'
                      '{"gd$email":[{"address":7}],"gd$phoneNumber":[{"rel":1,"$t":2}]}]}}',
    "feed_own": google_feed([google_entry("Me", "me@example.org", "me@example.org ")]),
    "quote_alone": '"',
    "redirect_code": REDIRECT + "?code=4/0Ab_c-d&scope=contacts",
    "redirect_token": REDIRECT + "#access_token=ya29.A-b_c&token_type=Bearer&expires_in=3599",
    "token_tail": REDIRECT + "#access_token=ya29.tail",
    "empty_code": REDIRECT + "?code=&state=1",
    "refusal": REDIRECT + "?error=access_denied&state=1",
    "lure": "https://evil.example/x?next=" + REDIRECT + "#access_token=STOLEN&code=X",
    "mixed_case_keys": "https://g.example/x?CODE=abc&b=1&Oauth_Token=def&Access_Token=ghi",
    "bad_utf8": b"https://login.example.com/cb?code=\xff\xfe&x",
}

OUTLOOK_DICT = ['"value"', '"EmailAddresses"', '"Address"', '"DisplayName"', '"MobilePhone1"',
                '"BusinessPhones"', '"HomePhones"', '"CompanyName"', '"JobTitle"', '"Birthday"',
                '"@odata.deltaLink"', "}0", "\r\n", "\\u0000", "\\ud83d", "@",
                "https://outlook.example.com", ":443", "user@"]
GOOGLE_DICT = ['"feed"', '"entry"', '"title"', '"$t"', '"gd$email"', '"address"', '"gd$organization"',
               '"gd$orgName"', '"gd$orgTitle"', '"gd$phoneNumber"', '"rel"', "mobile", "work", "\r\n",
               "\n", "\\u0000", "@", REDIRECT, "?code=", "#access_token=", "oauth_token=", "&"]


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
    for target, seeds, words in (("fuzz_contacts_outlook", OUTLOOK, OUTLOOK_DICT),
                                 ("fuzz_contacts_google", GOOGLE, GOOGLE_DICT)):
        corpus_util.write_corpus(out, target, seeds)
        if len(sys.argv) == 1:
            with open(os.path.join(HERE, target + ".dict"), "w") as f:
                f.write(dictionary(words))
    return 0


if __name__ == "__main__":
    sys.exit(main())
