// Play-out sources on the injected clock: scripts of writes and 10 ms reads checked step by
// step (buffering, start, running dry, start-delay adaptation, overflow and the long-delay
// warning), codec switches against the reference decoder, the packets a source refuses, raw
// sources and volume.
#include <gtest/gtest.h>
#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <memory>
#include <vector>

#include "AudioTestSupport.h"
#include "av/audiofilter/EncodedAudioSource.h"
#include "av/audiofilter/RawAudioSource.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace {

using audiotest::advanceMs;
using audiotest::packet;

// Real AMR-WB frames of a voiced sound, made once by the reference encoder.
std::vector<uint8_t> referenceFrames(int mode, int frames, size_t offset = 0) {
    const std::vector<int16_t> pcm = audiotest::voiced(320 * size_t(frames), offset);
    void* enc = E_IF_init();
    std::vector<uint8_t> all;
    for (int f = 0; f < frames; ++f) {
        uint8_t b[64];
        const int n = E_IF_encode(enc, mode, &pcm[size_t(f) * 320], b, 0);
        all.insert(all.end(), b, b + n);
    }
    E_IF_exit(enc);
    return all;
}

// A 40 ms packet of codec 9 (two 33-byte frames of a voiced sound).
std::vector<uint8_t> packet9(uint32_t stamp) {
    static const std::vector<uint8_t> frames = referenceFrames(2, 2);
    return packet(9, 40, stamp, frames);
}

class RecordingClock final : public IPlaySyncTime {
public:
    void SetTimeStamp(uint32_t t) override { stamps.push_back(t); }
    uint32_t GetTimeStamp() override { return stamps.empty() ? 0 : stamps.back(); }
    void SetSpeed(double) override {}
    double GetSpeed() override { return 1; }
    uint32_t GetStartTick() override { return 0; }
    void Reset() override {}
    std::vector<uint32_t> stamps;
};

class Playout : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(source.Start(audiotest::pcmFormat(), &allocator)); }
    // One 10 ms pull; true when something other than silence came out.
    bool pull() {
        std::vector<uint8_t> b(320, 0xEE);
        EXPECT_EQ(320u, source.Read(b.data(), 320));
        last = audiotest::samples(b.data(), b.size());
        for (int16_t s : last)
            if (s) return true;
        return false;
    }
    // For `ms` of audio: four pulls 10 ms apart, then the next 40 ms packet, right on time.
    void steady(uint32_t& stamp, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 40) {
            for (int i = 0; i < 4; ++i) {
                pull();
                advanceMs(10);
            }
            ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
            stamp += 40;
        }
    }
    // The source stopped and started again: nothing buffered, the first start delay.
    void restart() {
        source.Stop();
        ASSERT_TRUE(source.Start(audiotest::pcmFormat(), &allocator));
    }
    // Reads until the source stops; the pulls that played.
    int drain() {
        int n = 0;
        while (source.GetState().playing && n < 1000) {
            pull();
            ++n;
        }
        return n;
    }
    WAUDIOFILTER::AudioPacketAllocator allocator{5};
    WAUDIOFILTER::EncodedAudioSource source;
    std::vector<int16_t> last;
};

// The first 40 ms packet buffers; the second reaches the start delay of 80 and playing
// starts. Running dry zeroes the rest of the pull, prints "Play Stop" and waits for the start
// delay again.
TEST_F(Playout, BuffersStartsAndRunsDry) {
    kvtest::RecordingLog log;
    uint32_t stamp = 5000;
    ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
    EXPECT_FALSE(source.GetState().playing);
    EXPECT_EQ(40u, source.GetState().bufferedMs);
    EXPECT_FALSE(pull());  // silence before playing
    ASSERT_TRUE(source.Write(packet9(stamp + 40).data(), 72));
    EXPECT_TRUE(source.GetState().playing);
    EXPECT_EQ(80u, source.GetState().bufferedMs);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(pull()) << i;  // 80 ms of sound
    EXPECT_TRUE(source.GetState().playing);
    EXPECT_EQ(0, audiotest::countLines(log.lines(), "Play Stop"));
    EXPECT_FALSE(pull());
    EXPECT_FALSE(source.GetState().playing);
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "Play Stop"));
    // Buffering again.
    ASSERT_TRUE(source.Write(packet9(stamp + 80).data(), 72));
    EXPECT_FALSE(source.GetState().playing);
    ASSERT_TRUE(source.Write(packet9(stamp + 120).data(), 72));
    EXPECT_TRUE(source.GetState().playing);
}

