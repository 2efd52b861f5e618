// The ping service: echo request bytes and checksum by hand, the reply figures fed with
// hand-built replies inside a private network namespace (where nothing else answers), the
// quiet period seen by an independent raw socket, and the service without the privilege.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NetTestSupport.h"
#include "PingTestSupport.h"
#include "platform/Clock.h"
#include "keystone/wnetwork/Ping.h"

namespace {

using namespace pingtest;
using WNET_NETWORK::CPing;
using WNET_NETWORK::PingTimings;

TEST(PingChecksum, FollowsRfc1071) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t first;
        uint8_t second;
    };
    // RFC 1071's example: 0001 + f203 + f4f5 + f6f7 = 2ddf0, folded ddf2, complement 220d; the
    // result goes on the wire high byte first. An odd last byte counts as its high half.
    const Case cases[] = {
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x22, 0x0d},
        {{0x01, 0x02, 0x03}, 0xfb, 0xfd},
        {{0xff, 0xff}, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> copy = c.bytes;
        copy.push_back(0);  // room for an aligned copy of odd lengths
        const uint16_t sum = WNET_NETWORK::checksum(reinterpret_cast<uint16_t*>(copy.data()),
                                                    static_cast<int>(c.bytes.size()));
        uint8_t wire[2];
        std::memcpy(wire, &sum, 2);
        EXPECT_EQ(wire[0], c.first);
        EXPECT_EQ(wire[1], c.second);
    }
}

TEST(PingChecksum, EchoRequestLayout) {
    // Type 8, code 0, checksum 0, identifier (low byte first), sequence 0, tick 0, then 0x45.
    char buf[45];
    std::memset(buf, 0x11, sizeof buf);
    WNET_NETWORK::fill_icmp_data(buf, 44);
    std::vector<uint8_t> expected = {
        8, 0, 0, 0, static_cast<uint8_t>(OurIdentifier()), static_cast<uint8_t>(OurIdentifier() >> 8), 0, 0,
        0, 0, 0, 0};
    expected.insert(expected.end(), 32, 0x45);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 44), expected);
    EXPECT_EQ(buf[44], 0x11);
    // With its checksum in place the message sums to zero.
    const uint16_t sum = WNET_NETWORK::checksum(reinterpret_cast<uint16_t*>(buf), 44);
    std::memcpy(buf + 2, &sum, 2);
    EXPECT_EQ(WNET_NETWORK::checksum(reinterpret_cast<uint16_t*>(buf), 44), 0);
}

// Records every notification; answers 1.
struct Waiter {
    nettest::EventSink sink;
    WBASE_NOTIFY notify = sink.Notify();
    size_t Results(uint32_t ip) { return sink.Count(WNET_EVENT_PING_RESULT, ip); }
};

struct Figures {
    uint32_t rc, minimum, maximum, average;
};
Figures Read(CPing& ping, uint32_t ip) {
    Figures f{};
    f.rc = ping.GetPingResult(ip, &f.minimum, &f.maximum, &f.average);
    return f;
}

