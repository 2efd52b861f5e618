// The audio device component with its callbacks driven by the test (no engine) or by an
// engine over the synthetic sound device: chunking of captured PCM into 1280-byte pieces,
// what happens without sinks, sink lists, parameters, encoder rows, codes without an engine,
// soft mute, play-local and data output, and when a device change re-creates the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "DeviceTestSupport.h"
#include "av/avdevice/AudioDevice.h"
#include "support/VoicedSound.h"

namespace {

using WAVDevice::CAudioDevice;

// Most tests here play the part of the engine: capture() pushes PCM into the component's capture
// callback, a worker takes it from a queue, and a RecordingSink keeps what comes out, while
// HandlePlayCallback is called to pull speaker data. Because the worker runs at its own pace, a
// test that expects output waits for a count, and a test that expects none waits for drained()
// before it looks. The fixture holds one component reference from SetUp to TearDown. The last test
// leaves the fixture aside and lets an engine run, to time how the component goes away under load.
constexpr HRESULT kNoEngine = static_cast<HRESULT>(0x80004002u);

// Keeps each delivery and the user value it came with.
class RecordingSink final : public IAudioDataSink {
public:
    // The bytes are copied, so a record stays valid whatever the caller does with its buffer
    // afterwards. Both vectors grow under one lock, which keeps entry i of blocks_ and entry i of
    // users_ about the same delivery.
    void OnAudioData(uint8_t* data, uint32_t length, uint64_t user) override {
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.emplace_back(data, data + length);
        users_.push_back(user);
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    // Returns a copy made under the lock, so a test can walk through the blocks while further
    // deliveries still come in.
    std::vector<std::vector<uint8_t>> blocks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_;
    }
    std::vector<uint64_t> users() {
        std::lock_guard<std::mutex> lock(mutex_);
        return users_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<uint64_t> users_;
};

// Adds one component under test to the synthetic sound set-up. The component is driven through its
// non-delegating reference methods, and the sample position runs on from one capture to the next
// within a test.
class AudioDeviceTest : public devtest::SyntheticSound {
protected:
    // The manager is made before the component. The reference taken at the end is the one TearDown
    // gives back; if an assertion stops SetUp earlier, device_ is still null and TearDown skips
    // the release.
    void SetUp() override {
        SyntheticSound::SetUp();
        ASSERT_NE(nullptr, makeManager());
        HRESULT hr = E_FAIL;
        auto* object = CAudioDevice::CreateInstance(nullptr, &factory, &hr);
        ASSERT_EQ(S_OK, hr);
        device_ = static_cast<CAudioDevice*>(object);
        device_->NonDelegatingAddRef();
    }
    // The component goes first, because it was created with the factory that belongs to the base
    // fixture.
    void TearDown() override {
        if (device_) device_->NonDelegatingRelease();
        SyntheticSound::TearDown();
    }
    // `bytes` of voiced sound from the current position, as one capture delivery.
    int capture(uint32_t bytes) {
        // Two bytes make one sample, so `bytes` must be even: 1300 bytes are 650 samples. Starting
        // at position_ makes successive captures one continuous signal instead of the same piece
        // repeated.
        std::vector<int16_t> s = kvtest::voiced(bytes / 2, position_);
        position_ += bytes / 2;
        // The result is the number of bytes taken: the full size when accepted, 0 when the
        // component refuses the block.
        return device_->HandleCaptureCallback(reinterpret_cast<uint8_t*>(s.data()), bytes);
    }
    // Waits until the worker has done every queued block.
    bool drained() {
        // An empty queue does not mean that all bytes were encoded: a remainder shorter than 1280
        // bytes can still wait in the accumulation buffer.
        return kvtest::waitFor([&] { return device_->PendingBlocks() == 0; });
    }

