// The ping service against real ICMP: the kernel's replies on 127.0.0.1 through the layer's
// functions, and a replier written in Python that delays its replies, inside a private
// network namespace.
#include <gtest/gtest.h>

#include <fstream>

#include "NetTestSupport.h"
#include "PingTestSupport.h"
#include "keystone/wnetwork/Ping.h"

namespace {

using namespace pingtest;

class PingPeer : public nettest::NetworkTest {};

TEST_F(PingPeer, LoopbackAnswersThroughTheLayer) {
    if (!CanOpenRaw()) GTEST_SKIP() << "no privilege for raw sockets";
    StartLayer();
    const uint32_t target = Ip("127.0.0.1");
    nettest::EventSink sink;
    WBASE_NOTIFY notify = sink.Notify();
    ASSERT_EQ(WNET_Ping(target, &notify), WNET_OK);
    ASSERT_TRUE(sink.WaitFor(WNET_EVENT_PING_RESULT, target, 1, std::chrono::seconds(3)));
    uint32_t minimum = 0, maximum = 0, average = 0;
    ASSERT_EQ(WNET_GetPingResult(target, &minimum, &maximum, &average), WNET_OK);
    EXPECT_LE(minimum, average);
    EXPECT_LE(average, maximum);
    EXPECT_LT(maximum, 1000u);
    EXPECT_EQ(log_.Count("Ping thread running."), 1u);
    WNET_Release();
    started_ = false;
    EXPECT_EQ(log_.Count("Ping thread quit."), 1u);
}

TEST(PingDelayingPeer, MeasuresTheRepliersDelays) {
    const std::string python = "/usr/bin/python3";
    if (kvtest::findProgram("python3").empty()) GTEST_SKIP() << "python3 missing";
    const uint32_t target = Ip("127.0.0.1");
    std::string why = RunInQuietNetns([&] {
        kvtest::TempDir dir;
        const std::string ready = dir.file("ready");
        // Forked from this thread, so the replier lives in the same namespace.
        kvtest::PeerProcess replier(
            {python, kvtest::sourceDir() + "/tests/peers/icmp_delay_replier.py", ready, "60,120,20", "20"},
            dir.file("replier.log"));
        ASSERT_TRUE(replier.started());
        ASSERT_TRUE(kvtest::waitFor([&] { return std::ifstream(ready).good(); }, std::chrono::seconds(10)));

        WNET_NETWORK::CPing ping;
        ASSERT_TRUE(ping.Start());
        nettest::EventSink sink;
        WBASE_NOTIFY notify = sink.Notify();
        ASSERT_EQ(ping.Ping(target, &notify), WNET_OK);
        ASSERT_TRUE(sink.WaitFor(WNET_EVENT_PING_RESULT, target, 1, std::chrono::seconds(3)));
        // Our own requests reach the raw socket first and would read as 0 ms; the figures
        // show they were passed over. Sequence 0, 1, 2 wait 60, 120, 20 ms at the replier:
        // far enough apart that a peer held up for a while on a busy machine keeps them apart.
        uint32_t minimum = 0, maximum = 0, average = 0;
        ASSERT_TRUE(kvtest::waitFor(
            [&] {
                ping.GetPingResult(target, &minimum, &maximum, &average);
                return maximum >= 120 && maximum < 15000;
            },
            std::chrono::seconds(3)));
        EXPECT_GE(minimum, 20u);
        EXPECT_LT(minimum, 120u);
        EXPECT_GE(maximum, 120u);
        EXPECT_LE(maximum, 1000u);
        EXPECT_LT(minimum, average);
        EXPECT_LT(average, maximum);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