// A source that ran dry sets its start delay from the largest offset seen in the run: offset
// + 40, at most 300; from a higher delay it moves a quarter of the way down after a run of
// more than 5 s of audio, and otherwise stays.
TEST_F(Playout, StartDelayFollowsTheJitter) {
    const struct {
        uint32_t offset;    // how far ahead of its media time one packet arrives
        uint32_t runMs;     // audio received after the reference
        uint32_t expected;  // start delay after the run
    } runs[] = {
        {260, 400, 300},  // 260 + 40
        {500, 400, 300},  // limited to 300
        {20, 400, 300},   // higher already, short run: kept
        {20, 5200, 240},  // long run: 300 - (300 - 60) / 4
        {0, 5200, 190},   // 240 - (240 - 40) / 4
    };
    kvtest::RecordingLog log;
    uint32_t stamp = 100000;
    for (const auto& r : runs) {
        SCOPED_TRACE(testing::Message() << r.offset << "/" << r.runMs);
        // Fill to the start delay at once; the packet that starts playing is the reference.
        const uint32_t delay = source.GetState().startDelayMs;
        for (uint32_t have = 0; have < delay; have += 40) {
            ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
            stamp += 40;
        }
        ASSERT_TRUE(source.GetState().playing);
        const uint32_t reference = stamp - 40;
        // One packet carrying a stamp `offset` ahead of the time passed since the reference.
        ASSERT_TRUE(source.Write(packet9(reference + r.offset).data(), 72));
        uint32_t rest = stamp;
        steady(rest, r.runMs - 40);
        stamp = rest;
        drain();
        EXPECT_EQ(r.expected, source.GetState().startDelayMs);
    }
    EXPECT_EQ(3, audiotest::countLines(log.lines(), "Adjust Jitter Buffer Start Delay"));
}

// Below 60 a maximum offset of 20 raises the delay to 60.
TEST_F(Playout, LowDelayRisesToTheOffsetPlusOnePacket) {
    uint32_t stamp = 1000;
    // Long runs without offset bring the delay from 80 down towards 40: 70, 63, 58.
    for (uint32_t expected : {70u, 63u, 58u}) {
        const uint32_t delay = source.GetState().startDelayMs;
        for (uint32_t have = 0; have < delay; have += 40) {
            ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
            stamp += 40;
        }
        steady(stamp, 5200);
        drain();
        ASSERT_EQ(expected, source.GetState().startDelayMs);
    }
    for (uint32_t have = 0; have < 58; have += 40) {
        ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
        stamp += 40;
    }
    ASSERT_TRUE(source.Write(packet9(stamp - 40 + 20).data(), 72));
    drain();
    EXPECT_EQ(60u, source.GetState().startDelayMs);
}

// A write that finds 2000 ms buffered first cuts the buffer back to the start delay.
TEST_F(Playout, OverflowTrimsToTheStartDelay) {
    kvtest::RecordingLog log;
    uint32_t stamp = 0;
    for (int i = 0; i < 50; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
    EXPECT_EQ(2000u, source.GetState().bufferedMs);
    EXPECT_EQ(0, audiotest::countLines(log.lines(), "Buffer Overflow"));
    ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "Buffer Overflow,BufferDelay = 2000,MaxDelay = 2000.\n"));
    EXPECT_EQ(120u, source.GetState().bufferedMs);  // 80 kept, then the new packet
    EXPECT_EQ(3u, source.GetState().packets);
}

