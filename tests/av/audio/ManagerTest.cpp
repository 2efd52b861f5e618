// The audio manager on the synthetic device: capture staging, the backlog and its jitter,
// play mute on the speaker and the far end, the parameters, the two directions and a device
// that cannot open a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AudioTestSupport.h"
#include "av/audio/WAudio.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using audiotest::CaptureSink;
using audiotest::PlaySource;
using audiotest::RecordingProcessor;
using audiotest::Rig;
using platform::SyntheticAudioSettings;

// A 440 Hz source. The default chunk of 320 bytes is 160 samples of 16 bits, one 10 ms block at 16
// kHz, so each delivery then makes exactly one block.
SyntheticAudioSettings tone(uint32_t chunkBytes = 320) {
    SyntheticAudioSettings s;
    s.source = SyntheticAudioSettings::Source::Tone;
    s.toneHz = 440;
    s.captureChunkBytes = chunkBytes;
    return s;
}

// The first n samples the tone source should give, computed from phase zero. The comparison is
// exact, so amplitude, rounding and rate here must match the synthetic device's.
std::vector<int16_t> toneSamples(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / 16000)));
    return s;
}

// Passes the value with size 4, the one size the parameter table below shows being accepted.
bool setParam(WAudio::CAudioManagerBase& m, int id, int32_t v) {
    return m.SetParam(id, &v, 4);
}

// Deliveries that don't match the block size are cut into 320-byte blocks and the rest waits in
// the stage: 500 = 320 + 180, then 180 + 500 = 680 = 2 * 320 + 40.
TEST(ManagerCapture, DeliveryOf500BytesQueuesOneBlockAndKeeps180) {
    auto* processor = new RecordingProcessor;
    CaptureSink sink;
    // The rig owns the processor; the raw pointer is valid only while the rig lives. The sink is
    // declared before the rig, so it outlives the manager whose pacing thread calls it.
    Rig rig(tone(500), std::unique_ptr<WAudio::IAECProcessor>(processor));
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));

    ASSERT_TRUE(rig.step(15625));  // 250 samples: one delivery of 500 bytes
    WAudio::AudioManagerStats s = rig.manager->GetStats();
    EXPECT_EQ(1u, s.capturedBlocks);
    EXPECT_EQ(180u, s.stagedBytes);
    ASSERT_EQ(1u, sink.blocks());

    ASSERT_TRUE(rig.step(15625));  // 1000 bytes in all: three blocks, 40 bytes left
    s = rig.manager->GetStats();
    EXPECT_EQ(3u, s.capturedBlocks);
    EXPECT_EQ(40u, s.stagedBytes);
    EXPECT_EQ(0u, s.lostBlocks);
    // The blocks follow the source sample for sample across the cuts.
    const std::vector<int16_t> got = sink.samples();
    // Three blocks are captured, but a step may settle while the pacing thread sleeps with one
    // still queued, so only two blocks are demanded here.
    ASSERT_GE(got.size(), 320u);
    EXPECT_EQ(toneSamples(got.size()), got);
}

// With the pacing thread stuck on block one, deliveries 2 to 5 raise the queue to 1, 2, 3 and 4.
// The held block has left the queue and isn't counted. The jitter follows the largest backlog as
// (blocks - 2) * 10 ms, so 4 blocks give 20.
TEST(ManagerCapture, BacklogFromTwoToFourPrintsTwiceAndEndsWithJitter20) {
    kvtest::RecordingLog log;
    auto* processor = new RecordingProcessor;
    CaptureSink sink;
    Rig rig(tone(), std::unique_ptr<WAudio::IAECProcessor>(processor));
    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamAEC, 1));
    sink.hold();  // the pacing thread stays in the first callback: blocks pile up
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));

    const char* kLine = "CMacAudioManager::OnAudioCaptureData m_nMaxCapBuffCount = ";
    // Rig::step would time out here: the pacing thread waits in the sink, not on the clock, while
    // blocks stay queued. This waits for the device alone, one 10 ms delivery at a time.
    const auto deliver = [&](uint64_t n) {
        rig.clock.advanceMs(10);
        return kvtest::waitFor([&] { return rig.device.captureDeliveries() == n && rig.device.idle(); });
    };
    ASSERT_TRUE(deliver(1));
    // Block one must have left the queue before the second delivery; otherwise both could be
    // queued together and each later maximum would be one too high.
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.entered() == 1; }));
    ASSERT_TRUE(deliver(2));
    ASSERT_TRUE(deliver(3));
    EXPECT_EQ(2u, rig.manager->GetStats().maxQueuedBlocks);
    // Smaller backlogs may have logged the same line already, so only what is added from here on
    // is counted.
    const int before = audiotest::countLines(log.lines(), kLine);

    ASSERT_TRUE(deliver(4));
    ASSERT_TRUE(deliver(5));
    const WAudio::AudioManagerStats s = rig.manager->GetStats();
    EXPECT_EQ(4u, s.maxQueuedBlocks);
    EXPECT_EQ(2, audiotest::countLines(log.lines(), kLine) - before);
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "m_nMaxCapBuffCount = 3!\n"));
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "m_nMaxCapBuffCount = 4!\n"));
    EXPECT_EQ(20, s.captureJitterMs);
    // AEC is on, so each new largest backlog went to the processor: 1..4 blocks.
    EXPECT_EQ((std::vector<int>{-10, 0, 10, 20}), processor->delays());
    // Lets the held callback return before the rig, declared after the sink, is torn down at the
    // end of the scope.
    sink.release();
}

