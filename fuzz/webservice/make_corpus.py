#!/usr/bin/python3
"""Seeds of the web-service fuzz targets: the spyne peer's answers to every operation
(soap_answers.py), bare and in HTTP replies, whole, chunked and cut short, and faults. The
first byte of each picks the operation (its command type - 1). Also writes the targets'
dictionary from the WSDL.

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
import corpus_util  # noqa: E402
import soap_answers  # noqa: E402


def chunked(http):
    head, body = http.split(b"\r\n\r\n", 1)
    lines = [l for l in head.split(b"\r\n") if not l.lower().startswith(b"content-length")]
    cut = len(body) // 2
    return (b"\r\n".join(lines) + b"\r\nTransfer-Encoding: chunked\r\n\r\n" +
            b"%x\r\n" % cut + body[:cut] + b"\r\n" + b"%x\r\n" % (len(body) - cut) + body[cut:] + b"\r\n0\r\n\r\n")


def main():
    out = corpus_util.out_dir(__file__)
    seeds = {}
    for name, (kind, http) in soap_answers.answers().items():
        seeds[name] = bytes([kind - 1]) + http
        if "_" not in name:
            seeds[name + "_bare"] = bytes([kind - 1]) + http.split(b"\r\n\r\n", 1)[1]
    seeds["loginUser_chunked"] = bytes([1]) + chunked(seeds["loginUser"][1:])
    seeds["getRoominfo_cut"] = seeds["getRoominfo"][:len(seeds["getRoominfo"]) * 2 // 3]
    seeds["empty_200"] = bytes([1]) + b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n"
    seeds["not_found"] = bytes([5]) + b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"
    for target in ("fuzz_soap_response", "fuzz_webservice_call"):
        corpus_util.write_corpus(out, target, seeds)
        if len(sys.argv) == 1:
            with open(os.path.join(HERE, target + ".dict"), "w") as f:
                f.write(soap_answers.dictionary())
    return 0


if __name__ == "__main__":
    sys.exit(main())
