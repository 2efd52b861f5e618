// The mixing functions and the group that mixes its sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <vector>

#include "AudioTestSupport.h"
#include "av/audiofilter/AudioGroup.h"
#include "av/audiofilter/AudioMix.h"

namespace {

// Works bottom up: the sample arithmetic is checked on small arrays with hand-computed sums, then
// the limiter, and then whole source groups driven through their handle. In the group tests a
// source gets enough 10 ms blocks to start playing, after which each pull takes one mixed block,
// so the order of writes and pulls decides what is heard. The last test repeats this with writer
// and reader on separate threads.
TEST(Mix, SixteenBitSaturation) {
    const struct {
        int16_t a, b, sum, diff;
    } cases[] = {
        {32767, 32767, 32767, 0},   {-32768, -1, -32767, -32767}, {-32768, 0, -32767, -32767},
        {32767, -32768, -1, 32767}, {1000, -3000, -2000, 4000},   {-20000, -20000, -32767, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        // WAudio_Mix16 adds into its first argument, so it gets a copy; the other two calls write
        // to a separate output and can take the table row itself.
        int16_t a = c.a, out = 0;
        WAudio_Mix16(&a, &c.b, 1);
        EXPECT_EQ(c.sum, a);
        WAudio_Mix16_2(&c.a, &c.b, &out, 1);
        EXPECT_EQ(c.sum, out);
        // The difference is first minus second, with the same symmetric limits: 32767 - (-32768) =
        // 65535 clips to 32767, and no result goes below -32767.
        WAudio_NegMix16(&c.a, &c.b, &out, 1);
        EXPECT_EQ(c.diff, out);
    }
}

TEST(Mix, EightAndThirtyTwoBit) {
    // The bytes hold signed samples: 0xF0 is -16, and -16 + 5 = -11.
    uint8_t a[] = {0x7F, 0x80, 0x10, 0xF0}, b[] = {0x01, 0x00, 0x20, 0x05};
    WAudio_Mix8(a, b, 4);
    EXPECT_EQ(0x7F, a[0]);           // 127 + 1
    EXPECT_EQ(uint8_t(-127), a[1]);  // -128 + 0
    EXPECT_EQ(0x30, a[2]);
    EXPECT_EQ(uint8_t(-11), a[3]);
    // Both values lie far outside 16 bits, which shows that the accumulator is not clipped while
    // mixing: 1048576 - 32768 = 1015808. Reducing to 16 bits is the limiter's job.
    const int32_t acc[] = {1 << 20, -(1 << 20)};
    const int16_t s[] = {-32768, 32767};
    int32_t out[2];
    WAudio_Mix32(acc, s, out, 2);
    EXPECT_EQ((1 << 20) - 32768, out[0]);
    EXPECT_EQ(-(1 << 20) + 32767, out[1]);
    WAudio_NegMix32(acc, s, out, 2);
    EXPECT_EQ((1 << 20) + 32768, out[0]);
    EXPECT_EQ(-(1 << 20) - 32767, out[1]);
}

// The limiter: below full scale it passes v x 4095 / 4096; a value that would reach 32768
// comes out as 32767 and drops the gain so that it just fits; the gain then climbs back by
// 1/32 of its distance to 4095 after every value.
TEST(Mix, LimiterByHand) {
    uint32_t gain = 5000;  // taken as 4095
    const int32_t quiet[] = {1000, -1000, 0};
    int16_t out[3];
    WAudio_Mix32to16(quiet, out, 3, gain);
    EXPECT_EQ(999, out[0]);  // 1000 x 4095 / 4096
    // Scaling rounds toward zero: -1000 x 4095 / 4096 is -999.76 and gives -999. An arithmetic
    // shift would give -1000.
    EXPECT_EQ(-999, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(4095u, gain);
    const int32_t loud[] = {40000, 40000};
    // The gain is passed by reference and carries over between calls, so this block starts from
    // the 4095 left by the quiet one.
    WAudio_Mix32to16(loud, out, 2, gain);
    // 40000 x 4095 = 163800000 >= 0x8000000: 32767, gain 0x7FFF000 / 39990 = 3356, then
    // 3356 + 739 / 32 = 3379; 40000 x 3379 = 135160000 still clips: 0x7FFF000 / 32998 = 4067,
    // then 4067 + 28 / 32 = 4067.
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(32767, out[1]);
    EXPECT_EQ(4067u, gain);
}

TEST(Mix, LimiterKeepsFullScaleAndRecovers) {
    std::vector<int32_t> acc(4000);
    for (size_t i = 0; i < acc.size(); ++i) {
        // Eight full-scale sources for a while, then a single quiet one.
        acc[i] =
            i < 2000 ? int32_t((i % 2 ? -1 : 1) * 8 * 32767 * (i % 7 + 1) / 7) : int32_t(i % 2 ? -100 : 100);
    }
    // An even index would otherwise be positive. One above INT32_MIN keeps the magnitude,
    // 2147483647, within 32 bits.
    acc[10] = INT32_MIN + 1;  // far beyond any mix
    std::vector<int16_t> out(acc.size());
    uint32_t gain = 4095;
    WAudio_Mix32to16(acc.data(), out.data(), int(acc.size()), gain);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(std::abs(int(out[i])), 32767) << i;
    EXPECT_EQ(-32767, out[10]);
    // The limiter may shrink a sample but not flip its sign; a positive one reduced to 0 still
    // passes.
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(acc[i] < 0, out[i] < 0) << i;
    // Recovered during the quiet part, to within 1/32 of unity (the step is a whole number).
    EXPECT_GE(gain, 4064u);
    // The climb stops when fewer than 32 steps are left, since 31 / 32 is 0, hence 4095 - 31 =
    // 4064 above. Any gain from there to 4095 turns 100 into 99.
    EXPECT_EQ(99, std::abs(out[3999]));
}

class Group : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, group = WAudio_SourceGroup_Create(audiotest::pcmFormat())); }
    void TearDown() override {
        // Destroy clears the caller's handle, which the next line relies on.
        WAudio_SourceGroup_Destroy(group);
        EXPECT_EQ(nullptr, group);
    }
    // A raw 16 kHz source already playing, holding `blocks` 10 ms blocks of `value`.
    uint32_t rawSource(int16_t value, int blocks = 10) {
        const tWAVEFORMATEX f = audiotest::pcmFormat();
        const uint32_t id = WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &f);
        const auto b = audiotest::bytes(std::vector<int16_t>(160, value));
        // The default 10 blocks make 100 ms, past the 80 ms start delay, so the first pull already
        // hears the source.
        for (int i = 0; i < blocks; ++i)
            EXPECT_TRUE(WAudio_SourceGroup_WriteSource(group, id, b.data(), 320));
        return id;
    }
    std::vector<int16_t> pull() {
        // The filler is not silence, so bytes the read left untouched would show up in the
        // comparison.
        std::vector<uint8_t> b(320, 0xEE);
        EXPECT_EQ(320u, WAudio_SourceGroup_ReadData(group, b.data(), 320));
        return audiotest::samples(b.data(), b.size());
    }
    HAUDIOGROUP group = nullptr;
};

