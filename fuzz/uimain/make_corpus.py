#!/usr/bin/python3
"""Seeds of the sign-in fuzz target fuzz_uimain_thirdlogin: addresses a provider's pages reach
(redirects with and without a token, refusals, lures that hold the redirect address in their
query) and user-information answers, as in tests/ui/main/ThirdLoginReaderTest.cpp.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

REDIRECT = "https://accounts.example.com/cb"

SEEDS = {
    "google_redirect": REDIRECT + "#access_token=ya29.A-b_c&token_type=Bearer&expires_in=3599",
    "google_tail": REDIRECT + "#access_token=ya29.tail",
    "facebook_redirect": REDIRECT + "?#access_token=EAAB&data_access_expiration_time=1",
    "empty_token": REDIRECT + "#access_token=&token_type=Bearer",
    "refusal": REDIRECT + "#error=access_denied&error_reason=user_denied",
    "lure_query": "http://127.0.0.1:9/other?next=" + REDIRECT + "#access_token=X",
    "user_info_page": "https://www.googleapis.com/userinfo/v2/me?alt=json&oauth_token=ya29.S3cr3t",
    "mixed_case_keys": "https://g.example/x?ACCESS_TOKEN=abc&b=1&Oauth_Token=def",
    "google_answer": '{"id":"1","email":"ann@example.org","given_name":"Ann","family_name":"Lee","locale":"en"}',
    "facebook_answer": '{"email":"bo@example.org","first_name":"Bo","last_name":"Chen","locale":"zh_CN"}',
    "odd_values": '{"email":7,"first_name":null,"last_name":["x"]}',
    "page": "<html><body>Service unavailable</body></html>",
    "cut_short": '{"email":"ann@',
    "utf8_names": '{"given_name":"\u738b","family_name":"\u00e9"}',
    "bad_utf8": b"https://accounts.example.com/cb#access_token=\xff\xfe&x",
    # "\u0130" lower-cases to two UTF-16 units: positions in a lowered copy are one off.
    "dotted_capital_i": b"\xc4\xb0access_token=x&y",
}


def main():
    out = corpus_util.out_dir(__file__)
    corpus_util.write_corpus(out, "fuzz_uimain_thirdlogin", SEEDS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
