// Anything on the machine can send ICMP to the raw socket: reading a datagram's IP header
// length and echo fields must stay inside the datagram, and the figures of a table address
// must be those of the replies counted for it since its measurement began: an echo reply
// (type 0) with this process's identifier and a sequence number of the burst (0 to 2) from
// that address, its round-trip time the tick of the reply minus the tick written at sending;
// the first reply sets minimum, maximum and average, each further one updates them, the
// average being the mean of them all. Anything else leaves the figures as they were.
//
// The ping service runs in a network namespace of its own whose kernel answers no echo
// request, so only the input's datagrams count; every input starts a new measurement of the
// three table addresses.
//
// Input: records of flags(1) now(4, little-endian) length(1) datagram(length). The low two
// bits of the flags pick the source among the table's three addresses (3: one outside it);
// bit 2 writes this process's echo identifier into the datagram, which no seed can know.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/Ping.h"
#include "keystone/wnetwork/PingTestSupport.h"

namespace {

const uint32_t kTable[3] = {inet_addr("127.0.0.2"), inet_addr("127.0.0.3"), inet_addr("127.0.0.4")};
const uint32_t kOutside = inet_addr("127.0.0.9");

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

WBASE_NOTIFY Waiter() {
    return WBASELIB::MakeFunctionNotify(&Ignore, 0, 0);
}

struct Figures {
    uint32_t minimum = 0, maximum = 0, average = 0;
    bool operator==(const Figures& o) const {
        return minimum == o.minimum && maximum == o.maximum && average == o.average;
    }
};

// What the replies counted so far give, summed without overflow.
struct Expected {
    uint64_t total = 0;
    uint32_t count = 0;
    Figures figures;
};

struct Rig {
    WNET_NETWORK::CPing* ping = nullptr;
    bool exact = false;  // only the input's datagrams reach the table
};

Rig Setup() {
    Rig rig;
    WNET_NETWORK::PingTimings timings;
    timings.reuseMs = 0;  // every Ping starts a new measurement
    const std::string why = pingtest::RunInQuietNetns([&] {
        rig.ping = new WNET_NETWORK::CPing(timings);
        rig.exact = rig.ping->Start();
    });
    if (!rig.ping) {
        std::fprintf(stderr, "fuzz_ping_reply: no quiet network namespace (%s); replies are only parsed\n",
                     why.c_str());
        rig.ping = new WNET_NETWORK::CPing(timings);
        rig.ping->Start();
    } else if (!rig.exact) {
        std::fprintf(stderr,
                     "fuzz_ping_reply: no raw socket, the table stays empty and only the parsing runs\n");
    }
    return rig;
}

bool Result(WNET_NETWORK::CPing& ping, uint32_t ip, Figures& out) {
    return ping.GetPingResult(ip, &out.minimum, &out.maximum, &out.average) == 0;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the datagram is an echo reply of this process's burst, from the layout: IPv4 header
// of (low nibble of byte 0) * 4 bytes, then type, code, checksum(2), identifier(2) and
// sequence(2), both least significant byte first, and the sending tick(4).
bool CountedReply(const std::vector<uint8_t>& d, uint16_t id, uint32_t& sent) {
    if (d.size() < 20) return false;
    const size_t header = size_t(d[0] & 0x0F) * 4;
    if (header < 20 || d.size() < header + 12) return false;
    const uint8_t* icmp = d.data() + header;
    if (icmp[0] != 0 || uint16_t(icmp[4] | icmp[5] << 8) != id || uint16_t(icmp[6] | icmp[7] << 8) >= 3)
        return false;
    sent = Le32(icmp + 8);
    return true;
}

[[noreturn]] void Fail(const char* why, const Figures& got, const Figures& want) {
    std::fprintf(stderr, "%s: min %u avg %u max %u, expected min %u avg %u max %u\n", why, got.minimum,
                 got.average, got.maximum, want.minimum, want.average, want.maximum);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig = Setup();
    WNET_NETWORK::CPing& ping = *rig.ping;
    const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
    WBASE_NOTIFY waiter = Waiter();
    Expected expected[3];
    for (int i = 0; i < 3; ++i) {
        ping.Ping(kTable[i], &waiter);
        Result(ping, kTable[i], expected[i].figures);
    }
    size_t at = 0;
    while (at + 6 <= size) {
        const uint8_t flags = data[at];
        const uint32_t now = Le32(data + at + 1);
        const size_t length = data[at + 5];
        at += 6;
        const size_t n = std::min(size - at, length);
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
        const int index = flags & 3;
        const uint32_t source = index == 3 ? kOutside : kTable[index];
        ping.ProcessDatagram(datagram.data(), datagram.size(), source, now);
        if (!rig.exact) continue;
        uint32_t sent = 0;
        if (index != 3 && CountedReply(datagram, id, sent)) {
            Expected& e = expected[index];
            const uint32_t rtt = now - sent;
            e.total += rtt;
            ++e.count;
            if (e.count == 1) {
                e.figures = Figures{rtt, rtt, rtt};
            } else {
                e.figures.minimum = std::min(e.figures.minimum, rtt);
                e.figures.maximum = std::max(e.figures.maximum, rtt);
                e.figures.average = uint32_t(e.total / e.count);
            }
        }
        for (int i = 0; i < 3; ++i) {
            Figures got;
            if (!Result(ping, kTable[i], got))
                Fail("a table address lost its record", got, expected[i].figures);
            if (!(got == expected[i].figures))
                Fail("figures that are not those of the replies", got, expected[i].figures);
        }
    }
    // The measurement's waiter goes, so that waiters do not pile up over the run.
    for (uint32_t ip : kTable) ping.RemovePing(ip, &waiter);
    return 0;
}