    CAudioDevice* device_ = nullptr;
    // Counted in samples, not bytes. It also advances for a block the component refuses.
    size_t position_ = 0;
};

TEST_F(AudioDeviceTest, InterfacesAndTheFixedFormat) {
    IAudioDevice* audio = nullptr;
    IAudioEncSource* source = nullptr;
    // A successful query hands out a reference, which the Release calls at the end of the test
    // give back.
    ASSERT_EQ(S_OK, device_->NonDelegatingQueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&audio)));
    ASSERT_EQ(S_OK, device_->NonDelegatingQueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&source)));
    EXPECT_EQ(E_POINTER, device_->NonDelegatingQueryInterface(IID_IAudioDevice, nullptr));
    tWAVEFORMATEX format{};
    EXPECT_EQ(S_OK, audio->GetPlayDataFormat(&format));
    // One channel of 16-bit samples is 2 bytes per block, and 16000 of them a second give 32000
    // bytes per second.
    EXPECT_EQ((tWAVEFORMATEX{1, 1, 16000, 32000, 2, 16, 0}), format);
    EXPECT_EQ(S_OK, audio->GetRawDataFormat(&format));
    EXPECT_EQ(E_POINTER, audio->GetPlayDataFormat(nullptr));
    EXPECT_EQ(2, audio->GetCapDevicesCount());
    EXPECT_EQ(1, audio->GetPlayDevicesCount());
    source->Release();
    audio->Release();
}

// Follows the remainder through a series of uneven captures; each expected count comes from the
// running total of bytes divided by 1280.
TEST_F(AudioDeviceTest, CaptureIsEncodedIn1280ByteChunksAndTheRestWaits) {
    RecordingSink sink;
    ASSERT_EQ(S_OK, device_->AddCapDataSink(&sink, 5));
    EXPECT_EQ(1300, capture(1300));
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 1; }));
    // 20 bytes wait: 1260 more make the second chunk, 1258 do not.
    capture(1258);
    ASSERT_TRUE(drained());
    // Checked after the queue has emptied, so a count of one means that 1278 bytes made no chunk,
    // not that the worker was late.
    EXPECT_EQ(1u, sink.count());
    // 20 + 1258 + 2 = 1280: the last two bytes complete the chunk and leave no remainder.
    capture(2);
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 2; }));

    // A block larger than the free part of the accumulation buffer is taken in pieces.
    capture(40000);
    // 40000 bytes are 31 chunks of 1280 (39680) with 320 left over.
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 2 + 31; }));
    // The 320 bytes left over and these 960 make exactly one more chunk.
    capture(960);
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 2 + 32; }));

    // Each packet: codec 9, 40 ms, stamp, two 33-byte frames of 12.65 kbit/s.
    for (const auto& p : sink.blocks()) {
        // Two frames take 66 of the 72 bytes and the codec and duration bytes two more, which
        // leaves four for the stamp.
        ASSERT_EQ(72u, p.size());
        EXPECT_EQ(0x09, p[0]);
        // 0x28 is 40: a chunk of 1280 bytes at 32000 bytes per second lasts 40 ms.
        EXPECT_EQ(0x28, p[1]);
    }
    for (uint64_t user : sink.users()) EXPECT_EQ(5u, user);
}

TEST_F(AudioDeviceTest, WithoutSinksNothingIsEncodedAndThePartialChunkIsDropped) {
    RecordingSink sink;
    device_->AddCapDataSink(&sink, 1);
    // Less than a chunk, so these bytes stay behind in the accumulation buffer once the queue is
    // empty.
    capture(1000);
    ASSERT_TRUE(drained());
    device_->RemoveCapDataSink(&sink);
    EXPECT_EQ(0, capture(640));  // nobody listens: not taken
    device_->AddCapDataSink(&sink, 1);
    capture(640);  // 1000 + 640 would have made a chunk
    ASSERT_TRUE(drained());
    // Had the 1000 old bytes survived, 1640 would be waiting and one packet would have come out.
    EXPECT_EQ(0u, sink.count());
    // 640 + 640 = 1280, so accumulation began afresh with the first block after the sink came
    // back.
    capture(640);
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 1; }));

    // A muted microphone is not taken either.
    EXPECT_EQ(kNoEngine, device_->SetCapMute(1));
    EXPECT_EQ(0, capture(1280));
    device_->SetCapMute(0);
    // The earlier chunk left no remainder, so this block alone gives the second packet.
    EXPECT_EQ(1280, capture(1280));
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 2; }));
}

