#include "keystone/baselib/WIPHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace WBASELIB;

// Octets in memory order: the first octet in the lowest byte.
constexpr unsigned int ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    // The operands are unsigned, so shifting 255 by 24 doesn't overflow. ip(127, 0, 0, 1) is
    // 0x0100007F.
    return a | b << 8 | c << 16 | d << 24;
}

TEST(IPHelper, DottedText) {
    // The longest address has 15 characters, and with the terminator it fills the buffer exactly.
    // The returned length leaves the terminator out.
    char text[16];
    EXPECT_EQ(IPToString(ip(127, 0, 0, 1), text), 9);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(IPToString(ip(255, 255, 255, 255), text), 15);
    EXPECT_STREQ(text, "255.255.255.255");
    // The same layout as the socket library's address.
    EXPECT_EQ(ip(10, 1, 2, 3), inet_addr("10.1.2.3"));

    wchar_t wide[16];
    EXPECT_EQ(IPToWString(ip(192, 168, 0, 254), wide), 13);
    EXPECT_STREQ(wide, L"192.168.0.254");
}

TEST(IPHelper, LanTable) {
    struct Row {
        unsigned int addr;
        bool lan;
    };
    const Row rows[] = {
        {ip(0, 1, 2, 3), true},        {ip(10, 0, 0, 1), true},        {ip(10, 255, 255, 255), true},
        {ip(11, 0, 0, 1), false},      {ip(172, 15, 255, 255), false}, {ip(172, 16, 0, 0), true},
        {ip(172, 31, 255, 255), true}, {ip(172, 32, 0, 1), false},     {ip(192, 168, 1, 1), true},
        {ip(192, 169, 0, 1), false},   {ip(169, 254, 3, 4), true},     {ip(169, 253, 3, 4), false},
        {ip(127, 0, 0, 1), false},     {ip(8, 8, 8, 8), false},        {ip(168, 192, 0, 1), false},
    };
    for (const Row& r : rows) {
        char text[16];
        IPToString(r.addr, text);
        EXPECT_EQ(IsLanIP(r.addr), r.lan) << text;
    }
}

TEST(IPHelper, NameToDottedText) {
    char out[16] = {};
    EXPECT_FALSE(DNSToIPString(nullptr, out));
    EXPECT_FALSE(DNSToIPString("10.1.2.3", nullptr));
    ASSERT_TRUE(DNSToIPString("10.1.2.3", out));
    EXPECT_STREQ(out, "10.1.2.3");
    // Resolved from the hosts file, never the network.
    ASSERT_TRUE(DNSToIPString("localhost", out));
    EXPECT_STREQ(out, "127.0.0.1");
    // The broadcast address is no inet_addr address but resolves to itself.
    ASSERT_TRUE(DNSToIPString("255.255.255.255", out));
    EXPECT_STREQ(out, "255.255.255.255");
    // An address spelled longer than the output is written in its dotted form.
    ASSERT_TRUE(DNSToIPString("0000000000000000010.0.0.1", out));
    EXPECT_STREQ(out, "8.0.0.1");
}

TEST(IPHelper, HostAndPortOfAServerSetting) {
    // The split is at the last colon. Without a colon the call returns false and leaves both
    // outputs alone. With one it returns true and fills in the host, while the port is the number
    // as written, even out of range, or -1 if the text is not plain digits apart from surrounding
    // blanks. A usable port therefore also needs IsPortNumber, which accepts 1 to 65535.
    const struct {
        const char* addr;
        bool split;
        const char* host;
        int port;
        bool isPort;
    } cases[] = {
        {"relay.example:7000", true, "relay.example", 7000, true},
        {"a:b:c:7000", true, "a:b:c", 7000, true},
        {"fe80::1:8000", true, "fe80::1", 8000, true},  // an IPv6 address keeps its own colons
        {":9", true, "", 9, true},
        {"h:65535", true, "h", 65535, true},
        {"h: 80\t", true, "h", 80, true},  // a hand-edited setting
        {"h:00443", true, "h", 443, true},
        // Never cut to 16 bits: 70000 would name port 4464, 65536 port 0.
        {"h:70000", true, "h", 70000, false},
        {"h:65536", true, "h", 65536, false},
        {"h:0", true, "h", 0, false},
        {"h:", true, "h", -1, false},
        {"h:port", true, "h", -1, false},
        {"h:x9", true, "h", -1, false},
        {"h:9x", true, "h", -1, false},
        {"h:-1", true, "h", -1, false},
        {"h:+80", true, "h", -1, false},
        {"h:8 0", true, "h", -1, false},
        {"h:99999999999999999999", true, "h", -1, false},  // beyond an int, not wrapped into one
        {"relayhost", false, "unchanged", -5, false},
        {"", false, "unchanged", -5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        // Both are set afresh for each row, so a value left from the row before can't hide a
        // missing write. -5 is a value that no row expects from parsing.
        std::string host = "unchanged";
        int port = -5;
        EXPECT_EQ(SplitHostPort(c.addr, &host, &port), c.split);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(IsPortNumber(port), c.isPort);
    }
}

TEST(IPHelper, NonBlockingFlag) {
    // unsigned(-1) turns back into descriptor -1, which is not a valid one.
    EXPECT_FALSE(SetSockNonBlocking(unsigned(-1), true));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SetSockNonBlocking(unsigned(fd), true));
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    ASSERT_TRUE(SetSockNonBlocking(unsigned(fd), false));
    // Switching the flag off is checked as well, since a function that could just set it would
    // pass the first half.
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
    EXPECT_FALSE(SetSockNonBlocking(unsigned(fd), true));
}

TEST(IPHelper, PhysicalList) {
    unsigned int list[64];
    unsigned int count = 0;
    // `count` goes in as the room in the list and comes out as the number stored, so it has to be
    // set again before each call. No room is a failure, as is a missing list.
    EXPECT_FALSE(GetPhysicalIPList(list, count, true));
    count = 4;
    EXPECT_FALSE(GetPhysicalIPList(nullptr, count, true));

    count = 64;
    ASSERT_TRUE(GetPhysicalIPList(list, count, true));
    EXPECT_NE(std::find(list, list + count, ip(127, 0, 0, 1)), list + count);
    const unsigned int withLoopback = count;

    count = 64;
    ASSERT_TRUE(GetPhysicalIPList(list, count, false));
    EXPECT_EQ(std::find(list, list + count, ip(127, 0, 0, 1)), list + count);
    // Leaving loopback out must drop exactly one entry. This presumes one loopback address and no
    // change of interfaces between the two calls.
    EXPECT_EQ(count + 1, withLoopback);
    EXPECT_EQ(std::find(list, list + count, ip(255, 255, 255, 255)), list + count);

    // Room for one: at most one stored, nothing written past it.
    unsigned int small[2] = {0, 0xDEADBEEF};
    count = 1;
    ASSERT_TRUE(GetPhysicalIPList(small, count, true));
    EXPECT_EQ(count, 1u);
    // The second element is a guard: it would change if the function wrote past the room of one it
    // was given.
    EXPECT_EQ(small[1], 0xDEADBEEFu);
}

}  // namespace
