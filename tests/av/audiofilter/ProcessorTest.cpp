// The capture processor: packet bytes by hand, time stamps on the injected clock, voice
// detection, codec changes (a failing change keeps the previous encoder), parameters, the
// level meter and resampled input.
#include <gtest/gtest.h>
#include <vo-amrwbenc/enc_if.h>

#include <vector>

#include "AudioTestSupport.h"
#include "av/audiofilter/AudioProcesser.h"
#include "av/audiofilter/EnergyFilter.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace {

using audiotest::advanceMs;

struct Processer {
    explicit Processer(uint32_t codec = 9, uint32_t rate = 16000) {
        h = WAudio_Processer_Create(audiotest::pcmFormat(rate));
        int32_t id = int32_t(codec);
        if (codec) {
            EXPECT_TRUE(WAudio_Processer_SetParam(h, 4102, &id, 4));
        }
    }
    ~Processer() { WAudio_Processer_Destroy(h); }
    // One call with `pcm`; the packet (empty when none was made) and the answer.
    bool process(const std::vector<int16_t>& pcm, std::vector<uint8_t>& out, uint32_t room = 512,
                 uint32_t* used = nullptr) {
        out.assign(room, 0xEE);
        AudioStreamPacket p{reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm.data())),
                            uint32_t(pcm.size() * 2),
                            0,
                            out.data(),
                            room,
                            0};
        const bool ok = WAudio_Processer_Process(h, p);
        if (used) *used = p.dwInUsed;
        out.resize(p.dwOutLen);
        return ok;
    }
    HAUDIOPROCESSER h;
};

uint32_t stampOf(const std::vector<uint8_t>& p) {
    return uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24;
}

// 1280 bytes with codec 9 and 512 bytes of room:
//   09            codec id
//   28            duration 40 ms (two 20 ms frames)
//   s0 s1 s2 s3   stamp, little-endian: the tick minus 40 on the first call
//   2 x 33 bytes  the reference encoder's frames (mode 2, header 0x14)
TEST(Processer, PacketBytesByHand) {
    Processer proc(9);
    const std::vector<int16_t> pcm = audiotest::voiced(640);
    std::vector<uint8_t> out;
    uint32_t used = 0;
    const uint32_t tick = WBASELIB::GetTickCount();
    ASSERT_TRUE(proc.process(pcm, out, 512, &used));
    EXPECT_EQ(1280u, used);
    ASSERT_EQ(72u, out.size());
    EXPECT_EQ(0x09, out[0]);
    EXPECT_EQ(0x28, out[1]);
    const uint32_t stamp = tick - 40;
    EXPECT_EQ(uint8_t(stamp), out[2]);
    EXPECT_EQ(uint8_t(stamp >> 8), out[3]);
    EXPECT_EQ(uint8_t(stamp >> 16), out[4]);
    EXPECT_EQ(uint8_t(stamp >> 24), out[5]);
    void* ref = E_IF_init();
    for (int f = 0; f < 2; ++f) {
        uint8_t frame[64];
        ASSERT_EQ(33, E_IF_encode(ref, 2, &pcm[size_t(f) * 320], frame, 0));
        EXPECT_EQ(0x14, out[6 + size_t(f) * 33]);
        EXPECT_EQ(0, std::memcmp(frame, &out[6 + size_t(f) * 33], 33)) << f;
    }
    E_IF_exit(ref);
}