// Adding a sink again succeeds but changes nothing: it stays listed once, with the user value of
// the first call.
TEST_F(AudioDeviceTest, SinkListsKeepTheFirstUserValue) {
    RecordingSink sink, raw;
    EXPECT_EQ(S_OK, device_->AddCapDataSink(&sink, 1));
    // AddDataSink and AddCapDataSink work on the same list, so this call finds the sink already
    // there and the value 2 is ignored.
    EXPECT_EQ(S_OK, device_->AddDataSink(&sink, 2));
    EXPECT_EQ(S_OK, device_->AddRawCapDataSink(&raw, 3));
    EXPECT_EQ(S_OK, device_->AddRawCapDataSink(&raw, 4));
    EXPECT_EQ(E_POINTER, device_->AddCapDataSink(nullptr, 1));
    capture(1280);
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 1 && raw.count() == 1; }));
    EXPECT_EQ(std::vector<uint64_t>{1}, sink.users());
    EXPECT_EQ(std::vector<uint64_t>{3}, raw.users());
    // A raw sink gets the PCM itself, 1280 bytes, where the other sink gets a 72-byte packet.
    EXPECT_EQ(1280u, raw.blocks()[0].size());
    RecordingSink absent;
    // Removing a sink that was never added counts as success in all three lists.
    EXPECT_EQ(S_OK, device_->RemoveCapDataSink(&absent));
    EXPECT_EQ(S_OK, device_->RemovePlayDataSink(&absent));
    EXPECT_EQ(S_OK, device_->RemoveRawCapDataSink(&absent));
    EXPECT_EQ(S_OK, device_->RemoveDataSink(&sink));
    EXPECT_EQ(S_OK, device_->RemoveRawCapDataSink(&raw));
}

TEST_F(AudioDeviceTest, DataOutputOffStopsBothCaptureSinksButNotPlayLocal) {
    RecordingSink sink, raw;
    device_->AddCapDataSink(&sink, 1);
    device_->AddRawCapDataSink(&raw, 1);
    EXPECT_EQ(S_OK, device_->EnableDataOutput(0));
    EXPECT_EQ(S_OK, device_->SetPlayLocal(1));
    EXPECT_EQ(S_OK, device_->SetPlayLocal(1));  // still one source
    int8_t on = 0;
    EXPECT_EQ(S_OK, device_->GetPlayLocal(&on));
    EXPECT_EQ(1, on);
    // Ten chunks are 400 ms of sound, fed in advance so that the play-local source has something
    // to give.
    for (int i = 0; i < 10; ++i) capture(1280);
    ASSERT_TRUE(drained());
    EXPECT_EQ(0u, sink.count());
    EXPECT_EQ(0u, raw.count());
    // The own voice comes out of the speaker once the source has its start delay.
    std::vector<int16_t> out(160);
    // Each pull asks for 320 bytes, 10 ms of sound. The loop ends at the first block with a
    // non-zero sample, as the blocks before it may be silent.
    bool heard = kvtest::waitFor([&] {
        device_->HandlePlayCallback(reinterpret_cast<uint8_t*>(out.data()), 320);
        return std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; });
    });
    EXPECT_TRUE(heard);
    EXPECT_EQ(S_OK, device_->SetPlayLocal(0));
    EXPECT_EQ(S_OK, device_->GetPlayLocal(&on));
    EXPECT_EQ(0, on);
    EXPECT_EQ(S_OK, device_->EnableDataOutput(1));
    capture(1280);
    // Exactly one delivery each: the ten blocks captured while the output was off are not
    // delivered later.
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() == 1 && raw.count() == 1; }));
}