// An output that takes its first packet more than a start delay after the source began to
// play (a sink slow to start) does not play what piled up meanwhile, or the sound and its play
// clock would be that much late for the rest of the meeting; nor from the start delay, where
// every packet would wait as long as the newest one had been waiting, for good. The source
// buffers again from the newest packet, the output hears silence until the next one comes, and
// then it starts as on time: each packet waits one packet's length. An output pulling on time
// keeps everything, and later bursts are the later rules' own.
TEST_F(Playout, OutputPullingLateBuffersAgainFromTheNewestPacket) {
    const struct {
        int packets;       // written, 40 ms apart, before the first pull
        uint32_t pullMs;   // from the start of playing to the first pull
        bool rebuffers;    // the first pull is silence and the source buffers again
        uint32_t firstMs;  // the stamp played first
    } cases[] = {{2, 10, false, 0}, {3, 80, false, 0}, {4, 80, false, 0}, {4, 120, true, 120},
                 {50, 1920, true, 1960}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.packets) + " packets, pulled after " + std::to_string(c.pullMs));
        restart();
        kvtest::RecordingLog log;
        RecordingClock clock;
        source.SetSyncTime(&clock);
        uint32_t played = 0;
        for (int i = 0; i < c.packets; ++i) {
            ASSERT_TRUE(source.Write(packet9(uint32_t(40 * i)).data(), 72));
            if (i >= 2) {
                advanceMs(40);
                played += 40;
            }
        }
        advanceMs(c.pullMs - std::min(c.pullMs, played));
        EXPECT_NE(c.rebuffers, pull());
        uint32_t next = uint32_t(40 * c.packets);
        if (c.rebuffers) {
            EXPECT_TRUE(clock.stamps.empty());
            EXPECT_EQ(40u, source.GetState().bufferedMs);
            EXPECT_FALSE(pull());  // still buffering
            ASSERT_TRUE(source.Write(packet9(next).data(), 72));
            next += 40;
            EXPECT_TRUE(pull());
            EXPECT_EQ(40u, source.GetState().bufferedMs);  // the packet that started it waits
        }
        ASSERT_FALSE(clock.stamps.empty());
        EXPECT_EQ(c.firstMs, clock.stamps.front());
        const int trimmed = c.rebuffers ? 1 : 0;
        EXPECT_EQ(trimmed, audiotest::countLines(log.lines(), "Play start late"));
        EXPECT_EQ(0, audiotest::countLines(log.lines(), "Play Stop"));
        EXPECT_EQ(0u, source.GetState().stops);
        EXPECT_EQ(80u, source.GetState().startDelayMs);
        for (int i = 0; i < 10; ++i, next += 40) ASSERT_TRUE(source.Write(packet9(next).data(), 72));
        EXPECT_TRUE(pull());
        EXPECT_EQ(trimmed, audiotest::countLines(log.lines(), "Play start late"));
        source.SetSyncTime(nullptr);
    }
}

// A hold-up on the way: the source runs dry, then what was held arrives at once. It plays
// from the start delay instead of the burst's oldest packet, and the burst's packets do not
// read as early ones: the next hold-up leaves the start delay where it was. A burst of less
// than four packets beyond the start delay is left to the jitter rule.
TEST_F(Playout, TheBurstAfterAHoldUpPlaysFromTheStartDelay) {
    const struct {
        int held;         // packets of 40 ms that arrive at once after the hold-up
        uint32_t played;  // packets of the burst skipped before the first one played
    } cases[] = {{10, 8}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.held) + " packets held");
        restart();
        kvtest::RecordingLog log;
        RecordingClock clock;
        source.SetSyncTime(&clock);
        uint32_t stamp = 0;
        for (int i = 0; i < 2; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
        steady(stamp, 2000);
        drain();
        advanceMs(40 * uint32_t(c.held) - 80);
        const uint32_t first = stamp;
        for (int i = 0; i < c.held; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
        clock.stamps.clear();
        EXPECT_TRUE(pull());
        ASSERT_FALSE(clock.stamps.empty());
        EXPECT_EQ(first + 40 * c.played, clock.stamps.front());
        EXPECT_EQ(c.played ? 1 : 0, audiotest::countLines(log.lines(), "Play start late"));
        steady(stamp, 2000);
        drain();
        if (c.played) {
            EXPECT_EQ(80u, source.GetState().startDelayMs);
        } else {
            EXPECT_LT(80u, source.GetState().startDelayMs);  // raised by the jitter rule
        }
        source.SetSyncTime(nullptr);
    }
}

