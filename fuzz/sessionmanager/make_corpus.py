#!/usr/bin/python3
"""Seeds of the session-layer fuzz targets, from the wire layout of session packets (a
5-byte header: size, destination session, type << 4 | version 2; big-endian fields) and the
address-list texts of the tests:
  fuzz_session_packets   packets of every type, whole and in a stream
  fuzz_session_stream    scripts of a peer and a client around one session (see the target)
  fuzz_session_security  payloads of every length class with their keys
  fuzz_listen_routing    raw applications and the first bytes of new connections
  fuzz_address_lists     server and interface lists

usage: make_corpus.py [OUT_DIR]   (default: the corpus folder beside this script)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus_util  # noqa: E402

DATA, REQ, ACK, BYE, REREQ, DATAACK, ACTIVE, PING, PINGREP = range(9)
LOCAL, PEER, APP = 0x0102, 0x0A0B, 7


def header(size, dst, kind):
    return struct.pack(">HHB", size, dst, kind << 4 | 2)


def data(dst, payload, seq=None):
    if seq is None:
        return header(5 + len(payload), dst, DATA) + payload
    return header(7 + len(payload), dst, DATA) + struct.pack(">H", seq) + payload


def req(app, src, session_type, offered=b"\x00\x01"):
    return struct.pack(">HHBBHH", 10 + len(offered), 0, REQ << 4 | 2, len(offered) << 4 | session_type, app,
                       src) + offered


def ack(dst, security, result, src, last):
    return struct.pack(">HHBBHH", 10, dst, ACK << 4 | 2, security << 4 | result, src, last)


def rereq(dst, security, session_type, app, src, last):
    return struct.pack(">HHBBHHH", 12, dst, REREQ << 4 | 2, security << 4 | session_type, app, src, last)


def dataack(dst, seq):
    return struct.pack(">HHBBH", 8, dst, DATAACK << 4 | 2, 1, seq)


def ping(kind, address, tick):
    return struct.pack(">HHBII", 13, 0, kind << 4 | 2, address, tick)


# --- the session stream's steps -------------------------------------------------------------
TCP, CONTROL, SECURE, ACK_NOW = 1, 2, 4, 8


def s_data(seq, body):
    return struct.pack(">BHB", 0, seq, len(body)) + body


def s_raw(body):
    return bytes([1, len(body)]) + body


def s_deliver(count=0):
    return bytes([2, count])


def s_take(count=15):
    return bytes([3, count])


def s_dataack(seq):
    return struct.pack(">BH", 4, seq)


def s_send(length):
    return bytes([5, length])


def s_rereq(last, flags=0):
    return struct.pack(">BBH", 6, flags, last)


def s_next(body):
    return bytes([11, len(body)]) + body


ACTIVE_STEP, BYE_STEP, CLOSE_STEP, TIMEOUT_STEP = bytes([7]), bytes([8]), bytes([9]), bytes([10])


def script(mode, *steps):
    return bytes([mode]) + b"".join(steps)


def stream_seeds():
    ctl = TCP | CONTROL
    return {
        "control_in_order": script(ctl, s_data(0, b"one"), s_next(b"two"), s_next(b"three"), s_deliver(), s_take()),
        "control_wrap_cut": script(ctl, s_data(65534, b"a"), s_next(b"b"), s_next(b"c"), s_next(b"d"),
                                   s_deliver(3), s_deliver(3), s_deliver(5), s_deliver(), s_take()),
        "control_duplicate": script(ctl, s_data(5, b"x"), s_data(5, b"x again"), s_next(b"y"), s_deliver(),
                                    s_take()),
        "control_held": script(ctl, s_data(0, b"p"), *[s_next(b"%d" % i) for i in range(24)], s_deliver(),
                               s_take(3), s_deliver(), s_take(), s_take()),
        "control_acks_now": script(ctl | ACK_NOW, s_data(9, b"a"), s_next(b"b"), s_deliver(), TIMEOUT_STEP,
                                   s_take()),
        "sends_and_acks": script(ctl, s_send(10), s_send(20), s_send(1), s_dataack(1), s_deliver(), s_send(4),
                                 s_dataack(7), s_deliver()),
        "reconnect_zero": script(ctl, s_send(3), s_send(3), s_send(3), s_rereq(0), ACTIVE_STEP, s_deliver(),
                                 s_take()),
        "reconnect_one": script(ctl, s_data(0, b"in"), s_deliver(), s_send(3), s_send(3), s_send(3), s_rereq(1),
                                s_send(2), ACTIVE_STEP, s_deliver(), s_next(b"more"), s_deliver(), s_take()),
        "reconnect_after_ack": script(ctl, s_send(3), s_send(3), s_dataack(0), s_deliver(), s_rereq(0),
                                      ACTIVE_STEP, s_deliver()),
        "reconnect_refused": script(ctl, s_send(1), s_rereq(0, 1), s_rereq(0, 2), ACTIVE_STEP, s_deliver()),
        "closed_then_back": script(ctl, s_send(5), CLOSE_STEP, s_send(5), s_rereq(0), s_data(3, b"z"),
                                   s_deliver(), s_take()),
        "media_secure_cut": script(TCP | SECURE, s_data(0, b"scrambled payload"), s_next(b"and more!"),
                                   s_deliver(1), s_deliver(1), s_deliver(2), s_deliver(), s_take()),
        "control_secure": script(ctl | SECURE, s_data(1, b"12345678"), s_next(b"123"), s_deliver(), s_take()),
        "udp_media": script(0, s_data(0, b"u1"), s_next(b"u2"), s_deliver(), s_take(), s_rereq(0),
                            s_data(0, b"u3"), s_deliver(), s_take(), BYE_STEP, s_deliver()),
        "udp_secure": script(SECURE, s_data(0, b"abcdefgh"), s_deliver(), s_take(), CLOSE_STEP),
        "raw_broken": script(ctl, s_data(0, b"ok"), s_raw(b"\x00\x03\x01\x02\x22"), s_deliver(), s_take()),
        "raw_packets": script(ctl, s_raw(data(LOCAL, b"raw", seq=4) + dataack(LOCAL, 0) + header(5, LOCAL, ACTIVE)),
                              s_deliver(), s_take()),
        "bye": script(ctl, s_data(0, b"last"), s_deliver(), BYE_STEP, s_deliver(), s_take()),
    }


def main():
    out = corpus_util.out_dir(__file__)

    packets = [data(1, b"media"), data(1, b"control", seq=0), req(APP, 0x0333, 0), req(APP, 0x0333, 1, b""),
               ack(1, 1, 0, 0x0444, 7), ack(1, 0, 15, 0, 0), header(5, 1, BYE), rereq(1, 0, 0, APP, 0x0444, 3),
               dataack(1, 65535), header(5, 1, ACTIVE), ping(PING, 0x7F000001, 1234), ping(PINGREP, 1, 2)]
    seeds = {}
    for i, p in enumerate(packets):
        seeds["packet_%02d" % i] = bytes([1, 15]) + p  # session 1, read 16 bytes at a time
    seeds["stream_cut_1"] = bytes([1, 0]) + b"".join(packets)
    seeds["stream_cut_3"] = bytes([1, 2]) + b"".join(packets)
    seeds["stream_cut_16"] = bytes([1, 15]) + b"".join(packets[:5])
    seeds["wrong_session"] = bytes([2, 4]) + data(1, b"x") + data(2, b"y")
    seeds["bad_version"] = bytes([1, 0]) + struct.pack(">HHB", 5, 1, 0x03)
    seeds["size_below_header"] = bytes([1, 0]) + struct.pack(">HHB", 4, 1, 0x02)
    corpus_util.write_corpus(out, "fuzz_session_packets", seeds)

    corpus_util.write_corpus(out, "fuzz_session_stream", stream_seeds())

    key = struct.pack(">I", 0x6B767331)
    corpus_util.write_corpus(out, "fuzz_session_security", {
        "empty": key + b"\x00",
        "three": key + b"\x00abc",
        "four": key + b"\x04abcd",
        "seven_room": key + b"\x10abcdefg",
        "too_small": key + b"\x01abcdefgh",
        "long": struct.pack(">I", 0xFFFFFFFF) + b"\x02" + bytes(range(256)) * 4 + b"xy",
    })

    def app(flags, pattern):
        return bytes([flags, len(pattern)]) + pattern

    def event(kind, payload):
        return bytes([kind, len(payload)]) + payload

    tcp_new, udp = 1, 0
    corpus_util.write_corpus(out, "fuzz_listen_routing", {
        "http_and_ping": bytes([2]) + app(2, b"GET ") + app(4, b"PING") +
                         event(tcp_new, b"get /index.html HTTP/1.0\r\n\r\n") + event(udp, b"ping me") +
                         event(udp, b"PING") + event(tcp_new | 2, b"GET"),
        "exact": bytes([1]) + app(7, b"\x00KV\x01") + event(tcp_new, b"\x00KV\x01rest") +
                 event(tcp_new | 2, b"\x00kv\x01rest") + event(udp, b"\x00KV\x01x"),
        "takeover": bytes([1]) + app(3, b"RTSP") + event(tcp_new, b"RTSP/1.0 OPTIONS") +
                    event(tcp_new | 8, b"more of it") + event(tcp_new | 8 | 0x80, b""),
        "empty_pattern": bytes([1]) + app(6, b"") + event(udp, b"x") + event(tcp_new, b"y") + event(udp, b""),
        "overlap": bytes([3]) + app(2, b"AB") + app(2, b"ABC") + app(2, b"abcd") + event(tcp_new, b"ABCDE"),
        "session_req": bytes([1]) + app(6, b"\x00") + event(tcp_new, req(APP, 0x0333, 0)) +
                       event(udp, req(APP, 0x0334, 1)) + event(udp, data(LOCAL, b"hello")) +
                       event(tcp_new | 4, rereq(LOCAL, 0, 0, APP, 0x0333, 0)) +
                       event(udp, ping(PING, 0x7F000001, 99)),
        "session_app_unknown": bytes([0]) + event(tcp_new, req(99, 0x0333, 0)) + event(tcp_new, b"\x00\x05"),
    })

    lists = {"test_%02d" % i: bytes([7, 0, 3, 64]) + t for i, t in enumerate(
        corpus_util.cpp_literals("tests/keystone/sessionmanager/ServerAddressTest.cpp", "TCP:") +
        corpus_util.cpp_literals("tests/keystone/sessionmanager/ServerAddressTest.cpp", "tcp:") +
        corpus_util.cpp_literals("tests/keystone/sessionmanager/ServerAddressTest.cpp", "UDP:") +
        corpus_util.cpp_literals("tests/keystone/sessionmanager/ServerAddressTest.cpp", "HTTP:"))}
    lists["names"] = bytes([7, 1, 1, 200]) + b"TCP:meet.example.test:443;UDP:meet.example.test:443;" \
                                             b"tcp:media.example.test:8000;HTTP:no.such.host:80"
    lists["proxy_names"] = bytes([3, 2, 2, 16]) + b"UDP:a.test:1;TCP:b.test:2;TCP:10.0.0.1:3"
    lists["ports"] = bytes([1, 0, 3, 8]) + b"TCP:10.0.0.1:0;TCP:10.0.0.1:65536;TCP:10.0.0.1:-5;TCP:10.0.0.1: 77x"
    lists["interfaces"] = bytes([0, 0, 1, 5]) + b"10.0.0.7;host.example;;nodot;255.255.255.255"
    lists["remove"] = bytes([0, 0, 2, 0]) + b"10.1.2.3;host.example"
    corpus_util.write_corpus(out, "fuzz_address_lists", lists)
    return 0


if __name__ == "__main__":
    sys.exit(main())