TEST_F(AudioDeviceTest, SoftMuteSilencesTheSpeakerButNotTheLevel) {
    RecordingSink played;
    device_->AddPlayDataSink(&played, 9);
    const tWAVEFORMATEX pcm{1, 1, 16000, 32000, 2, 16, 0};
    const uint32_t source = device_->AddSource(AUDIO_SOURCE_RAW, &pcm);
    // Source ids are never 0 on success; 0 is the failure value.
    ASSERT_NE(0u, source);
    EXPECT_EQ(1, device_->SourceIsExist(source));
    EXPECT_EQ(0, device_->SourceIsExist(source + 100));
    int energy = -1, max = 0, min = -1;
    // Besides the level, which starts at 0, the call reports the range it moves in, 0 to 100.
    EXPECT_EQ(S_OK, device_->GetPlayEnergy(&energy, &max, &min));  // switches measuring on
    EXPECT_EQ(0, energy);
    EXPECT_EQ(100, max);
    EXPECT_EQ(0, min);
    EXPECT_EQ(S_OK, device_->SetPlaySoftMute(1));
    int8_t mute = 0;
    EXPECT_EQ(S_OK, device_->GetPlaySoftMute(&mute));
    EXPECT_EQ(1, mute);
    std::vector<int16_t> voice = kvtest::voiced(16000);
    std::vector<int16_t> out(160);
    // The level is measured over windows of real time: play on until one has closed.
    size_t i = 0;
    bool silent = true;
    const bool levelSeen = kvtest::waitFor([&] {
        // Steps through the voice in blocks of 160 samples and wraps after 100 of them: the last
        // offset is 99 * 160 = 15840, and 160 samples from there end exactly at 16000.
        device_->WriteSource(source, reinterpret_cast<uint8_t*>(voice.data() + (i++ % 100) * 160), 320);
        if (device_->HandlePlayCallback(reinterpret_cast<uint8_t*>(out.data()), 320) != 320) silent = false;
        // Once a sample other than zero has been seen, `silent` stays false for the rest of the
        // loop.
        silent = silent && std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; });
        device_->GetPlayEnergy(&energy, nullptr, nullptr);
        return energy > 0;
    });
    // Silence together with a level above zero shows that the level is taken from the sound before
    // the soft mute acts on it.
    EXPECT_TRUE(silent);
    EXPECT_TRUE(levelSeen);
    for (const auto& b : played.blocks())
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }));
    // Without this check the loop above would pass even if the play sink had received nothing.
    EXPECT_FALSE(played.blocks().empty());
    EXPECT_EQ(S_OK, device_->RemoveSource(source));
    EXPECT_EQ(E_FAIL, device_->RemoveSource(source));
}