// 1500 ms or more buffered for 15 s on read also cuts back to the start delay.
TEST_F(Playout, LongDelayWarningTrims) {
    kvtest::RecordingLog log;
    uint32_t stamp = 0;
    for (int i = 0; i < 40; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
    steady(stamp, 14000);
    EXPECT_EQ(0, audiotest::countLines(log.lines(), "Buffer data warning"));
    EXPECT_GE(source.GetState().bufferedMs, 1500u);
    steady(stamp, 1200);
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "Buffer data warning"));
    EXPECT_LE(source.GetState().bufferedMs, 120u);
}

// A stream on time leaves the start delay, in whole packets, less one packet queued after each
// take. Lag above that which no jitter needs (a reader's stall: 760 ms; one packet too many:
// 40 ms) is cut back to that level after 5 s of holding it, once; a stream on time is never
// cut, and neither is one whose late packets now and then use the lag. A start delay the
// jitter rule lowered to 70 still starts at the second packet: the cut keeps what that start
// holds, not a packet less (which left every later packet no margin against coming late).
TEST_F(Playout, LagNoJitterNeedsIsCutBackAfterFiveSeconds) {
    struct Case {
        const char* name;
        uint32_t startDelay;
        int packets;    // buffered before the stream, 40 ms each
        int lateEvery;  // every n-th packet comes 40 ms late (0: none)
        bool cut;
        uint32_t held;  // buffered after a write, once cut
    };
    const Case cases[] = {
        {"stalled reader", 80, 20, 0, true, 80},
        {"one packet of lag", 80, 3, 0, true, 80},
        {"on time", 80, 2, 0, false, 0},
        {"late now and then", 80, 3, 25, false, 0},
        {"one packet of lag, start delay lowered to 70", 70, 3, 0, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.Stop();
        ASSERT_TRUE(source.Start(audiotest::pcmFormat(), &allocator));
        kvtest::RecordingLog log;
        uint32_t stamp = 0;
        if (c.startDelay != source.GetState().startDelayMs) {
            // A long run on time that ends dry moves the delay a quarter of the way down.
            for (int i = 0; i < 2; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
            steady(stamp, 5200);
            drain();
            ASSERT_EQ(c.startDelay, source.GetState().startDelayMs);
            source.Stop();
            ASSERT_TRUE(source.Start(audiotest::pcmFormat(), &allocator));
            log.clear();
        }
        for (int i = 0; i < c.packets; ++i, stamp += 40) ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
        const uint32_t buffered = source.GetState().bufferedMs;
        // Four pulls 10 ms apart per packet; a late packet comes with the next one.
        int n = 0;
        bool owed = false;
        const auto run = [&](uint32_t ms) {
            for (uint32_t t = 0; t < ms; t += 40) {
                for (int i = 0; i < 4; ++i) {
                    EXPECT_TRUE(pull()) << "a gap at " << t;
                    advanceMs(10);
                }
                if (c.lateEvery && ++n % c.lateEvery == 0 && !owed) {
                    owed = true;
                    continue;
                }
                for (int k = owed ? 2 : 1; k > 0; --k, stamp += 40)
                    ASSERT_TRUE(source.Write(packet9(stamp).data(), 72));
                owed = false;
            }
        };
        run(4800);
        EXPECT_EQ(0, audiotest::countLines(log.lines(), "Buffer spare cut"));
        EXPECT_GE(source.GetState().bufferedMs + 40, buffered);
        run(10000);
        EXPECT_EQ(c.cut ? 1 : 0, audiotest::countLines(log.lines(), "Buffer spare cut"));
        // Read after a write: the start delay is what a stream on time holds then.
        const WAUDIOFILTER::AudioSourceState state = source.GetState();
        if (c.cut)
            EXPECT_EQ(c.held, state.bufferedMs);
        else
            EXPECT_GE(state.bufferedMs + 40, buffered);
        EXPECT_EQ(c.startDelay, state.startDelayMs);
        EXPECT_EQ(0, audiotest::countLines(log.lines(), "Buffer data warning"));
    }
}

// Packets the source refuses and packets it takes and drops at decoding.
TEST_F(Playout, PacketsRefusedAndDropped) {
    const std::vector<uint8_t> frames = referenceFrames(2, 12);
    auto payload = [&](size_t n) { return std::vector<uint8_t>(frames.begin(), frames.begin() + long(n)); };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"6 bytes", packet(9, 40, 0, {}), false},
        {"duration 0", packet(9, 0, 0, payload(66)), false},
        {"duration not the frames", packet(9, 20, 0, payload(66)), false},
        {"13 frames", packet(9, 4, 0, std::vector<uint8_t>(13 * 33)), false},  // 260 ms in 8 bits
        {"codec not in the table", packet(3, 40, 0, payload(66)), false},
        {"codec 12", packet(12, 40, 0, payload(66)), false},
        {"7 bytes", packet(9, 20, 0, payload(1)), true},
        {"12 frames", packet(9, 240, 0, payload(12 * 33)), true},
        {"half a frame more", packet(9, 60, 0, payload(80)), true},
        {"G.722.1", packet(5, 40, 0, std::vector<uint8_t>(60)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, source.Write(c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;
    EXPECT_FALSE(source.Write(nullptr, 72));
    WAUDIOFILTER::EncodedAudioSource unstarted;
    EXPECT_FALSE(unstarted.Write(packet9(0).data(), 72));
}

// A 7-byte packet is taken but its payload is not whole frames: it is dropped at decoding and
// the source runs dry on it.
TEST_F(Playout, SevenBytePacketIsDroppedAtDecoding) {
    ASSERT_TRUE(source.Write(packet9(0).data(), 72));
    const auto seven = packet(9, 20, 40, {0x14});
    ASSERT_TRUE(source.Write(seven.data(), 7));
    ASSERT_TRUE(source.Write(packet9(60).data(), 72));
    ASSERT_TRUE(source.GetState().playing);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(pull());
    EXPECT_FALSE(pull());  // the dropped packet ends the run
    EXPECT_FALSE(source.GetState().playing);
}

// Packets of G.722.1 (ids 4-7) cannot be decoded here: they are dropped with one log line per
// change of codec, not one per packet.
TEST_F(Playout, UndecodableCodecLogsOncePerChange) {
    kvtest::RecordingLog log;
    uint32_t stamp = 0;
    auto write = [&](uint8_t codec) {
        // Two frames of the codec's size.
        const auto p =
            codec == 9 ? packet9(stamp)
                       : packet(codec, 40, stamp,
                                std::vector<uint8_t>(2 * AudioCodec_GetInfo(codec)->EncodedBytesPerFrame));
        ASSERT_TRUE(source.Write(p.data(), uint32_t(p.size())));
        stamp += 40;
        for (int i = 0; i < 4; ++i) pull();
    };
    for (int i = 0; i < 20; ++i) write(5);
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "codec 5 cannot be decoded"));
    for (int i = 0; i < 5; ++i) write(9);
    for (int i = 0; i < 20; ++i) write(5);
    for (int i = 0; i < 20; ++i) write(6);
    EXPECT_EQ(2, audiotest::countLines(log.lines(), "codec 5 cannot be decoded"));
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "codec 6 cannot be decoded"));
}