TEST_F(Group, MixesWithSaturation) {
    EXPECT_EQ(std::vector<int16_t>(160, 0), pull());  // no source: silence
    rawSource(32767);
    // A single source bypasses the limiter's scaling, which would have made this 32759.
    EXPECT_EQ(std::vector<int16_t>(160, 32767), pull());  // one source, straight through
    rawSource(32767);
    EXPECT_EQ(std::vector<int16_t>(160, 32767), pull());
    // The earlier sources still hold audio; a new group keeps them out of the negative sum, where
    // -32769 must clip to -32767.
    WAudio_SourceGroup_Destroy(group);
    group = WAudio_SourceGroup_Create(audiotest::pcmFormat());
    rawSource(-32768);
    rawSource(-1);
    EXPECT_EQ(std::vector<int16_t>(160, -32767), pull());
    // A third source still buffering (30 ms) adds silence.
    rawSource(5, 3);
    EXPECT_EQ(std::vector<int16_t>(160, -32767), pull());
}

TEST_F(Group, VolumePerSource) {
    const uint32_t a = rawSource(1000), b = rawSource(-3000);
    EXPECT_TRUE(WAudio_SourceGroup_SetSourceVolume(group, a, 40));
    EXPECT_EQ(40, WAudio_SourceGroup_GetSourceVolume(group, a));
    EXPECT_EQ(80, WAudio_SourceGroup_GetSourceVolume(group, b));
    EXPECT_EQ(std::vector<int16_t>(160, 500 - 3000), pull());
    // The blocks were written before this change and still come out doubled, so volume is applied
    // on reading. 80 is unity: -3000 x 160 / 80 = -6000.
    EXPECT_TRUE(WAudio_SourceGroup_SetSourceVolume(group, b, 160));
    EXPECT_EQ(std::vector<int16_t>(160, 500 - 6000), pull());
}

