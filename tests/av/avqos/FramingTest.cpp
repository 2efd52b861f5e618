// Sample framing: the packer's segments and frames by hand, re-cutting when the frame length
// goes down, and the unpacker's loss rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "av/avqos/FramePacker.h"
#include "av/avqos/FrameUnPacket.h"
#include "av/avqos/QosTestSupport.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Frames final : IFramePacketCallback {
    void OnFramePacket(uint8_t* frame, uint32_t length) override {
        frames.emplace_back(frame, frame + length);
    }
    std::vector<std::vector<uint8_t>> frames;
};

struct Samples final : IFrameUnPackCallback {
    void OnSample(int8_t keyFrame, uint8_t* sample, uint32_t length) override {
        keys.push_back(keyFrame);
        samples.emplace_back(sample, sample + length);
    }
    std::vector<int> keys;
    std::vector<std::vector<uint8_t>> samples;
};

// Segment header: type, index, u16 length (header included) [, u32 sample length].
std::vector<uint8_t> first(uint8_t type, uint16_t segLen, uint32_t total) {
    return {type,
            0,
            uint8_t(segLen),
            uint8_t(segLen >> 8),
            uint8_t(total),
            uint8_t(total >> 8),
            uint8_t(total >> 16),
            uint8_t(total >> 24)};
}
std::vector<uint8_t> cont(uint8_t index, uint16_t segLen) {
    return {3, index, uint8_t(segLen), uint8_t(segLen >> 8)};
}
std::vector<uint8_t> at(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + long(from), v.begin() + long(from + n));
}

}  // namespace

TEST(FramePacker, PacksSegmentsBackToBackIntoFramesOfTheFrameLength) {
    Frames out;
    CFramePacker packer(&out);
    packer.SetFrameLen(1000);
    const auto key = qostest::seededBytes(100, 1), next = qostest::seededBytes(100, 2);
    packer.WriteSample(1, key.data(), 100);
    packer.WriteSample(0, next.data(), 100);
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(216, packer.FillLevel());
    // 776 bytes + 8 fill the 784 left: the frame closes full, without an end marker.
    const auto fill = qostest::seededBytes(776, 3);
    packer.WriteSample(0, fill.data(), 776);
    ASSERT_EQ(1u, out.frames.size());
    const auto& f = out.frames[0];
    ASSERT_EQ(1000u, f.size());
    EXPECT_EQ(first(1, 108, 100), at(f, 0, 8));
    EXPECT_EQ(key, at(f, 8, 100));
    EXPECT_EQ(first(2, 108, 100), at(f, 108, 8));
    EXPECT_EQ(first(2, 784, 776), at(f, 216, 8));
    EXPECT_EQ(fill, at(f, 224, 776));
}

TEST(FramePacker, ClosesAFrameWithEightBytesOrFewerLeftWithAnEndMarker) {
    Frames out;
    CFramePacker packer(&out);
    packer.SetFrameLen(1000);
    const auto s = qostest::seededBytes(985, 4);  // segment 993: 7 bytes of room left
    packer.WriteSample(1, s.data(), 985);
    ASSERT_EQ(1u, out.frames.size());
    EXPECT_EQ(first(1, 993, 985), at(out.frames[0], 0, 8));
    EXPECT_EQ(4, out.frames[0][993]);
    EXPECT_EQ(0, packer.FillLevel());
}

TEST(FramePacker, CutsALongSampleIntoContinuationSegments) {
    Frames out;
    CFramePacker packer(&out);
    packer.SetFrameLen(232);
    const auto s = qostest::seededBytes(500, 5);
    packer.WriteSample(1, s.data(), 500);
    // 224 bytes in the first frame, 228 in the second, 48 in a third left open.
    ASSERT_EQ(2u, out.frames.size());
    EXPECT_EQ(first(1, 232, 500), at(out.frames[0], 0, 8));
    EXPECT_EQ(cont(1, 232), at(out.frames[1], 0, 4));
    EXPECT_EQ(52, packer.FillLevel());
}

