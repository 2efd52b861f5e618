// The FEC decoder: in-order delivery, rebuilding from repair frames, groups pushed when their
// last frame comes, loss counting and the window's reset on a jump.
#include "av/avqos/FecDecoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "av/avqos/FecEncoder.h"
#include "av/avqos/FecFrame.h"
#include "av/avqos/QosTestSupport.h"
#include "av/avqos/WFec.h"

using namespace AVQOS_TRANSFER;

namespace {

constexpr int kL = 24;

struct Delivered final : IFecDecoderCallback {
    void OnFrameCallback(uint8_t* data, uint32_t length, uint16_t groupSeq, uint8_t index) override {
        frames.emplace_back(data, data + length);
        ids.push_back(groupSeq * 100 + index);
    }
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> ids;  // seq * 100 + index
};

// One K = 4 group with two repair frames, as FEC frames of kL + 2 bytes.
std::vector<std::vector<uint8_t>> group(uint16_t seq, uint32_t seed, int k = 4, int r = 2) {
    std::vector<std::vector<uint8_t>> data;
    for (int i = 0; i < k; ++i) data.push_back(qostest::seededBytes(kL, seed + uint32_t(i)));
    wfec_parms* code = wfec_new(k, 2 * k);
    std::vector<const uint8_t*> src;
    for (auto& d : data) src.push_back(d.data());
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < k + r; ++i) {
        std::vector<uint8_t> f(kL + 2);
        WriteFecHeader(f.data(), seq, i == k + r - 1, i);
        wfec_encode(code, src.data(), f.data() + 2, i, kL);
        frames.push_back(f);
    }
    wfec_free(code);
    return frames;
}

void write(WFecDecoder& d, const std::vector<uint8_t>& f) {
    d.Write(f.data(), int(f.size()));
}

}  // namespace

TEST(FecDecoder, DeliversInOrderAndRebuildsFromARepairFrame) {
    Delivered out;
    WFecDecoder dec(&out);
    ASSERT_TRUE(dec.SetFECParam(4, 2, 4, kL));
    const auto g = group(0, 1);
    write(dec, g[0]);
    EXPECT_EQ(std::vector<int>({0}), out.ids) << "frame 0 goes out at once";
    write(dec, g[2]);
    write(dec, g[3]);
    EXPECT_EQ(1u, out.ids.size()) << "2 and 3 wait for 1";
    write(dec, g[4]);
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3}), out.ids);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::vector<uint8_t>(g[size_t(i)].begin() + 2, g[size_t(i)].end()), out.frames[size_t(i)]);
    uint32_t lost = 99;
    EXPECT_EQ(0u, dec.GetFECPacketLostRate(lost));
    EXPECT_EQ(0u, lost);
}

TEST(FecDecoder, ALastFrameWithTooFewHeldPushesTheGroupAndCountsItsHoles) {
    Delivered out;
    WFecDecoder dec(&out);
    ASSERT_TRUE(dec.SetFECParam(4, 2, 4, kL));
    for (const auto& f : group(0, 1)) write(dec, f);  // the first group ever is not counted
    const auto g = group(1, 10);
    write(dec, g[0]);
    write(dec, g[3]);
    write(dec, g[5]);  // last flag, 3 frames held < K
    EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 100, 103}), out.ids);
    uint32_t lost = 0;
    EXPECT_EQ(25u, dec.GetFECPacketLostRate(lost));  // 2 of 8 expected
    EXPECT_EQ(2u, lost);
    EXPECT_EQ(0u, dec.GetFECPacketLostRate(lost)) << "the query clears the counters";
    EXPECT_EQ(0u, lost);
    // Frames of finished groups are dropped.
    write(dec, g[1]);
    write(dec, group(0, 1)[1]);
    EXPECT_EQ(6u, out.ids.size());
}