TEST(Processer, SizesAndRoom) {
    const std::vector<int16_t> two = audiotest::voiced(640);
    std::vector<uint8_t> out;
    {
        Processer proc(11);
        ASSERT_TRUE(proc.process(two, out));
        EXPECT_EQ(128u, out.size());  // 6 + 2 x 61
        EXPECT_EQ(0x0B, out[0]);
    }
    Processer proc(9);
    uint32_t used = 99;
    {
        // 1279 bytes: not whole frames.
        std::vector<uint8_t> in(1279, 0), room(512);
        AudioStreamPacket p{in.data(), 1279, 99, room.data(), 512, 99};
        EXPECT_FALSE(WAudio_Processer_Process(proc.h, p));
        EXPECT_EQ(0u, p.dwInUsed);
        EXPECT_EQ(0u, p.dwOutLen);
        p.dwInLen = 639;
        EXPECT_FALSE(WAudio_Processer_Process(proc.h, p));
    }
    // Room for one frame only: one frame is taken, one packet of 20 ms.
    ASSERT_TRUE(proc.process(two, out, 6 + 33 + 32, &used));
    EXPECT_EQ(640u, used);
    ASSERT_EQ(39u, out.size());
    EXPECT_EQ(20, out[1]);
    EXPECT_FALSE(proc.process(two, out, 6 + 32, &used));  // no room for a frame
    EXPECT_EQ(0u, used);
    // Twelve frames at most, whatever the room.
    ASSERT_TRUE(proc.process(audiotest::voiced(320 * 14), out, 4096, &used));
    EXPECT_EQ(12u * 640, used);
    EXPECT_EQ(240, out[1]);
    EXPECT_EQ(6u + 12 * 33, out.size());
    // Without a codec nothing is encoded.
    Processer none(0);
    EXPECT_FALSE(none.process(two, out));
    EXPECT_FALSE(WAudio_Processer_Process(nullptr, *std::make_unique<AudioStreamPacket>()));
}

TEST(Processer, StampsFollowTheClock) {
    Processer proc(9);
    const std::vector<int16_t> pcm = audiotest::voiced(640);
    std::vector<uint8_t> a, b, c;
    ASSERT_TRUE(proc.process(pcm, a));
    advanceMs(40);
    ASSERT_TRUE(proc.process(pcm, b));
    EXPECT_EQ(stampOf(a) + 40, stampOf(b));
    advanceMs(1000);
    ASSERT_TRUE(proc.process(pcm, c));
    EXPECT_EQ(WBASELIB::GetTickCount() - 40, stampOf(c));
    // A caller that runs ahead of the clock keeps stamps 40 apart.
    std::vector<uint8_t> d;
    ASSERT_TRUE(proc.process(pcm, d));
    EXPECT_EQ(stampOf(c) + 40, stampOf(d));
}

// With voice detection on, 250 silent frames in a row (125 calls) still go out; then nothing
// does until a voiced frame; the stamps keep running meanwhile.
TEST(Processer, VoiceDetectionSuppressesLongSilence) {
    Processer proc(9);
    int32_t on = 1;
    ASSERT_TRUE(WAudio_Processer_SetParam(proc.h, 4099, &on, 4));
    const std::vector<int16_t> silence(640, 0);
    std::vector<uint8_t> out;
    for (int call = 1; call <= 125; ++call) {
        ASSERT_TRUE(proc.process(silence, out));
        ASSERT_EQ(72u, out.size()) << call;
    }
    for (int call = 0; call < 10; ++call) {
        ASSERT_TRUE(proc.process(silence, out));
        EXPECT_TRUE(out.empty());
    }
    std::vector<uint8_t> before = {0};
    ASSERT_TRUE(proc.process(audiotest::voiced(640), out));
    ASSERT_EQ(72u, out.size());
    ASSERT_TRUE(proc.process(silence, out));
    EXPECT_EQ(72u, out.size());
    int32_t value = 0;
    ASSERT_TRUE(WAudio_Processer_GetParam(proc.h, 4099, &value, 4));
    EXPECT_EQ(1, value);
    // Off again: silence is sent.
    on = 0;
    ASSERT_TRUE(WAudio_Processer_SetParam(proc.h, 4099, &on, 4));
    for (int call = 0; call < 130; ++call) ASSERT_EQ(72u, (proc.process(silence, out), out.size()));
}