TEST_F(AudioDeviceTest, ParametersEncodersAndCodesWithoutAnEngine) {
    int32_t v = -1;
    // `value` is what v must hold after the call. A failing read must leave it alone, so those
    // rows expect the -1 put there beforehand.
    struct Get {
        int id;
        HRESULT result;
        int32_t value;
    };
    for (const Get& g : {Get{4097, S_OK, 1}, Get{4099, S_OK, 1}, Get{4101, E_FAIL, -1}, Get{4102, S_OK, 9},
                         Get{4103, S_OK, 0}, Get{4104, E_FAIL, -1}, Get{4105, E_FAIL, -1}}) {
        v = -1;
        EXPECT_EQ(g.result, device_->GetParam(g.id, &v, 4)) << g.id;
        EXPECT_EQ(g.value, v) << g.id;
    }
    v = 0;
    EXPECT_EQ(S_OK, device_->SetParam(4099, &v, 4));  // the processor's voice detection
    EXPECT_EQ(S_OK, device_->GetParam(4099, &v, 4));
    EXPECT_EQ(0, v);
    int8_t flag = 1;
    EXPECT_EQ(E_FAIL, device_->SetParam(4103, &flag, 1));  // stored, but nobody handled it
    v = 0;
    EXPECT_EQ(S_OK, device_->GetParam(4103, &v, 4));
    EXPECT_EQ(1, v);
    v = 12;
    // A codec value that is refused gives E_FAIL; the value 8 that follows is accepted and can be
    // read back.
    EXPECT_EQ(E_FAIL, device_->SetParam(4102, &v, 4));
    v = 8;
    EXPECT_EQ(S_OK, device_->SetParam(4102, &v, 4));
    EXPECT_EQ(S_OK, device_->GetParam(4102, &v, 4));
    EXPECT_EQ(8, v);
    // This parameter can be set although reading it fails in the table above.
    EXPECT_EQ(S_OK, device_->SetParam(4105, &v, 4));
    EXPECT_EQ(E_POINTER, device_->SetParam(4097, nullptr, 4));
    EXPECT_EQ(E_POINTER, device_->GetParam(4097, nullptr, 4));

    EXPECT_EQ(8, device_->GetEncoderCount());
    int id = 0, rate = 0;
    wchar_t name[64] = {};
    // Eight rows mean indices 0 to 7. In the next call 8 + 256 = 264 becomes 8 as a byte and is
    // refused just the same.
    EXPECT_EQ(E_FAIL, device_->GetEncoderInfo(8, &id, &rate, name, 64));
    EXPECT_EQ(E_FAIL, device_->GetEncoderInfo(8 + 256, &id, &rate, name, 64));
    EXPECT_EQ(S_OK, device_->GetEncoderInfo(5 + 256, &id, &rate, name, 64));  // taken as a byte
    // Row 5 carries the same codec number, 9, that parameter 4102 had at the start and that opens
    // each packet in the chunk test.
    EXPECT_EQ(9, id);
    EXPECT_EQ(12650, rate);
    EXPECT_EQ(E_POINTER, device_->GetEncoderInfo(0, nullptr, &rate, name, 64));
    EXPECT_EQ(E_POINTER, device_->GetEncoderInfo(0, &id, nullptr, name, 64));

    int volume = 0;
    int8_t mute = 0;
    uint32_t type = 0;
    for (HRESULT hr : {device_->StopCapture(), device_->StopPlay(), device_->StopAudioDevice(),
                       device_->SetCapVolume(5), device_->GetCapVolume(&volume, nullptr, nullptr),
                       device_->SetPlayVolume(5), device_->GetPlayVolume(&volume, nullptr, nullptr),
                       device_->SetPlayMute(1), device_->GetPlayMute(&mute), device_->GetCapMute(&mute),
                       device_->SetCapInputType(1), device_->GetCapInputType(&type)})
        EXPECT_EQ(kNoEngine, hr);
    // The pointer is checked before the engine: with a valid pointer the same call above answered
    // kNoEngine.
    EXPECT_EQ(E_POINTER, device_->GetCapMute(nullptr));
    EXPECT_EQ(E_POINTER, device_->GetPlaySoftMute(nullptr));
    EXPECT_EQ(E_POINTER, device_->GetPlayLocal(nullptr));
    // None of the calls above created an engine along the way.
    EXPECT_FALSE(device_->HasEngine());
}