TEST(FramePacker, ALowerFrameLengthReCutsTheBufferedFrameAtTheNextWrite) {
    Frames out;
    CFramePacker packer(&out);
    packer.SetFrameLen(1000);
    const auto a = qostest::seededBytes(692, 6);
    packer.WriteSample(1, a.data(), 692);  // 700 bytes buffered
    packer.SetFrameLen(488);
    EXPECT_TRUE(out.frames.empty());
    const auto b = qostest::seededBytes(10, 7);
    packer.WriteSample(0, b.data(), 10);
    ASSERT_EQ(1u, out.frames.size());
    EXPECT_EQ(488u, out.frames[0].size());
    EXPECT_EQ(first(1, 488, 692), at(out.frames[0], 0, 8));
    EXPECT_EQ(at(a, 0, 480), at(out.frames[0], 8, 480));
    // The rest of the segment leads the next frame under a continuation header, then b.
    EXPECT_EQ(216 + 18, packer.FillLevel());
    const auto big = qostest::seededBytes(300, 8);
    packer.WriteSample(0, big.data(), 300);
    ASSERT_EQ(2u, out.frames.size());
    EXPECT_EQ(cont(1, 216), at(out.frames[1], 0, 4));
    EXPECT_EQ(at(a, 480, 212), at(out.frames[1], 4, 212));
    EXPECT_EQ(first(2, 18, 10), at(out.frames[1], 216, 8));
    EXPECT_EQ(b, at(out.frames[1], 224, 10));
    EXPECT_EQ(first(2, 254, 300), at(out.frames[1], 234, 8));
}

TEST(FramePacker, ReCuttingNeverStartsASegmentInTheLastEightBytes) {
    // 484 + 108 bytes buffered at 1000, then 488: the second sample's first segment would
    // start 4 bytes before the new end, too few for its header. The frame closes before it
    // with an end marker, and the sample leads the next frame whole.
    Frames out;
    CFramePacker packer(&out);
    packer.SetFrameLen(1000);
    const auto a = qostest::seededBytes(476, 12), b = qostest::seededBytes(100, 13);
    packer.WriteSample(1, a.data(), 476);
    packer.WriteSample(0, b.data(), 100);
    packer.SetFrameLen(488);
    const auto c = qostest::seededBytes(10, 14);
    packer.WriteSample(0, c.data(), 10);
    ASSERT_EQ(1u, out.frames.size());
    EXPECT_EQ(first(1, 484, 476), at(out.frames[0], 0, 8));
    EXPECT_EQ(4, out.frames[0][484]);
    EXPECT_EQ(108 + 18, packer.FillLevel());
    const auto d = qostest::seededBytes(400, 15);
    packer.WriteSample(0, d.data(), 400);
    ASSERT_EQ(2u, out.frames.size());
    EXPECT_EQ(first(2, 108, 100), at(out.frames[1], 0, 8));
    EXPECT_EQ(b, at(out.frames[1], 8, 100));
    EXPECT_EQ(first(2, 18, 10), at(out.frames[1], 108, 8));
}

TEST(FramePacker, RefusesWithoutAFrameLengthAndIgnoresLengthsItCannotUse) {
    qostest::ScopedQosLog scoped;
    Frames out;
    CFramePacker packer(&out);
    uint8_t s[4] = {};
    packer.WriteSample(1, s, 4);
    EXPECT_EQ(1u, scoped.log.linesStarting("ERR:CFramePacker::WriteSample args[0 ").size());
    packer.SetFrameLen(1001);
    packer.SetFrameLen(8);
    EXPECT_EQ(0, packer.FrameLen());
    packer.SetFrameLen(9);
    EXPECT_EQ(9, packer.FrameLen());
}

TEST(FrameRoundTrip, SamplesComeBackWholeAcrossFrameLengthChanges) {
    // Random samples, frame lengths lowered and raised between them (including the case of
    // a buffered segment ending within 8 bytes of the new frame end), every one delivered.
    Samples got;
    CFrameUnPacket unpacker(&got);
    struct Relay final : IFramePacketCallback {
        CFrameUnPacket* to;
        void OnFramePacket(uint8_t* frame, uint32_t length) override { to->WriteFrame(frame, length); }
    } relay;
    relay.to = &unpacker;
    CFramePacker packer(&relay);
    packer.SetFrameLen(1000);
    std::mt19937 rng(9);
    std::vector<std::vector<uint8_t>> sent;
    // 484 + 108 bytes buffered, then 488: the second segment starts 4 bytes before the end.
    sent.push_back(qostest::seededBytes(476, 10));
    packer.WriteSample(1, sent.back().data(), 476);
    sent.push_back(qostest::seededBytes(100, 11));
    packer.WriteSample(0, sent.back().data(), 100);
    packer.SetFrameLen(488);
    const int lengths[] = {1000, 232, 488, 1000, 232};
    for (int i = 0; i < 200; ++i) {
        if (i % 17 == 16) packer.SetFrameLen(lengths[(i / 17) % 5]);
        const size_t n = 1 + rng() % 3000;
        sent.push_back(qostest::seededBytes(n, uint32_t(100 + i)));
        packer.WriteSample(0, sent.back().data(), uint32_t(n));
    }
    // Push the last samples out with a sample that fills frames.
    const auto tail = qostest::seededBytes(4000, 99);
    packer.WriteSample(0, tail.data(), 4000);
    ASSERT_GE(got.samples.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i], got.samples[i]) << i;
    EXPECT_EQ(1, got.keys[0]);
    EXPECT_EQ(0, got.keys[1]);
}