// The source gives a constant 1000, so zeros can only come from the mute. Echo cancellation is
// switched on because the processor gets no far-end sound without it.
TEST(ManagerPlay, MutedPlayGivesZerosToTheSpeakerAndTheFarEnd) {
    auto* processor = new RecordingProcessor;
    PlaySource source;
    Rig rig(SyntheticAudioSettings{}, std::unique_ptr<WAudio::IAECProcessor>(processor));
    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamAEC, 1));
    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamPlayMute, 1));
    source.constant = 1000;
    ASSERT_TRUE(rig.manager->StartPlay(0, &source, &PlaySource::callback));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig.stepMs(10));

    std::vector<int16_t> played = rig.device.played();
    // One buffer is filled when play starts and one more per 10 ms step: 1 + 5 = 6.
    ASSERT_EQ(6u * 160, played.size());
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t v) { return v == 0; }));
    std::vector<int16_t> far = processor->far();
    EXPECT_EQ(played, far);

    // Unmuted, both get what the play callback gave.
    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamPlayMute, 0));
    // A single step adds the seventh buffer, which is the first one filled after the mute was
    // lifted; the last 160 samples are therefore the ones to check.
    ASSERT_TRUE(rig.stepMs(10));
    played = rig.device.played();
    far = processor->far();
    ASSERT_EQ(7u * 160, played.size());
    EXPECT_EQ(std::vector<int16_t>(160, 1000), std::vector<int16_t>(played.end() - 160, played.end()));
    EXPECT_EQ(played, far);
}

// The speaker still gets its two buffers, one at the start and one for the step, which shows that
// play ran and only the far-end feed was left out.
TEST(ManagerPlay, NoFarEndWhileEchoCancellationIsOff) {
    auto* processor = new RecordingProcessor;
    PlaySource source;
    Rig rig(SyntheticAudioSettings{}, std::unique_ptr<WAudio::IAECProcessor>(processor));
    source.constant = 7;
    ASSERT_TRUE(rig.manager->StartPlay(0, &source, &PlaySource::callback));
    ASSERT_TRUE(rig.stepMs(10));
    EXPECT_EQ(2u * 160, rig.device.played().size());
    EXPECT_TRUE(processor->far().empty());
}

// One set followed by one get. The id read back may differ from the id set, and size applies to
// the set alone; got matters only where getOk is true.
struct ParamCase {
    int id;
    int size;
    int32_t value;
    bool setOk;
    int getId;
    bool getOk;
    int32_t got;
};

class ManagerParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(ManagerParams, SetAndGet) {
    const ParamCase& c = GetParam();
    auto* processor = new RecordingProcessor;
    Rig rig(SyntheticAudioSettings{}, std::unique_ptr<WAudio::IAECProcessor>(processor));
    int32_t v = c.value;
    EXPECT_EQ(c.setOk, rig.manager->SetParam(c.id, &v, c.size));
    // No row expects -1, so a get that reports success without writing a value fails the
    // comparison.
    int32_t got = -1;
    EXPECT_EQ(c.getOk, rig.manager->GetParam(c.getId, &got, 4));
    if (c.getOk) {
        EXPECT_EQ(c.got, got);
    }
}