TEST_F(Group, SourcesAndIds) {
    const tWAVEFORMATEX f = audiotest::pcmFormat();
    // Ids count from 1 because 0 reports failure. An encoded source needs no format, a raw one
    // does.
    EXPECT_EQ(1u, WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_ENCODED, nullptr));
    EXPECT_EQ(2u, WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &f));
    EXPECT_EQ(0u, WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, nullptr));
    EXPECT_EQ(0u, WAudio_SourceGroup_AddSource(group, _AudioSourceType(3), &f));
    tWAVEFORMATEX zero{};
    EXPECT_EQ(0u, WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &zero));
    EXPECT_TRUE(WAudio_SourceGroup_SourceIsExist(group, 1));
    EXPECT_TRUE(WAudio_SourceGroup_RemoveSource(group, 1));
    EXPECT_FALSE(WAudio_SourceGroup_SourceIsExist(group, 1));
    EXPECT_FALSE(WAudio_SourceGroup_RemoveSource(group, 1));
    // The three refused adds used up no ids, so the next is 3.
    EXPECT_EQ(3u, WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_ENCODED,
                                               nullptr));  // ids are not reused at once
    // Unknown ids.
    uint8_t b[8] = {};
    EXPECT_FALSE(WAudio_SourceGroup_WriteSource(group, 9, b, 8));
    EXPECT_EQ(0u, WAudio_SourceGroup_ReadSource(group, 9, b, 8));
    EXPECT_FALSE(WAudio_SourceGroup_SetSourceVolume(group, 9, 1));
    // An unknown id reads as volume 0, the same answer as a muted source.
    EXPECT_EQ(0, WAudio_SourceGroup_GetSourceVolume(group, 9));
    EXPECT_FALSE(WAudio_SourceGroup_SetSyncTime(group, 9, nullptr));
    EXPECT_FALSE(WAudio_SourceGroup_EnableSourceCalEnergy(group, 9, 1));
    // A write to a known source is taken even when the source refuses the packet.
    EXPECT_TRUE(WAudio_SourceGroup_WriteSource(group, 3, b, 3));
    // A known source with nothing to play still answers the full length, unlike the unknown id
    // above, which answers 0.
    EXPECT_EQ(8u, WAudio_SourceGroup_ReadSource(group, 3, b, 8));
}

TEST(GroupFormat, OnlyMonoSixteenBitPcm) {
    const struct {
        // The refused rows are, in order, a 32-bit sample format, two channels, 8-bit samples, and
        // a block size of 4 where mono 16-bit needs 2.
        tWAVEFORMATEX f;
        bool ok;
    } cases[] = {
        {{1, 1, 16000, 32000, 2, 16, 0}, true},  {{1, 1, 48000, 96000, 2, 16, 0}, true},
        {{3, 1, 16000, 64000, 4, 32, 0}, false}, {{1, 2, 16000, 64000, 4, 16, 0}, false},
        {{1, 1, 16000, 16000, 1, 8, 0}, false},  {{1, 1, 16000, 32000, 4, 16, 0}, false},
    };
    for (const auto& c : cases) {
        HAUDIOGROUP g = WAudio_SourceGroup_Create(c.f);
        EXPECT_EQ(c.ok, g != nullptr) << c.f.nSamplesPerSec << "/" << c.f.nChannels;
        // Refused formats leave a null handle here, so Destroy has to accept null.
        WAudio_SourceGroup_Destroy(g);
    }
    HAUDIOGROUP none = nullptr;
    EXPECT_EQ(0u, WAudio_SourceGroup_AddSource(none, AUDIO_SOURCE_ENCODED, nullptr));
    EXPECT_EQ(0u, WAudio_SourceGroup_ReadData(none, nullptr, 0));
    EXPECT_EQ(0, WAudio_SourceGroup_GetEnergy(none));
}