TEST_F(AudioDeviceTest, ACaptureChangeThatNeedsAnotherEngineDestroysItAPlayChangeNever) {
    auto destroyed = [&] {
        // The engine is replaced inside the component, so the test counts the log lines written at
        // its destruction.
        return factory.log.linesStarting("NormalSpeexEngine::Destruction NormalSpeexEngine.").size();
    };
    EXPECT_EQ(S_OK, device_->SetAudioEngine(0));
    // Starting playback alone is enough to create the engine.
    ASSERT_EQ(S_OK, device_->StartPlay(0));
    ASSERT_TRUE(device_->HasEngine());
    // The engine was made for no capture device (-1): device 1 needs another.
    device_->StartCapture(1);
    EXPECT_EQ(1u, destroyed());
    ASSERT_TRUE(device_->HasEngine());
    device_->StartCapture(0);  // two system inputs share an engine
    device_->StartPlay(0);
    device_->StartAudioDevice(1, 0);
    // Still one: neither the switch between the two inputs nor the play changes destroyed the
    // second engine.
    EXPECT_EQ(1u, destroyed());
    // Settings given before are applied to each new engine; mutes answer through it now.
    EXPECT_EQ(S_OK, device_->SetCapMute(0));
    int8_t mute = 1;
    EXPECT_EQ(S_OK, device_->GetCapMute(&mute));
    EXPECT_EQ(0, mute);
    EXPECT_EQ(S_OK, device_->StopAudioDevice());
}

}  // namespace

namespace {

using Lifetime = devtest::SyntheticSound;

// The component goes while its engine captures and plays and its worker encodes; the worker
// notices the stop within one wait of 50 ms.
TEST_F(Lifetime, DestructionWhileCaptureAndPlayRun) {
    ASSERT_NE(nullptr, makeManager());
    // Declared outside the loop, so the sink outlives every component that may still be delivering
    // to it.
    RecordingSink sink;
    int64_t slowestMs = 0;
    for (int i = 0; i < 100; ++i) {
        HRESULT hr = E_FAIL;
        auto* audio = static_cast<CAudioDevice*>(CAudioDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        audio->NonDelegatingAddRef();
        audio->AddCapDataSink(&sink, 1);
        audio->SetPlayLocal(1);
        // The synthetic device is shared by all rounds, so its counters are noted before the start
        // and compared with afterwards.
        const uint64_t captured = device->captureDeliveries(), played = device->playBuffers();
        ASSERT_EQ(S_OK, audio->StartAudioDevice(0, 0));
        ASSERT_TRUE(kvtest::waitFor([&] {
            return device->captureDeliveries() > captured && device->playBuffers() > played;
        }));
        const auto start = std::chrono::steady_clock::now();
        // Gives back the reference taken in this round, so the measured time covers the whole
        // destruction, with its engine and worker.
        audio->NonDelegatingRelease();
        slowestMs = std::max<int64_t>(
            slowestMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // By the time the release returns, both streams must already be stopped, not merely asked
        // to stop.
        EXPECT_FALSE(device->capturing());
        EXPECT_FALSE(device->playing());
    }
    int slowestWorkerMs = -1, lateStops = 0;
    for (const auto& line : factory.log.linesStarting("CAudioDevice worker stopped in ")) {
        // The prefix searched for has 31 characters, so the number starts at offset 31, and atoi
        // stops at the first character that is not a digit.
        const int ms = std::atoi(line.c_str() + 31);
        slowestWorkerMs = std::max(slowestWorkerMs, ms);
        // 100 ms is twice the worker's wait of 50 ms, which leaves room for ordinary scheduling
        // delay.
        if (ms > 100) ++lateStops;
    }
    RecordProperty("slowest_destruction_ms", int(slowestMs));
    RecordProperty("slowest_worker_stop_ms", slowestWorkerMs);
    std::printf("slowest destruction %d ms, slowest worker stop %d ms\n", int(slowestMs), slowestWorkerMs);
    // One line per round: every one of the 100 workers came to its end.
    EXPECT_EQ(100u, factory.log.linesStarting("CAudioDevice worker stopped in ").size());
    // A worker that missed the stop would wait out its full pause every time; a loaded machine
    // only delays a few.
    EXPECT_LE(lateStops, 10) << "slowest " << slowestWorkerMs << " ms";
    EXPECT_LT(slowestWorkerMs, 1000);
    EXPECT_LT(slowestMs, 2000);
}

}  // namespace
