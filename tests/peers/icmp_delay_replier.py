#!/usr/bin/python3
"""Answers ICMP echo requests on a raw socket after a delay chosen by their sequence number.

Run inside a network namespace whose kernel does not answer echo requests itself
(net.ipv4.icmp_echo_ignore_all = 1), so that every reply comes from here.

usage: icmp_delay_replier.py READY_FILE DELAY_MS[,DELAY_MS...] LIFETIME_S
Sequence n is answered after DELAY_MS[n] (the last delay for higher numbers). The file
READY_FILE is written once the socket listens. The replier exits after LIFETIME_S seconds.
"""
import heapq
import select
import socket
import struct
import sys
import time


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return (~total) & 0xFFFF


def main():
    ready_file, delays_text, lifetime = sys.argv[1], sys.argv[2], float(sys.argv[3])
    delays = [int(d) / 1000.0 for d in delays_text.split(",")]
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    with open(ready_file, "w") as f:
        f.write("ready\n")
    end = time.monotonic() + lifetime
    pending = []  # (due time, order, destination, reply bytes)
    order = 0
    while time.monotonic() < end:
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, dest, reply = heapq.heappop(pending)
            sock.sendto(reply, (dest, 0))
        wait = min(end, pending[0][0] if pending else end) - time.monotonic()
        ready, _, _ = select.select([sock], [], [], max(0.0, min(wait, 0.05)))
        if not ready:
            continue
        packet, (source, _) = sock.recvfrom(65535)
        ihl = (packet[0] & 0x0F) * 4
        icmp = packet[ihl:]
        if len(icmp) < 8 or icmp[0] != 8:  # only echo requests; our own replies pass here too
            continue
        seq = icmp[6] | (icmp[7] << 8)  # the client writes it least significant byte first
        delay = delays[min(seq, len(delays) - 1)]
        body = icmp[4:]  # identifier, sequence and data, echoed unchanged
        reply = struct.pack("!BBH", 0, 0, 0) + body
        reply = reply[:2] + struct.pack("!H", checksum(reply)) + reply[4:]
        order += 1
        heapq.heappush(pending, (time.monotonic() + delay, order, source, reply))


if __name__ == "__main__":
    main()