// A codec byte changing from 9 to 11 switches the decoder at that packet: each packet's sound
// is what a reference decoder of its own codec makes of it from the switch on.
TEST_F(Playout, CodecChangeSwitchesTheDecoder) {
    const std::vector<uint8_t> f9 = referenceFrames(2, 4), f11 = referenceFrames(8, 4, 1280);
    const auto a = packet(9, 40, 0, {f9.begin(), f9.begin() + 66});
    const auto b = packet(9, 40, 40, {f9.begin() + 66, f9.end()});
    const auto c = packet(11, 40, 80, {f11.begin(), f11.begin() + 122});
    const auto d = packet(11, 40, 120, {f11.begin() + 122, f11.end()});
    for (const auto* p : {&a, &b, &c, &d}) ASSERT_TRUE(source.Write(p->data(), uint32_t(p->size())));
    std::vector<int16_t> played;
    for (int i = 0; i < 16; ++i) {
        pull();
        played.insert(played.end(), last.begin(), last.end());
    }
    std::vector<int16_t> expected;
    auto decode = [&](const std::vector<uint8_t>& frames, size_t frameBytes) {
        void* dec = D_IF_init();
        for (size_t at = 0; at < frames.size(); at += frameBytes) {
            std::vector<int16_t> pcm(320);
            uint8_t copy[64] = {};
            std::memcpy(copy, &frames[at], frameBytes);
            D_IF_decode(dec, copy, pcm.data(), 0);
            expected.insert(expected.end(), pcm.begin(), pcm.end());
        }
        D_IF_exit(dec);
    };
    decode(f9, 33);
    decode(f11, 61);
    ASSERT_EQ(expected.size(), played.size());
    EXPECT_TRUE(expected == played);
}