// A change of codec that fails keeps the previous encoder and id and answers false; a change
// that works switches at once.
TEST(Processer, SetCodeFailureKeepsTheEncoder) {
    const struct {
        uint32_t oldId, newId;
        bool result;
        uint32_t idAfter;
        size_t packetBytes;
    } cases[] = {
        {9, 3, false, 9, 72},                           // not in the table
        {9, 12, false, 9, 72},                          // not in the table
        {9, 5, false, 9, 72},                           // in the table, cannot be created here
        {11, 7, false, 11, 128}, {9, 9, true, 9, 72},   // unchanged
        {9, 11, true, 11, 128},  {11, 8, true, 8, 42},  // 6 + 2 x 18
    };
    const std::vector<int16_t> pcm = audiotest::voiced(640);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldId << " -> " << c.newId);
        Processer proc(c.oldId);
        int32_t id = int32_t(c.newId);
        EXPECT_EQ(c.result, WAudio_Processer_SetParam(proc.h, 4102, &id, 4));
        int32_t now = 0;
        ASSERT_TRUE(WAudio_Processer_GetParam(proc.h, 4102, &now, 4));
        EXPECT_EQ(int32_t(c.idAfter), now);
        std::vector<uint8_t> out;
        ASSERT_TRUE(proc.process(pcm, out));
        EXPECT_EQ(c.packetBytes, out.size());
        EXPECT_EQ(c.idAfter, out.empty() ? 0u : out[0]);
        // The same failing id again still fails: it never became "unchanged".
        if (!c.result) {
            EXPECT_FALSE(WAudio_Processer_SetParam(proc.h, 4102, &id, 4));
        }
    }
}

// Setting the current codec again keeps the encoder's state: the frames continue the
// reference encoder's stream without a restart.
TEST(Processer, SameCodecKeepsTheEncoderRunning) {
    Processer proc(9);
    const std::vector<int16_t> pcm = audiotest::voiced(1280);
    std::vector<int16_t> first(pcm.begin(), pcm.begin() + 640), second(pcm.begin() + 640, pcm.end());
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(proc.process(first, a));
    int32_t id = 9;
    ASSERT_TRUE(WAudio_Processer_SetParam(proc.h, 4102, &id, 4));
    ASSERT_TRUE(proc.process(second, b));
    void* ref = E_IF_init();
    for (int f = 0; f < 4; ++f) {
        uint8_t frame[64];
        ASSERT_EQ(33, E_IF_encode(ref, 2, &pcm[size_t(f) * 320], frame, 0));
        const std::vector<uint8_t>& p = f < 2 ? a : b;
        EXPECT_EQ(0, std::memcmp(frame, &p[6 + size_t(f % 2) * 33], 33)) << f;
    }
    E_IF_exit(ref);
}

TEST(Processer, Parameters) {
    Processer proc(9);
    int32_t v = 1;
    EXPECT_FALSE(WAudio_Processer_SetParam(proc.h, 4099, &v, 2));  // size must be 4
    EXPECT_FALSE(WAudio_Processer_GetParam(proc.h, 4102, &v, 8));
    EXPECT_TRUE(WAudio_Processer_SetParam(proc.h, 4105, &v, 4));
    EXPECT_FALSE(WAudio_Processer_GetParam(proc.h, 4105, &v, 4));
    for (int id : {4097, 4098, 4100, 4101, 4103, 1}) {
        EXPECT_FALSE(WAudio_Processer_SetParam(proc.h, id, &v, 4)) << id;
        EXPECT_FALSE(WAudio_Processer_GetParam(proc.h, id, &v, 4)) << id;
    }
    // The low byte of the value names the codec.
    v = 0x100 + 11;
    EXPECT_TRUE(WAudio_Processer_SetParam(proc.h, 4102, &v, 4));
    ASSERT_TRUE(WAudio_Processer_GetParam(proc.h, 4102, &v, 4));
    EXPECT_EQ(11, v);
    EXPECT_EQ(640u, WAudio_Processer_GetInputBlockSize(proc.h));
    HAUDIOPROCESSER none = nullptr;
    EXPECT_FALSE(WAudio_Processer_SetParam(none, 4099, &v, 4));
    EXPECT_EQ(0, WAudio_Processer_GetEnergy(none));
    EXPECT_EQ(0u, WAudio_Processer_GetInputBlockSize(none));
    WAudio_Processer_Destroy(none);
}

// The log lines of codec changes and switches.
TEST(Processer, LogLines) {
    kvtest::RecordingLog log;
    Processer proc(9);
    int32_t v = 3;
    WAudio_Processer_SetParam(proc.h, 4102, &v, 4);
    v = 6;
    WAudio_Processer_SetParam(proc.h, 4102, &v, 4);
    v = 1;
    WAudio_Processer_SetParam(proc.h, 4099, &v, 4);
    const auto lines = log.lines();
    EXPECT_EQ(1, audiotest::countLines(lines, "SetCode,CodecID = 9.\n"));
    EXPECT_EQ(1, audiotest::countLines(lines, "AudioCodec_GetFormat failed,codecid = 3.\n"));
    EXPECT_EQ(1, audiotest::countLines(lines, "AudioEnc_Create failed,codecid = 6.\n"));
    EXPECT_EQ(1, audiotest::countLines(lines, "Enable VAD 1.\n"));
}