TEST(FrameUnPacket, WaitsForAKeyFrameAtTheStartAndAfterALoss) {
    Samples got;
    CFrameUnPacket unpacker(&got);
    auto frameOf = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> f;
        for (auto& p : parts) f.insert(f.end(), p.begin(), p.end());
        f.push_back(4);
        f.resize(64, 0);
        return f;
    };
    const std::vector<uint8_t> d5(5, 0x55);
    // A type-2 sample before any key frame: nothing.
    auto f = frameOf({first(2, 13, 5), d5});
    unpacker.WriteFrame(f.data(), uint32_t(f.size()));
    EXPECT_TRUE(got.samples.empty());
    // A key frame in two pieces: first segment and continuation 1.
    f = frameOf({first(1, 10, 5), {1, 2}, cont(1, 7), {3, 4, 5}});
    unpacker.WriteFrame(f.data(), uint32_t(f.size()));
    ASSERT_EQ(1u, got.samples.size());
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5}), got.samples[0]);
    EXPECT_EQ(1, got.keys[0]);
    // Index 3 after 1: the sample is lost, and so is the next type-2 sample.
    f = frameOf({first(2, 10, 9), {1, 2}, cont(1, 6), {3, 4}, cont(3, 9), {5, 6, 7, 8, 9}});
    unpacker.WriteFrame(f.data(), uint32_t(f.size()));
    f = frameOf({first(2, 13, 5), d5});
    unpacker.WriteFrame(f.data(), uint32_t(f.size()));
    EXPECT_EQ(1u, got.samples.size());
    EXPECT_TRUE(unpacker.Broken());
    f = frameOf({first(1, 13, 5), d5, first(2, 13, 5), d5});
    unpacker.WriteFrame(f.data(), uint32_t(f.size()));
    EXPECT_EQ(3u, got.samples.size());
    EXPECT_FALSE(unpacker.Broken());
}

TEST(FrameUnPacket, RefusesMalformedSegmentsAndHugeSamples) {
    qostest::ScopedQosLog scoped;
    Samples got;
    CFrameUnPacket unpacker(&got);
    struct Case {
        std::vector<uint8_t> frame;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{1, 0, 4, 0, 0, 0, 0, 0, 0}, "WAR:CFrameUnPacket::WriteFrame SegType[1] SegLen[4] RemainLen[9].\n"},
        {{1, 0, 20, 0, 5, 0, 0, 0, 0},
         "WAR:CFrameUnPacket::WriteFrame SegType[1] SegLen[20] RemainLen[9].\n"},
        {{1, 0, 12, 0, 2, 0, 0, 0, 1, 2, 3, 4},
         "ERR:CFrameUnPacket::WriteFrame:bad err.seglen[12-8>2] too big.\n"},
        {{1, 0, 9, 0, 0x00, 0x00, 0x20, 0x00, 7},
         "ERR:CFrameUnPacket::WriteFrame:sample len[2097152] too big.\n"},
    };
    for (const Case& c : cases) {
        // An exact-size copy, so a read past the frame shows under the sanitizers.
        std::vector<uint8_t> exact(c.frame);
        unpacker.WriteFrame(exact.data(), uint32_t(exact.size()));
        EXPECT_TRUE(scoped.log.has(c.line)) << c.line;
    }
    EXPECT_TRUE(got.samples.empty());
    EXPECT_EQ(CFrameUnPacket::kInitialCapacity, unpacker.Capacity()) << "no memory for a refused length";
    // Just below the bound the buffer grows to the length plus 256, rounded down to 256.
    std::vector<uint8_t> big = {1, 0, 9, 0, 0xFF, 0xFF, 0x1F, 0x00, 7};
    unpacker.WriteFrame(big.data(), uint32_t(big.size()));
    EXPECT_EQ((2097151u + 256) & ~255u, unpacker.Capacity());
}
