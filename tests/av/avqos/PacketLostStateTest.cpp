// Loss measurement from unit sequence numbers, on a synthetic clock.
#include "av/avqos/PacketLostState.h"

#include <gtest/gtest.h>

#include <vector>

#include "av/avqos/QosTestSupport.h"
#include "support/SteppedTimers.h"

using namespace AVQOS_TRANSFER;

namespace {

// Sequence numbers and byte counts are fed to CPacketLostState one by one, and State() then turns
// them into a loss rate, a longest run and a bitrate. State() also restarts the counters, so each
// call covers only what came since the one before. The synthetic clock supplies the elapsed time,
// which makes the bitrate exact.
class PacketLostStateTest : public kvtest::SyntheticClockTest {};

}  // namespace

TEST_F(PacketLostStateTest, CountsLossRunsRepeatsAndReorderedUnits) {
    struct Case {
        std::vector<int> seqs;
        int lossRate, lossRun;
        uint32_t expected;
    };
    const Case cases[] = {
        {{10, 11, 14}, 40, 2, 5},         // 2 of 5 lost, run 2
        {{10, 11, 14, 12}, 40, 2, 5},     // 12 after 14: bytes only
        {{10, 11, 14, 14}, 40, 2, 5},     // a repeat is not counted
        {{100, 400}, 0, 0, 2},            // a jump restarts: one more expected, no loss
        {{65534, 65535, 0, 1}, 0, 0, 4},  // the wrap is a jump of 65535
        {{5, 7, 8, 12, 13}, 44, 3, 9},    // runs 1 and 3: 4 of 9
    };
    // In the last case 5 to 13 spans nine numbers with 6, 9, 10 and 11 missing: 400 / 9 = 44.4,
    // reported as 44.
    for (const Case& c : cases) {
        CPacketLostState s;
        for (int q : c.seqs) s.OnReceivePacket(uint16_t(q), 100);
        EXPECT_EQ(c.expected, s.Expected());
        clock.advanceUs(1000000);
        AVQosState st;
        s.State(st);
        EXPECT_EQ(c.lossRate, st.lossRate);
        EXPECT_EQ(c.lossRun, st.lossRun);
    }
}

TEST_F(PacketLostStateTest, StateRestartsTheCountersAndNamesWhatItSaw) {
    qostest::ScopedQosLog scoped;
    CPacketLostState s;
    AVQosState st;
    // A stale value, to prove that State() overwrites it even when nothing was received.
    st.lossRate = 9;
    s.State(st);
    EXPECT_EQ(0, st.lossRate) << "nothing received";
    s.OnReceivePacket(10, 1000);
    s.OnReceivePacket(13, 1000);
    s.OnReceivePacket(13, 1000);
    s.OnReceivePacket(12, 1000);
    s.OnReceivePacket(300, 1000);
    EXPECT_TRUE(scoped.log.has("ERR:CPacketLostState::OnReceivePacket lost packet[pre:10 cur:13]\n"));
    EXPECT_TRUE(scoped.log.has("ERR:CPacketLostState::OnReceivePacket repeat packet[13]\n"));
    EXPECT_TRUE(scoped.log.has("ERR:CPacketLostState::OnReceivePacket crisscross packet[pre:13 cur:12]\n"));
    EXPECT_TRUE(scoped.log.has("WAR:CPacketLostState::OnReceivePacket reset packet[pre:13 cur:300]\n"));
    clock.advanceUs(2000000);
    s.State(st);
    // 10 to 13 makes four expected and the jump to 300 adds one; 11 and 12 count as lost, although
    // 12 came late.
    EXPECT_EQ(40, st.lossRate);  // 2 of 5
    // Five units arrived but 4000 bytes count: the repeated 13 is left out, the late 12 is not.
    EXPECT_EQ(16, st.bitrate);   // 4000 bytes x 8 / 2000 ms
    EXPECT_EQ(0u, s.Expected());
    s.OnReceivePacket(301, 500);
    clock.advanceUs(1000000);
    s.State(st);
    EXPECT_EQ(0, st.lossRate);
    // 500 bytes x 8 / 1000 ms.
    EXPECT_EQ(4, st.bitrate);
}
