#!/usr/bin/python3
"""Seeds and dictionary of fuzz_contacts_google: feeds of the Google contacts service, shaped
as tests/ui/contacts and tests/peers/contacts_provider.py answer them, with the odd bytes a
provider could send, and the addresses its pages lead to (redirects with a code or a token,
refusals, lures that hold the redirect address elsewhere).

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script; the
dictionary is rewritten only then)
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import corpus_util  # noqa: E402

REDIRECT = "https://login.example.com/cb"


def google_entry(title, *addresses, orgs=(), phones=()):
    e = {"title": {"$t": title, "type": "text"}, "gd$email": [{"address": a, "primary": "true"} for a in addresses]}
    if orgs:
        e["gd$organization"] = [{"gd$orgName": {"$t": n}, "gd$orgTitle": {"$t": t}} for n, t in orgs]
    if phones:
        e["gd$phoneNumber"] = [{"rel": "http://schemas.google.com/g/2005#" + r, "$t": n} for r, n in phones]
    return e


def google_feed(entries):
    return json.dumps({"version": "1.0", "encoding": "UTF-8", "feed": {"entry": entries}})


SEEDS = {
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
    "deep_nesting": '{"feed":{"entry":[' + "[" * 4000 + "]" * 4000 + "]}}",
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

WORDS = ['"feed"', '"entry"', '"title"', '"$t"', '"gd$email"', '"address"', '"gd$organization"',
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
    corpus_util.write_corpus(out, "fuzz_contacts_google", SEEDS)
    if len(sys.argv) == 1:
        with open(os.path.join(HERE, "fuzz_contacts_google.dict"), "w") as f:
            f.write(dictionary(WORDS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