TEST(LevelMeter, LevelOfTheMeanAbsoluteValue) {
    const struct {
        int16_t mean;
        int level;
    } cases[] = {{0, 0}, {1, 0}, {10, 6}, {100, 32}, {1000, 59}, {10000, 85}, {32767, 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mean);
        EXPECT_EQ(c.level, WAUDIOFILTER::LevelFromMean(c.mean));
        // Through the meter: one window of samples of that magnitude, alternating in sign.
        WAUDIOFILTER::CEnergyFilter meter;
        meter.Init();
        std::vector<int16_t> s(1600);
        for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i % 2 ? -c.mean : c.mean);
        const auto b = audiotest::bytes(s);
        meter.Process(b.data(), uint32_t(b.size()));
        advanceMs(100);
        meter.Process(b.data(), 2);
        EXPECT_EQ(c.level, meter.GetEnergy());
        advanceMs(500);
        EXPECT_EQ(c.level, meter.GetEnergy());
        advanceMs(1);
        EXPECT_EQ(0, meter.GetEnergy());
    }
}

TEST(LevelMeter, SummingFunctions) {
    const int16_t s16[] = {-32768, 5, -7, 100};
    const uint8_t s8[] = {0x81, 0x05, 0xFF, 0x7F};
    EXPECT_EQ(32880u, WAUDIOFILTER::GetSumEnergyFunction(1, 16)(s16, 4));
    EXPECT_EQ(32773u, WAUDIOFILTER::GetSumEnergyFunction(2, 16)(s16, 3));  // pairs only
    EXPECT_EQ(1u + 5 + 0x7F + 0x7F, WAUDIOFILTER::GetSumEnergyFunction(1, 8)(s8, 4));
    EXPECT_EQ(6u, WAUDIOFILTER::GetSumEnergyFunction(2, 8)(s8, 2));
    EXPECT_EQ(nullptr, WAUDIOFILTER::GetSumEnergyFunction(1, 24));
    EXPECT_EQ(nullptr, WAUDIOFILTER::GetSumEnergyFunction(3, 16));
}

TEST(Processer, EnergyOfTheInput) {
    Processer proc(9);
    EXPECT_EQ(0, WAudio_Processer_GetEnergy(proc.h));  // switches measuring on
    int32_t v = 0;
    ASSERT_TRUE(WAudio_Processer_GetParam(proc.h, 4104, &v, 4));
    EXPECT_EQ(1, v);
    std::vector<int16_t> loud(640);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = int16_t(i % 2 ? -1000 : 1000);
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(proc.process(loud, out));
        advanceMs(40);
    }
    EXPECT_EQ(59, WAudio_Processer_GetEnergy(proc.h));
}

// 48 kHz input is resampled to the codec's 16 kHz: each frame needs 1920 input bytes, and
// every packet holds whole frames of the codec.
TEST(Processer, ResampledInput) {
    Processer proc(9, 48000);
    EXPECT_EQ(1920u, WAudio_Processer_GetInputBlockSize(proc.h));
    std::vector<int16_t> in(1920);  // two frames at 48 kHz
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(8000 * std::sin(2 * M_PI * 300 * double(i) / 48000));
    std::vector<uint8_t> out;
    EXPECT_FALSE(proc.process(std::vector<int16_t>(959), out));
    uint32_t frames = 0;
    for (int call = 0; call < 20; ++call) {
        uint32_t used = 0;
        ASSERT_TRUE(proc.process(in, out, 512, &used));
        EXPECT_EQ(3840u, used);
        if (out.empty()) continue;
        ASSERT_EQ(0u, (out.size() - 6) % 33);
        frames += uint32_t((out.size() - 6) / 33);
        EXPECT_EQ(20u * (out.size() - 6) / 33, out[1]);
    }
    EXPECT_GE(frames, 38u);
    EXPECT_LE(frames, 40u);
}

}  // namespace
