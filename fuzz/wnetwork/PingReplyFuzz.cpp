// Anything on the machine can send ICMP to the raw socket: reading a datagram's IP header
// length and echo fields must stay inside the datagram, and a reply counted for an address
// of the table must leave its figures consistent (minimum <= average <= maximum).
//
// Input: records of flags(1) now(4, little-endian) length(1) datagram(length). The low two
// bits of the flags pick the source among the table's three addresses (3: one outside it);
// bit 2 writes this process's echo identifier into the datagram, which no seed can know.
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/Ping.h"

namespace {

// Loopback addresses: the measurement sent when the table entry is made stays on this machine.
const uint32_t kTable[3] = {inet_addr("127.0.0.2"), inet_addr("127.0.0.3"), inet_addr("127.0.0.4")};
const uint32_t kOutside = inet_addr("127.0.0.9");

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

WNET_NETWORK::CPing* Setup() {
    auto* ping = new WNET_NETWORK::CPing();
    if (!ping->Start()) {
        std::fprintf(stderr,
                     "fuzz_ping_reply: no raw socket, the table stays empty and only the parsing runs\n");
        return ping;
    }
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Ignore, 0, 0);
    for (uint32_t ip : kTable) ping->Ping(ip, &notify);
    // The kernel's own replies to that measurement arrive now, not in the middle of an input.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ping;
}

void CheckFigures(WNET_NETWORK::CPing& ping) {
    for (uint32_t ip : kTable) {
        uint32_t minimum = 0, maximum = 0, average = 0;
        if (ping.GetPingResult(ip, &minimum, &maximum, &average) != 0) continue;
        if (minimum > average || average > maximum) {
            std::fprintf(stderr, "figures out of order: min %u avg %u max %u\n", minimum, average, maximum);
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WNET_NETWORK::CPing* ping = Setup();
    const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
    size_t at = 0;
    while (at + 6 <= size) {
        const uint8_t flags = data[at];
        const uint32_t now = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8 |
                             uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 24;
        const size_t length = data[at + 5];
        at += 6;
        const size_t n = size - at < length ? size - at : length;
        // A buffer of the datagram's exact size, as the raw socket hands it over.
        std::vector<uint8_t> datagram(data + at, data + at + n);
        at += n;
        if ((flags & 4) && n >= 20) {
            const size_t header = size_t(datagram[0] & 0x0F) * 4;
            if (header + 6 <= n) {
                datagram[header + 4] = uint8_t(id);
                datagram[header + 5] = uint8_t(id >> 8);
            }
        }
        const uint32_t source = (flags & 3) == 3 ? kOutside : kTable[flags & 3];
        ping->ProcessDatagram(datagram.data(), datagram.size(), source, now);
        CheckFigures(*ping);
    }
    return 0;
}