TEST(Ping, RepliesMakeTheFiguresAndOnlyEchoRepliesToUsCount) {
    const uint32_t target = Ip("127.0.0.1");
    std::string why = RunInQuietNetns([&] {
        CPing ping;
        ASSERT_TRUE(ping.Start());
        Waiter w;
        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        // Pinged, not answered: 15000 everywhere. Never pinged: no record.
        Figures f = Read(ping, target);
        EXPECT_EQ(f.rc, WNET_OK);
        EXPECT_EQ(f.minimum, 15000u);
        EXPECT_EQ(f.maximum, 15000u);
        EXPECT_EQ(f.average, 15000u);
        EXPECT_EQ(Read(ping, Ip("127.0.0.9")).rc, WNET_FAILED);

        // What must change nothing: our own request as the raw socket sees it on loopback,
        // another process's reply, another ICMP type, a reply of an unknown sequence, a
        // reply from an address never pinged, and datagrams cut short.
        const uint32_t now = WBASELIB::timeGetTime();
        const std::vector<uint8_t> ignored[] = {
            EchoDatagram(8, OurIdentifier(), 0, now),
            EchoDatagram(0, static_cast<uint16_t>(OurIdentifier() + 1), 0, now - 5),
            EchoDatagram(3, OurIdentifier(), 0, now - 5),
            EchoDatagram(0, OurIdentifier(), 3, now - 5),
        };
        for (const auto& d : ignored) ping.ProcessDatagram(d.data(), d.size(), target, now);
        const std::vector<uint8_t> reply = ReplyAfter(now, 5);
        ping.ProcessDatagram(reply.data(), reply.size(), Ip("127.0.0.9"), now);
        for (size_t cut : {size_t(0), size_t(19), size_t(20 + 11)}) {
            std::vector<uint8_t> shortCopy(reply.begin(), reply.begin() + static_cast<long>(cut));
            ping.ProcessDatagram(shortCopy.data(), shortCopy.size(), target, now);
        }
        std::vector<uint8_t> badHeader = reply;
        badHeader[0] = 0x4F;  // a 60-byte IP header longer than the datagram allows for
        ping.ProcessDatagram(badHeader.data(), badHeader.size(), target, now);
        EXPECT_EQ(w.Results(target), 0u);
        EXPECT_EQ(Read(ping, target).minimum, 15000u);

        // Three replies of 20, 30 and 10 ms: minimum 10, maximum 30, average 20; the waiter
        // hears of the first one only.
        for (uint32_t ms : {20u, 30u, 10u}) {
            const std::vector<uint8_t> d = ReplyAfter(now, ms);
            ping.ProcessDatagram(d.data(), d.size(), target, now);
        }
        f = Read(ping, target);
        EXPECT_EQ(f.minimum, 10u);
        EXPECT_EQ(f.maximum, 30u);
        EXPECT_EQ(f.average, 20u);
        EXPECT_EQ(w.Results(target), 1u);
        // Two replies whose times add up past 32 bits: the average stays the mean of all five.
        for (uint32_t ms : {3000000000u, 3000000000u}) {
            const std::vector<uint8_t> d = ReplyAfter(now, ms);
            ping.ProcessDatagram(d.data(), d.size(), target, now);
        }
        f = Read(ping, target);
        EXPECT_EQ(f.maximum, 3000000000u);
        EXPECT_EQ(f.average, 1200000012u);
        ping.Stop();
        EXPECT_EQ(Read(ping, target).rc, WNET_NOT_STARTED);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

TEST(Ping, RemovePingForgetsOnlyAnEqualWaiter) {
    const uint32_t target = Ip("127.0.0.1");
    std::string why = RunInQuietNetns([&] {
        CPing ping;
        ASSERT_TRUE(ping.Start());
        Waiter kept;
        Waiter removed;
        ASSERT_EQ(ping.Ping(target, &kept.notify), WNET_OK);
        ASSERT_EQ(ping.Ping(target, &removed.notify), WNET_OK);
        WBASE_NOTIFY differs = kept.notify;
        differs.msgId += 1;
        EXPECT_EQ(ping.RemovePing(target, &differs), WNET_OK);
        EXPECT_EQ(ping.RemovePing(target, &removed.notify), WNET_OK);
        EXPECT_EQ(ping.RemovePing(target, nullptr), WNET_INVALID_ARG);
        const uint32_t now = WBASELIB::timeGetTime();
        const std::vector<uint8_t> d = ReplyAfter(now, 4);
        ping.ProcessDatagram(d.data(), d.size(), target, now);
        EXPECT_EQ(kept.Results(target), 1u);
        EXPECT_EQ(removed.Results(target), 0u);
        EXPECT_EQ(ping.Ping(target, nullptr), WNET_INVALID_ARG);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

TEST(Ping, ARecentResultIsAnsweredWithoutTraffic) {
    const uint32_t target = Ip("127.0.0.1");
    std::string why = RunInQuietNetns([&] {
        PingTimings timings;
        timings.reuseMs = 400;
        // The quiet period is moved past on a clock of the test's own.
        platform::SyntheticClock clock(platform::SystemClock().monotonicUs());
        platform::setClock(&clock);
        struct Restore {
            ~Restore() { platform::setClock(nullptr); }
        } restore;
        CPing ping(timings);
        ASSERT_TRUE(ping.Start());
        EchoRequestObserver observer(target);
        ASSERT_TRUE(observer.ok());
        Waiter w;

        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        EXPECT_EQ(observer.CountFor(150), 3);  // one burst of three requests
        uint32_t now = WBASELIB::timeGetTime();
        const std::vector<uint8_t> reply = ReplyAfter(now, 7);
        ping.ProcessDatagram(reply.data(), reply.size(), target, now);
        ASSERT_EQ(w.Results(target), 1u);

        // Inside the quiet period: the answer comes before Ping returns, nothing is sent.
        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        EXPECT_EQ(w.Results(target), 2u);
        EXPECT_EQ(observer.CountFor(150), 0);

        // After it: a new burst; the old figures stand until its first reply.
        clock.advanceUs(450'000);
        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        EXPECT_EQ(w.Results(target), 2u);
        EXPECT_EQ(observer.CountFor(150), 3);
        Figures f = Read(ping, target);
        EXPECT_EQ(f.minimum, 7u);
        now = WBASELIB::timeGetTime();
        const std::vector<uint8_t> slow = ReplyAfter(now, 40);
        ping.ProcessDatagram(slow.data(), slow.size(), target, now);
        f = Read(ping, target);
        EXPECT_EQ(f.minimum, 40u);  // the new measurement replaces the old figures
        EXPECT_EQ(w.Results(target), 3u);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

TEST(Ping, AnAddressThatNeverAnsweredIsMeasuredAgain) {
    const uint32_t target = Ip("127.0.0.1");
    std::string why = RunInQuietNetns([&] {
        // However long results count as recent, a record without a reply is not a result.
        PingTimings timings;
        timings.reuseMs = 0xFFFFFFFFu;
        CPing ping(timings);
        ASSERT_TRUE(ping.Start());
        EchoRequestObserver observer(target);
        ASSERT_TRUE(observer.ok());
        Waiter w;
        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        EXPECT_EQ(observer.CountFor(150), 3);
        ASSERT_EQ(ping.Ping(target, &w.notify), WNET_OK);
        EXPECT_EQ(observer.CountFor(150), 3);
        EXPECT_EQ(w.Results(target), 0u);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

class PingUnprivileged : public nettest::NetworkTest {};

TEST_F(PingUnprivileged, ReportsItselfUnavailable) {
    RunWithoutRawSockets([&] {
        ASSERT_FALSE(CanOpenRaw());
        CPing ping;
        EXPECT_FALSE(ping.Start());
        Waiter w;
        uint32_t a = 0;
        EXPECT_EQ(ping.Ping(Ip("127.0.0.1"), &w.notify), WNET_NOT_STARTED);
        EXPECT_EQ(ping.GetPingResult(Ip("127.0.0.1"), &a, &a, &a), WNET_NOT_STARTED);
        EXPECT_EQ(ping.RemovePing(Ip("127.0.0.1"), &w.notify), WNET_NOT_STARTED);

        // The layer starts all the same and answers 17 for ping.
        StartLayer();
        EXPECT_EQ(log_.Count("create ping socket failed."), 1u);
        EXPECT_EQ(log_.Count("Start ping manager failed."), 1u);
        EXPECT_EQ(WNET_Ping(Ip("127.0.0.1"), &w.notify), WNET_NOT_STARTED);
        EXPECT_EQ(WNET_GetPingResult(Ip("127.0.0.1"), &a, &a, &a), WNET_NOT_STARTED);
        EXPECT_EQ(WNET_RemovePing(Ip("127.0.0.1"), &w.notify), WNET_NOT_STARTED);
    });
}

}  // namespace