TEST(FecDecoder, DropsIndicesBeyondTheCodeAndOtherLengths) {
    qostest::ScopedQosLog scoped;
    Delivered out;
    WFecDecoder dec(&out);
    ASSERT_TRUE(dec.SetFECParam(4, 2, 4, kL));
    std::vector<uint8_t> f(kL + 2, 0);
    WriteFecHeader(f.data(), 0, false, 8);  // n = K + maxR = 8
    write(dec, f);
    EXPECT_TRUE(scoped.log.has("ERR:FecDecoder Invalid subseqnum 8.\n"));
    WriteFecHeader(f.data(), 0, false, 0);
    dec.Write(f.data(), kL + 1);
    EXPECT_TRUE(out.ids.empty());

    EXPECT_FALSE(dec.SetFECParam(4, 5, 4, kL));
    EXPECT_TRUE(scoped.log.has(
        "ERR:failed to create fec decoder,invalid param,k = 4,r = 5,maxr = 4,framelen = 24.\n"));
    EXPECT_FALSE(dec.SetFECParam(4, 2, 16, kL));
    EXPECT_TRUE(scoped.log.has("ERR:failed to create fec decoder,group overflow,k = 4,r = 2.\n"));
}

TEST(FecDecoder, RebuildsAnyRLossesPerGroupOfAnInterleavedStream) {
    // The encoder's own output (K = 8, R = 2, repair frames one group late) with two frames
    // of every group dropped at seeded places: every data frame comes out once, in order.
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(8, 2, kL, 6));
    Delivered out;
    WFecDecoder dec(&out);
    ASSERT_TRUE(dec.SetFECParam(8, 2, 8, kL));
    std::mt19937 rng(5);
    const int groups = 40;
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<uint8_t>> stream;
    for (int i = 0; i < groups * 8; ++i) {
        inputs.push_back(qostest::seededBytes(kL, uint32_t(1000 + i)));
        uint8_t buf[2 * kMaxFecFrameSize];
        int n = 0, size = 0;
        enc.Encode(inputs.back().data(), kL, buf, n, size);
        for (int j = 0; j < n; ++j) stream.emplace_back(buf + j * size, buf + (j + 1) * size);
    }
    // Choose two frames of each group (data or repair) to lose.
    std::set<std::pair<int, int>> lose;  // (seq, index)
    // Not in the first group: frames before the first one received are not the stream's.
    for (int s = 1; s < groups - 1; ++s) {
        std::vector<int> idx = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(idx.begin(), idx.end(), rng);
        lose.insert({s, idx[0]});
        lose.insert({s, idx[1]});
    }
    for (const auto& f : stream) {
        const FecFrameHeader h = ReadFecHeader(f.data());
        if (!lose.count({h.seq, h.index})) write(dec, f);
    }
    ASSERT_EQ(size_t(groups * 8), out.frames.size());
    for (size_t i = 0; i < out.frames.size(); ++i) ASSERT_EQ(inputs[i], out.frames[i]) << i;
    uint32_t lost = 0;
    EXPECT_EQ(0u, dec.GetFECPacketLostRate(lost));
}

TEST(FecDecoder, AJumpFarAheadResetsTheWindowAndCountsTheMissedGroups) {
    Delivered out;
    WFecDecoder dec(&out);
    ASSERT_TRUE(dec.SetFECParam(4, 2, 4, kL));
    for (const auto& f : group(0, 1)) write(dec, f);
    for (const auto& f : group(1, 2)) write(dec, f);
    uint32_t lost = 0;
    dec.GetFECPacketLostRate(lost);
    // Group 10 arrives: groups 2 and 3 of the window are pushed empty (K lost each), then the
    // window restarts at 10 and groups 4..9 count as expected and lost.
    for (const auto& f : group(10, 3)) write(dec, f);
    EXPECT_EQ(12u, out.ids.size());
    EXPECT_EQ(1000, out.ids[8]);
    const uint32_t rate = dec.GetFECPacketLostRate(lost);
    EXPECT_EQ(32u, lost);  // 8 groups x 4
    EXPECT_EQ(32u * 100 / 36, rate);
}