// Ids 4115 and 4116 reach one play-mute flag, so each is set through one and read through the
// other. 0x100 is accepted but its low byte is 0, so the flag reads 0. The row with size 2 is
// refused and must leave the flag at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ManagerParams,
    ::testing::Values(ParamCase{4112, 4, 50, false, 4112, false, 0},  // capture volume: not adjustable
                      ParamCase{4113, 4, 50, false, 4113, false, 0},  // play volume
                      ParamCase{4117, 4, 1, false, 4117, false, 0},   // capture input type
                      ParamCase{4103, 4, 1, false, 4103, false, 0},   // capture-volume auto-adjust
                      ParamCase{4115, 4, 1, true, 4116, true, 1},     // play mute, read through 4116
                      ParamCase{4116, 4, 1, true, 4115, true, 1},
                      ParamCase{4115, 4, 0x100, true, 4116, true, 0},  // the low byte only
                      ParamCase{4114, 4, 1, true, 4114, true, 1},      // capture mute
                      ParamCase{4097, 4, 1, true, 4097, true, 1},      // the processor's settings
                      ParamCase{4098, 4, 1, true, 4098, true, 1}, ParamCase{4099, 4, 1, true, 4099, true, 1},
                      ParamCase{4100, 4, 1, true, 4100, true, 1},
                      ParamCase{4115, 2, 1, false, 4116, true, 0},  // any size but 4
                      ParamCase{4101, 4, 1, false, 4101, false, 0}));

// A plain TEST, so it runs once and not for each row of the table. The calls through a null handle
// must return false or 0, and the two without a result must simply return.
TEST(ManagerParams, NullValueAndNullHandle) {
    Rig rig(SyntheticAudioSettings{}, std::make_unique<RecordingProcessor>());
    EXPECT_FALSE(rig.manager->SetParam(4115, nullptr, 4));
    EXPECT_FALSE(rig.manager->GetParam(4116, nullptr, 4));
    int32_t v = 1;
    EXPECT_FALSE(WAudio_SetParam(nullptr, 4115, &v, 4));
    EXPECT_FALSE(WAudio_GetParam(nullptr, 4116, &v, 4));
    EXPECT_FALSE(WAudio_StartCapture(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(0, WAudio_GetCapDevicesCount(nullptr));
    WAudio_StopPlay(nullptr);
    WAudio_Destroy(nullptr);
}

// The device's streams run until both directions are stopped. Stopping one only ends its
// callbacks, so the device's own counters, not the sink, show whether a stream goes on.
TEST(ManagerDirections, StoppingCaptureWhilePlayingKeepsBothRunningAndDiscardsCapture) {
    CaptureSink sink;
    PlaySource source;
    Rig rig(tone(), std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartPlay(0, &source, &PlaySource::callback));
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.stepMs(10));
    EXPECT_EQ(3u, sink.blocks());

    rig.manager->StopCapture();
    EXPECT_TRUE(rig.device.capturing());
    EXPECT_TRUE(rig.device.playing());
    // Baselines for the counts below: the device goes on counting while the sink stays at 3
    // blocks.
    const uint64_t deliveries = rig.device.captureDeliveries();
    const uint64_t buffers = rig.device.playBuffers();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.stepMs(10));
    EXPECT_EQ(3u, sink.blocks());
    EXPECT_EQ(deliveries + 3, rig.device.captureDeliveries());
    EXPECT_EQ(buffers + 3, rig.device.playBuffers());

    // Starting capture again while playing leaves the device's streams as they run.
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    ASSERT_TRUE(rig.stepMs(10));
    // The count runs on from the baseline, 3 discarded deliveries and 1 new one, and the sink
    // gains just the new block: nothing captured while stopped is handed over late.
    EXPECT_EQ(deliveries + 4, rig.device.captureDeliveries());
    EXPECT_EQ(4u, sink.blocks());

    rig.manager->StopPlay();
    EXPECT_TRUE(rig.device.playing());
    // Play was stopped just before, so this is the last direction in use and now both streams must
    // close.
    rig.manager->StopCapture();
    EXPECT_FALSE(rig.device.capturing());
    EXPECT_FALSE(rig.device.playing());
}