TEST_F(Group, LevelOfTheMix) {
    EXPECT_EQ(0, WAudio_SourceGroup_GetEnergy(group));  // switches measuring on
    // 300 ms covers the 24 pulls of both loops, so neither measurement runs into silence.
    rawSource(10000, 30);
    for (int i = 0; i < 12; ++i) {
        pull();
        audiotest::advanceMs(10);
    }
    EXPECT_EQ(85, WAudio_SourceGroup_GetEnergy(group));
    EXPECT_EQ(0, WAudio_SourceGroup_GetSourceEnergy(group, 1));
    EXPECT_TRUE(WAudio_SourceGroup_EnableSourceCalEnergy(group, 1, 1));
    // The source's own meter was just enabled, so it needs a fresh run of pulls; the first loop
    // fed only the group's.
    for (int i = 0; i < 12; ++i) {
        pull();
        audiotest::advanceMs(10);
    }
    EXPECT_EQ(85, WAudio_SourceGroup_GetSourceEnergy(group, 1));
    WAudio_SourceGroup_EnableCalEnergy(group, 0);
    EXPECT_EQ(0, WAudio_SourceGroup_GetEnergy(group));
}

}  // namespace

namespace {

// Writes from a transport thread while the output thread pulls, as in a meeting (run under
// ThreadSanitizer by the tsan preset): every pull answers its length, and what stays buffered
// is bounded by the overflow rule.
TEST(GroupThreads, WritesWhilePulling) {
    HAUDIOGROUP group = WAudio_SourceGroup_Create(audiotest::pcmFormat());
    const tWAVEFORMATEX f = audiotest::pcmFormat();
    const uint32_t raw = WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &f);
    const uint32_t encoded = WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_ENCODED, nullptr);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const auto block = audiotest::bytes(std::vector<int16_t>(160, 100));
        const auto packet = audiotest::packet(9, 20, 0, std::vector<uint8_t>(33, 0));
        // Writes are not paced: 30 s of raw and 60 s of encoded audio arrive as fast as the thread
        // runs, which pushes the buffers toward the overflow rule.
        for (int i = 0; i < 3000; ++i) {
            WAudio_SourceGroup_WriteSource(group, raw, block.data(), 320);
            WAudio_SourceGroup_WriteSource(group, encoded, packet.data(), uint32_t(packet.size()));
            if (i % 100 == 0) WAudio_SourceGroup_SetSourceVolume(group, raw, 40 + i % 80);
        }
        done = true;
    });
    std::vector<uint8_t> out(320);
    int pulls = 0;
    // At least 100 pulls happen even if the writer finishes first, and the cap ends the loop if it
    // stalls.
    while ((!done || pulls < 100) && pulls < 20000) {
        ASSERT_EQ(320u, WAudio_SourceGroup_ReadData(group, out.data(), 320));
        WAudio_SourceGroup_GetEnergy(group);
        ++pulls;
    }
    // The writer uses the group by reference, so it must finish before Destroy.
    writer.join();
    EXPECT_LE(WAudio_SourceGroup_GetSourceVolume(group, raw), 120);
    // A write that finds 2000 ms trims before adding, so the buffer stays below 2000 plus one
    // block, 10 ms here and 20 ms for the encoded source.
    EXPECT_LT(group->GetSourceState(raw).bufferedMs, 2000u + 10);
    EXPECT_LT(group->GetSourceState(encoded).bufferedMs, 2000u + 20);
    WAudio_SourceGroup_Destroy(group);
}

}  // namespace
