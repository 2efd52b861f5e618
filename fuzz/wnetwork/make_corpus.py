#!/usr/bin/python3
"""Seeds of the socket layer's fuzz targets, from the wire layouts (struct and base64 only):
  fuzz_proxy_reply     HTTP proxy reply heads (the proxy tests' table) with Basic and NTLM
                       challenges
  fuzz_proxy_stream    whole HTTP tunnel exchanges: CONNECT, Basic, NTLM, the probe request,
                       bodies, cut in pieces
  fuzz_socks_reply     SOCKS4 and SOCKS5 replies with every bound-address type, cut in pieces
  fuzz_ntlm_challenge  NTLM challenge messages, raw and as Base64 text
  fuzz_ping_reply      ICMP echo replies behind an IPv4 header
  fuzz_udp_relay       datagrams from a SOCKS5 relay and from strangers

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import base64
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

NEXT = b"\n#next#\n"


def av_pair(av_id, value):
    return struct.pack("<HH", av_id, len(value)) + value


def challenge(target_name="KVDOMAIN".encode("utf-16-le"), info_offset=None):
    """Type 2: signature, type, target name (len, len, offset 48), flags, server challenge,
    8 reserved bytes, target information (len, len, offset), then both payloads."""
    info = (av_pair(2, target_name) + av_pair(1, "KVPROXY".encode("utf-16-le")) +
            av_pair(7, struct.pack("<Q", 133000000000000000)) + av_pair(0, b""))
    head = b"NTLMSSP\0" + struct.pack("<I", 2)
    head += struct.pack("<HHI", len(target_name), len(target_name), 48)
    head += struct.pack("<I", 0xE2898215) + bytes.fromhex("0123456789abcdef") + b"\0" * 8
    offset = 48 + len(target_name) if info_offset is None else info_offset
    head += struct.pack("<HHI", len(info), len(info), offset)
    return head + target_name + info


def b64(data):
    return base64.b64encode(data)


def ntlm_offer(body=b"x" * 30):
    return (b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
            b"Proxy-Authenticate: Basic realm=\"kv\"\r\nConnection: close\r\nContent-Length: %d\r\n\r\n"
            % len(body) + body)


def ntlm_challenge_reply(body=b"challenge follows!!!", message=None):
    return (b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM " +
            b64(message or challenge()) + b"\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


ESTABLISHED = b"HTTP/1.1 200 Connection established\r\n\r\n"
BASIC_OFFER = b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"kv\"\r\n" \
              b"Content-Length: 0\r\n\r\n"
REFUSED = b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n"


def stream(replies, cuts=b"", flags=0):
    return bytes([flags, len(cuts)]) + cuts + NEXT.join(replies)


def socks(mode, reply, cuts=b""):
    return bytes([mode, len(cuts)]) + cuts + reply


def socks5_reply(code=0, address_type=1, address=b"\xc0\x00\x02\x07", port=40001):
    if address_type == 3:
        address = bytes([len(address)]) + address
    return struct.pack(">BBBB", 5, code, 0, address_type) + address + struct.pack(">H", port)


def icmp_reply(seq, sent, header_words=5, kind=0):
    """IPv4 header (version 4, IHL words) then an echo reply: type, code, checksum,
    identifier (the target writes this process's), sequence, the tick written at sending."""
    ip = bytes([0x40 | header_words]) + b"\0" * (header_words * 4 - 1)
    return ip + struct.pack("<BBHHHI", kind, 0, 0, 0, seq, sent) + b"\x45" * 32


def ping(flags, now, datagram):
    return struct.pack("<BIB", flags, now, len(datagram)) + datagram


def datagram(from_relay, payload):
    return struct.pack("<BH", 1 if from_relay else 0, len(payload)) + payload


def relayed(payload, frag=0, address_type=1, address=b"\xc0\x00\x02\x05", port=5000):
    return struct.pack(">HBB", 0, frag, address_type) + address + struct.pack(">H", port) + payload


# A session packet as a media peer sends it: size, destination session, type 0 version 2.
SESSION_DATA = struct.pack(">HHB", 9, 7, 0x02) + b"ping"


def main():
    out = corpus_util.out_dir(__file__)

    replies = {"test_%02d" % i: t for i, t in enumerate(
        corpus_util.cpp_literals("tests/keystone/wnetwork/ProxyMessageTest.cpp", "HTTP/1"))}
    replies["ntlm_offer"] = ntlm_offer()
    replies["ntlm_challenge"] = ntlm_challenge_reply()
    replies["basic_offer"] = BASIC_OFFER
    replies["chunked"] = b"HTTP/1.1 407 X\r\nTransfer-Encoding: chunked\r\nProxy-Authenticate: NTLM\r\n\r\n"
    corpus_util.write_corpus(out, "fuzz_proxy_reply", replies)

    corpus_util.write_corpus(out, "fuzz_proxy_stream", {
        "connect": stream([ESTABLISHED + b"tunnel bytes"]),
        "connect_cut": stream([ESTABLISHED + b"T"], b"\x01\x02\x03\x05"),
        "connect_name": stream([b"HTTP/1.0 200 OK\r\nProxy-agent: x\r\n\r\n"], flags=1),
        "basic": stream([BASIC_OFFER, b"HTTP/1.1 200 OK\r\n\r\nT"]),
        "ntlm": stream([ntlm_offer(), ntlm_challenge_reply() + ESTABLISHED + b"after"]),
        "ntlm_cut": stream([ntlm_offer(), ntlm_challenge_reply() + ESTABLISHED], b"\x07\x00\x0b"),
        "ntlm_refused": stream([ntlm_offer(), ntlm_challenge_reply() +
                                b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"]),
        "probe": stream([REFUSED, b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nackokTAIL"]),
        "probe_basic": stream([REFUSED, BASIC_OFFER, b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokX"]),
        "probe_ntlm": stream([REFUSED, ntlm_offer(), ntlm_challenge_reply() +
                              b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nackZ"], flags=2),
        "len1200": stream([b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 1200\r\n\r\n" +
                           b"y" * 1200]),
        "chunked_challenge": stream([ntlm_offer(), b"HTTP/1.1 407 X\r\nProxy-Authenticate: NTLM " +
                                     b64(challenge()) + b"\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"]),
        "no_blank_line": stream([b"HTTP/1.1 200 OK\r\nServer: x\r\n"]),
    })

    corpus_util.write_corpus(out, "fuzz_socks_reply", {
        "socks4_granted": socks(0, b"\x00\x5a\x01\xbb\xc0\x00\x02\x0a"),
        "socks4_refused": socks(0, b"\x00\x5b\x00\x00\x00\x00\x00\x00"),
        "socks4_name_cut": socks(4, b"\x00\x5a\x00\x00\x00\x00\x00\x00", b"\x01\x03"),
        "socks5_ipv4": socks(1, b"\x05\x00" + socks5_reply()),
        "socks5_domain": socks(1, b"\x05\x00" + socks5_reply(address_type=3, address=b"relay.example.test")),
        "socks5_domain_255": socks(5, b"\x05\x00" + socks5_reply(address_type=3, address=b"r" * 255)),
        "socks5_ipv6": socks(1, b"\x05\x00" + socks5_reply(address_type=4, address=bytes(range(16)))),
        "socks5_refused": socks(1, b"\x05\x00" + socks5_reply(code=5)),
        "socks5_no_method": socks(9, b"\x05\xff"),
        "socks5_password": socks(9, b"\x05\x02\x01\x00" + socks5_reply(), b"\x01\x01\x02"),
        "socks5_password_refused": socks(9, b"\x05\x02\x01\x01"),
        "socks5_bad_type": socks(1, b"\x05\x00" + struct.pack(">BBBB", 5, 0, 0, 9)),
        "udp_ipv4": socks(2, b"\x05\x00" + socks5_reply(port=1080)),
        "udp_password_cut": socks(10, b"\x05\x02\x01\x00" + socks5_reply(port=1080), b"\x02\x00\x03"),
        "udp_domain": socks(2, b"\x05\x00" + socks5_reply(address_type=3, address=b"relay")),
    })

    message = challenge()
    corpus_util.write_corpus(out, "fuzz_ntlm_challenge", {
        "challenge": message,
        "challenge_text": b64(message),
        "cut": message[:40],
        "info_past_end": challenge(info_offset=4000),
        "empty_name": challenge(target_name=b""),
    })

    corpus_util.write_corpus(out, "fuzz_ping_reply", {
        "three_replies": ping(4, 1010, icmp_reply(0, 1000)) + ping(4, 1030, icmp_reply(1, 1000)) +
                         ping(4, 1020, icmp_reply(2, 1000)),
        "each_address": ping(4, 50, icmp_reply(0, 10)) + ping(5, 60, icmp_reply(0, 10)) +
                        ping(6, 70, icmp_reply(1, 10)) + ping(7, 80, icmp_reply(2, 10)),
        "options": ping(4, 500, icmp_reply(0, 400, header_words=7)),
        "other_process": ping(0, 500, icmp_reply(0, 400)),
        "request": ping(4, 500, icmp_reply(0, 400, kind=8)),
        "seq_3": ping(4, 500, icmp_reply(3, 400)),
        "clock_wrap": ping(4, 5, icmp_reply(0, 0xFFFFFFF0)),
        "short": ping(4, 0, icmp_reply(0, 0)[:27]),
        "bad_ihl": ping(4, 0, b"\x4f" + b"\0" * 30),
    })

    corpus_util.write_corpus(out, "fuzz_udp_relay", {
        "relayed": datagram(True, relayed(SESSION_DATA)),
        "stranger": datagram(False, SESSION_DATA),
        "both": datagram(True, relayed(b"a")) + datagram(False, b"b") + datagram(True, relayed(b"", port=1)),
        "relay_domain": datagram(True, relayed(b"x", address_type=3, address=b"\x04host")),
        "relay_short": datagram(True, b"\0\0\0\x01\x7f"),
        "relay_fragment": datagram(True, relayed(b"part", frag=1)),
        "empty": datagram(False, b""),
        "too_long": datagram(False, b"L" * 1600) + datagram(True, relayed(b"M" * 1490)),
    })
    return 0


if __name__ == "__main__":
    sys.exit(main())