// Two separate reasons to withhold a block: the mute parameter, and the drop flag the processor
// answers with.
TEST(ManagerCapture, MuteOrALongSilenceDeliversNothing) {
    auto* processor = new RecordingProcessor;
    CaptureSink sink;
    Rig rig(tone(), std::unique_ptr<WAudio::IAECProcessor>(processor));
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamCapMute, 1));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.stepMs(10));
    EXPECT_EQ(0u, sink.blocks());
    // Muted blocks still pass through the processor, one call per step; the mute only keeps them
    // from the callback.
    EXPECT_EQ(3, processor->captureCalls.load());

    ASSERT_TRUE(setParam(*rig.manager, WAudio::kAudioParamCapMute, 0));
    processor->dropFlag = true;
    ASSERT_TRUE(rig.stepMs(10));
    EXPECT_EQ(0u, sink.blocks());
    processor->dropFlag = false;
    ASSERT_TRUE(rig.stepMs(10));
    // Exactly one: the four blocks withheld earlier are gone, not queued for later.
    EXPECT_EQ(1u, sink.blocks());
}

// A failed capture start must not keep the play direction from starting afterwards on the same
// manager.
TEST(ManagerDevice, AStreamThatCannotOpenFailsItsStart) {
    SyntheticAudioSettings s;
    s.captureFails = true;
    CaptureSink sink;
    PlaySource source;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    EXPECT_FALSE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    EXPECT_TRUE(rig.manager->StartPlay(0, &source, &PlaySource::callback));
    EXPECT_TRUE(rig.device.playing());

    // Built directly because a Rig has a device in every case; with a null device both starts must
    // fail.
    WAudio::CPlatformAudioManager none(16000, nullptr, std::make_unique<RecordingProcessor>());
    EXPECT_FALSE(none.StartCapture(0, &sink, &CaptureSink::callback));
    EXPECT_FALSE(none.StartPlay(0, &source, &PlaySource::callback));
}

TEST(ManagerFunctions, CreateNamesAndFormat) {
    kvtest::RecordingLog log;
    platform::ManualAudioClock clock;
    platform::SyntheticAudioDevice device(SyntheticAudioSettings{}, clock);
    // WAudio_Create takes no device, so the test's own is offered as a backend. The factory holds
    // it by reference, so the backend must be unregistered before the device leaves scope.
    platform::registerAudioBackend("manager-test", 100,
                                   [&] { return std::make_unique<platform::AudioDeviceRef>(device); });
    const tWAVEFORMATEX format{1, 1, 16000, 32000, 2, 16, 0};
    void* h = WAudio_Create(format);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "WAudio_Create,SampleRate:16000.\n"));
    wchar_t name[64];
    EXPECT_EQ(1, WAudio_GetCapDevicesCount(h));
    // 31 is refused although the 17 characters and their terminator would fit: the limit of 32
    // applies to the size passed in, not to the name's length. A refusal returns 0, a success the
    // number of characters without the terminator.
    EXPECT_EQ(0, WAudio_GetCapDeviceInfo(h, 0, name, 31));
    EXPECT_EQ(0, WAudio_GetCapDeviceInfo(h, 0, nullptr, 64));
    EXPECT_EQ(17, WAudio_GetCapDeviceInfo(h, 0, name, 32));
    EXPECT_EQ(std::wstring(L"Mac Audio Capture"), name);
    EXPECT_EQ(16, WAudio_GetPlayDeviceInfo(h, 0, name, 64));
    EXPECT_EQ(std::wstring(L"Mac Audio Player"), name);
    tWAVEFORMATEX play{};
    static_cast<WAudio::CAudioManagerBase*>(h)->GetPlayFormat(play);
    EXPECT_EQ(format, play);
    CaptureSink sink;
    EXPECT_TRUE(WAudio_StartCapture(h, 0, &sink, &CaptureSink::callback));
    EXPECT_TRUE(device.capturing());
    // Capture is still running here on purpose: destroying the manager must stop the device
    // without a StopCapture first.
    WAudio_Destroy(h);
    EXPECT_FALSE(device.capturing());
    platform::unregisterAudioBackend("manager-test");

    // The sound device speaks one format.
    EXPECT_EQ(nullptr, WAudio_Create(tWAVEFORMATEX{1, 1, 8000, 16000, 2, 16, 0}));
    EXPECT_EQ(nullptr, WAudio_Create(tWAVEFORMATEX{1, 2, 16000, 64000, 4, 16, 0}));
}

}  // namespace
