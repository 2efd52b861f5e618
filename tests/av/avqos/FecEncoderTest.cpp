// The FEC encoder: frame headers derived by hand, interleaving of repair frames into the next
// group, and its parameter bounds.
#include "av/avqos/FecEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "av/avqos/FecFrame.h"
#include "av/avqos/QosTestSupport.h"
#include "av/avqos/WFec.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Out {
    std::vector<std::vector<uint8_t>> frames;  // each L + 2 bytes
};

Out encode(WFecEncoder& enc, const std::vector<uint8_t>& data) {
    uint8_t out[2 * kMaxFecFrameSize];
    int frames = 0, size = 0;
    enc.Encode(data.data(), int(data.size()), out, frames, size);
    Out o;
    for (int i = 0; i < frames; ++i) o.frames.emplace_back(out + i * size, out + (i + 1) * size);
    return o;
}

}  // namespace

TEST(FecEncoder, InterleavesTheRepairFramesOfAGroupWithTheNextGroup) {
    // K = 4, R = 2: header u16 LE = seq | last << 10 | index << 11.
    //   group 1, input 0 -> repair 4 of group 0 (0x2000: 00 20), data 0 of group 1 (01 00)
    //   input 1 -> repair 5 of group 0 with the last flag (0x2C00: 00 2C), data 1 (0x0801: 01 08)
    //   input 2 -> data 2 (0x1001: 01 10); input 3 -> data 3 (0x1801: 01 18)
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 2, 16, 4));
    std::vector<std::vector<uint8_t>> group0;
    for (int i = 0; i < 4; ++i) {
        group0.push_back(qostest::seededBytes(16, uint32_t(i)));
        Out o = encode(enc, group0.back());
        ASSERT_EQ(1u, o.frames.size()) << "no group before group 0";
    }
    std::vector<std::vector<uint8_t>> heads;
    std::vector<std::vector<uint8_t>> all;
    for (int i = 0; i < 4; ++i) {
        Out o = encode(enc, qostest::seededBytes(16, 100 + uint32_t(i)));
        for (auto& f : o.frames) {
            heads.push_back({f[0], f[1]});
            all.push_back(f);
        }
    }
    const std::vector<std::vector<uint8_t>> expected = {{0x00, 0x20}, {0x01, 0x00}, {0x00, 0x2C},
                                                        {0x01, 0x08}, {0x01, 0x10}, {0x01, 0x18}};
    EXPECT_EQ(expected, heads);
    // The repair frames are those of the code over group 0.
    wfec_parms* code = wfec_new(4, 8);
    const uint8_t* src[4] = {group0[0].data(), group0[1].data(), group0[2].data(), group0[3].data()};
    uint8_t repair[16];
    wfec_encode(code, src, repair, 4, 16);
    EXPECT_EQ(0, std::memcmp(repair, all[0].data() + 2, 16));
    wfec_encode(code, src, repair, 5, 16);
    EXPECT_EQ(0, std::memcmp(repair, all[2].data() + 2, 16));
    wfec_free(code);
}

TEST(FecEncoder, WithoutRepairFramesTheLastDataFrameCarriesTheLastFlag) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 0, 8, 3));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            Out o = encode(enc, std::vector<uint8_t>(8, uint8_t(i)));
            ASSERT_EQ(1u, o.frames.size());
            const FecFrameHeader h = ReadFecHeader(o.frames[0].data());
            EXPECT_EQ(i, h.index);
            EXPECT_EQ(round, h.seq);
            EXPECT_EQ(i == 3, h.last) << i;  // index K - 1 = bit 10
        }
}

TEST(FecEncoder, RefusesParametersOutsideItsBoundsAndKeepsTheOldOnes) {
    qostest::ScopedQosLog scoped;
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(8, 2, 1000, 6));
    struct Case {
        int k, r, l, maxR;
    };
    for (Case c : {Case{0, 0, 100, 0}, Case{17, 0, 100, 0}, Case{8, 3, 100, 2}, Case{8, -1, 100, 6},
                   Case{8, 2, 0, 6}, Case{8, 2, 1001, 6}, Case{4, 2, 100, 16}, Case{8, 17, 100, 17}}) {
        EXPECT_FALSE(enc.AdjustFECParam(c.k, c.r, c.l, c.maxR))
            << c.k << " " << c.r << " " << c.l << " " << c.maxR;
        EXPECT_EQ(8, enc.K());
        EXPECT_EQ(10, enc.KR());
        EXPECT_EQ(1000, enc.L());
    }
    // An L above the output area's 1000 data bytes is named in the log.
    EXPECT_EQ(1u, scoped.log.linesStarting("ERR:WFecEncoder::AdjustFECParam frame len[1001]").size());
    // Another length than L writes nothing.
    uint8_t out[2 * kMaxFecFrameSize];
    int frames = -1, size = -1;
    std::vector<uint8_t> short_(999);
    enc.Encode(short_.data(), 999, out, frames, size);
    EXPECT_EQ(0, frames);
}

TEST(FecEncoder, AChangeOfROnlyKeepsTheGroupsAndAChangeOfKRestartsThem) {
    WFecEncoder enc;
    ASSERT_TRUE(enc.AdjustFECParam(4, 1, 8, 3));
    for (int i = 0; i < 6; ++i) encode(enc, std::vector<uint8_t>(8, uint8_t(i)));  // into group 1, index 2
    ASSERT_TRUE(enc.AdjustFECParam(4, 3, 8, 3));
    Out o = encode(enc, std::vector<uint8_t>(8, 9));
    // Index 2 of group 1 now takes repair 6 of group 0 along (2 < R = 3); the last flag is on 6.
    ASSERT_EQ(2u, o.frames.size());
    FecFrameHeader h = ReadFecHeader(o.frames[0].data());
    EXPECT_EQ(0, h.seq);
    EXPECT_EQ(6, h.index);
    EXPECT_TRUE(h.last);
    EXPECT_EQ(1, ReadFecHeader(o.frames[1].data()).seq);

    ASSERT_TRUE(enc.AdjustFECParam(8, 1, 8, 6));
    o = encode(enc, std::vector<uint8_t>(8, 1));
    ASSERT_EQ(1u, o.frames.size());
    h = ReadFecHeader(o.frames[0].data());
    EXPECT_EQ(0, h.seq);
    EXPECT_EQ(0, h.index);
}