// The play clock hears the stamp of every packet taken.
TEST_F(Playout, PlayClockGetsEveryStamp) {
    RecordingClock clock;
    source.SetSyncTime(&clock);
    for (uint32_t s : {700u, 740u, 780u}) ASSERT_TRUE(source.Write(packet9(s).data(), 72));
    for (int i = 0; i < 12; ++i) pull();
    EXPECT_EQ((std::vector<uint32_t>{700, 740, 780}), clock.stamps);
    source.SetSyncTime(nullptr);
}

// Volume 40 halves (toward zero), 80 leaves the samples, 160 doubles and clips at 32767.
TEST(PlayoutVolume, Scaling) {
    const std::vector<int16_t> in = {1000, -1000, 3, -3, 20000, -20000, 32767, -32768};
    const struct {
        int volume;
        std::vector<int16_t> out;
    } cases[] = {
        {40, {500, -500, 1, -1, 10000, -10000, 16383, -16384}},
        {80, {1000, -1000, 3, -3, 20000, -20000, 32767, -32768}},
        {160, {2000, -2000, 6, -6, 32767, -32767, 32767, -32767}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    WAUDIOFILTER::AudioPacketAllocator allocator(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        WAUDIOFILTER::RawAudioSource raw;
        raw.SetInputFormat(audiotest::pcmFormat());
        ASSERT_TRUE(raw.Start(audiotest::pcmFormat(), &allocator));
        raw.SetVolume(c.volume);
        EXPECT_EQ(c.volume, raw.GetVolume());
        std::vector<int16_t> block(160);
        std::copy(in.begin(), in.end(), block.begin());
        const auto b = audiotest::bytes(block);
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(raw.Write(b.data(), uint32_t(b.size())));
        std::vector<uint8_t> out(320);
        ASSERT_EQ(320u, raw.Read(out.data(), 320));
        const auto s = audiotest::samples(out.data(), 16);
        EXPECT_EQ(c.out, s);
    }
}

// A raw source counts each block as long as the first: 10 ms for 320 bytes of 16 kHz; blocks
// too short to last a millisecond are refused; other rates are resampled.
TEST(PlayoutRaw, DurationAndResampling) {
    WAUDIOFILTER::AudioPacketAllocator allocator(5);
    {
        WAUDIOFILTER::RawAudioSource raw;
        raw.SetInputFormat(audiotest::pcmFormat());
        EXPECT_FALSE(raw.Write(std::vector<uint8_t>(320).data(), 320));  // not started
        ASSERT_TRUE(raw.Start(audiotest::pcmFormat(), &allocator));
        EXPECT_FALSE(raw.Write(std::vector<uint8_t>(30).data(), 30));  // 15 samples: 0 ms
        ASSERT_TRUE(raw.Write(std::vector<uint8_t>(320).data(), 320));
        EXPECT_EQ(10u, raw.GetState().bufferedMs);
        ASSERT_TRUE(raw.Write(std::vector<uint8_t>(30).data(), 30));  // counted as 10 ms
        EXPECT_EQ(20u, raw.GetState().bufferedMs);
    }
    WAUDIOFILTER::RawAudioSource raw;
    raw.SetInputFormat(audiotest::pcmFormat(8000));
    ASSERT_TRUE(raw.Start(audiotest::pcmFormat(), &allocator));
    std::vector<int16_t> tone(80 * 20);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(8000 * std::sin(2 * M_PI * 200 * double(i) / 8000));
    for (int i = 0; i < 20; ++i) {
        const auto b =
            audiotest::bytes(std::vector<int16_t>(tone.begin() + i * 80, tone.begin() + (i + 1) * 80));
        ASSERT_TRUE(raw.Write(b.data(), 160));
    }
    EXPECT_EQ(200u, raw.GetState().bufferedMs);
    std::vector<int16_t> played;
    for (int i = 0; i < 18 && raw.GetState().playing; ++i) {
        std::vector<uint8_t> out(320);
        raw.Read(out.data(), 320);
        const auto s = audiotest::samples(out.data(), 320);
        played.insert(played.end(), s.begin(), s.end());
    }
    int16_t peak = 0;
    for (size_t i = 400; i < played.size(); ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(played[i])));
    EXPECT_NEAR(8000, peak, 400);
}

TEST(PlayoutEnergy, SourceMeter) {
    WAUDIOFILTER::AudioPacketAllocator allocator(5);
    WAUDIOFILTER::RawAudioSource raw;
    raw.SetInputFormat(audiotest::pcmFormat());
    ASSERT_TRUE(raw.Start(audiotest::pcmFormat(), &allocator));
    EXPECT_EQ(0, raw.GetEnergy());  // switches the meter on
    std::vector<int16_t> block(160);
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i % 2 ? -10000 : 10000);
    const auto b = audiotest::bytes(block);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(raw.Write(b.data(), 320));
    std::vector<uint8_t> out(320);
    for (int i = 0; i < 12; ++i) {
        raw.Read(out.data(), 320);
        advanceMs(10);
    }
    EXPECT_EQ(85, raw.GetEnergy());
    raw.EnableCalEnergy(false);
    EXPECT_EQ(0, raw.GetEnergy());
}

// Stop drops every packet and leaves the source waiting for its start delay.
TEST_F(Playout, StopDropsEverything) {
    for (uint32_t s : {0u, 40u, 80u}) ASSERT_TRUE(source.Write(packet9(s).data(), 72));
    ASSERT_TRUE(source.GetState().playing);
    source.Stop();
    const auto st = source.GetState();
    EXPECT_FALSE(st.playing);
    EXPECT_EQ(0u, st.bufferedMs);
    EXPECT_EQ(0u, st.packets);
    EXPECT_FALSE(pull());
}

}  // namespace
