// Echo cancellation through the whole capture chain on the synthetic device, judged by sox:
// the far end is 10 s of espeak-ng speech played through the manager; the synthetic
// microphone hears it as a room would, 40 ms after the speaker plays it, 6 dB down, through
// a short impulse response. After 2 s the echo must be at least 20 dB down (echo return loss
// enhancement); with a talker at the near end as well, the talker's level must stay within
// 6 dB. The speaker plays each buffer 20 ms after the manager filled it (a device's queue of
// three buffers) and starts 5 ms after the microphone, so far and near never meet in one
// step of the clock; the room's sound is made by sox beforehand from that schedule.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "SoxSupport.h"
#include "av/audio/WebRTCAECProcessor.h"

namespace {

using audiotest::CaptureSink;
using audiotest::PlaySource;
using audiotest::Rig;

const char* kFarText =
    "The meeting starts at nine. Please join from a quiet room, check your microphone before you speak, "
    "and keep the camera steady. Today we talk about the new schedule and the budget.";
const char* kTalkerText =
    "Can everyone hear me? I would like to add one point about the travel plans for next month.";

constexpr double kSeconds = 10;
// The speaker starts 5 ms after the microphone; the room adds 40 ms.
constexpr double kPlayStartS = 0.005;
constexpr double kRoomDelayS = 0.040;
// A short room: the direct sound and three reflections within 6 ms.
const std::vector<std::string> kImpulse = {
    "1", "0", "0",    "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0.45", "0",   "0",
    "0", "0", "0",    "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",    "0",   "0",
    "0", "0", "-0.3", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",    "0",   "0",
    "0", "0", "0",    "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",    "0",   "0",
    "0", "0", "0",    "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",    "0.15"};

class Echo : public ::testing::Test {
protected:
    void SetUp() override {
        sox = kvtest::findProgram("sox");
        espeak = kvtest::findProgram("espeak-ng");
        if (sox.empty() || espeak.empty()) GTEST_SKIP() << "sox and espeak-ng are needed";
    }
    // espeak-ng speaks `text` into a 16 kHz raw file of kSeconds, starting `padS` in.
    std::string speech(const std::string& name, const char* text, const std::string& voice, double padS) {
        const std::string wav = dir.file(name + ".wav"), raw = dir.file(name + ".raw");
        EXPECT_EQ(0, audiotest::run({espeak, "-v", voice, "-w", wav, text}, log()));
        std::vector<std::string> argv = {sox, wav};
        for (const auto& a : audiotest::rawIn(raw)) argv.push_back(a);
        argv.insert(argv.end(), {"pad", std::to_string(padS), std::to_string(kSeconds), "trim", "0",
                                 std::to_string(kSeconds)});
        EXPECT_EQ(0, audiotest::run(argv, log()));
        return raw;
    }
    // The room: `far` delayed, 6 dB down, through the impulse response.
    std::string room(const std::string& far) {
        const std::string out = dir.file("echo.raw");
        std::vector<std::string> argv = {sox};
        for (const auto& a : audiotest::rawIn(far)) argv.push_back(a);
        for (const auto& a : audiotest::rawIn(out)) argv.push_back(a);
        argv.insert(argv.end(), {"pad", std::to_string(kPlayStartS + kRoomDelayS), "0", "fir"});
        argv.insert(argv.end(), kImpulse.begin(), kImpulse.end());
        argv.insert(argv.end(), {"gain", "-6", "trim", "0", std::to_string(kSeconds)});
        EXPECT_EQ(0, audiotest::run(argv, log()));
        return out;
    }
    // Both signals heard at once.
    std::string mix(const std::string& a, const std::string& b) {
        const std::string out = dir.file("mix.raw");
        std::vector<std::string> argv = {sox, "-m"};
        for (const auto& x : audiotest::rawIn(a)) argv.push_back(x);
        for (const auto& x : audiotest::rawIn(b)) argv.push_back(x);
        for (const auto& x : audiotest::rawIn(out)) argv.push_back(x);
        EXPECT_EQ(0, audiotest::run(argv, log()));
        return out;
    }
    // `far` to the speaker, `near` from the microphone, through the manager with echo
    // cancellation, noise suppression and gain control on, as the audio device runs them
    // (the gain control makes up what the echo canceller takes from a talker during double
    // talk, about 10 dB); voice detection stays off, since it only decides what is delivered.
    // The processed capture goes into a raw file.
    std::string chain(const std::string& far, const std::string& near, const std::string& name) {
        platform::SyntheticAudioSettings s;
        s.source = platform::SyntheticAudioSettings::Source::Samples;
        s.samples = audiotest::readRaw(near);
        s.playAheadBuffers = 3;
        s.playOffsetUs = uint64_t(kPlayStartS * 1e6);
        auto* processor = new WAudio::CWebRTCAECProcessor;
        PlaySource speaker;
        CaptureSink sink;
        Rig rig(s, std::unique_ptr<WAudio::IAECProcessor>(processor));
        int32_t on = 1;
        EXPECT_TRUE(rig.manager->SetParam(WAudio::kAudioParamAEC, &on, 4));
        EXPECT_TRUE(rig.manager->SetParam(WAudio::kAudioParamANS, &on, 4));
        EXPECT_TRUE(rig.manager->SetParam(WAudio::kAudioParamAGC, &on, 4));
        speaker.samples = audiotest::readRaw(far);
        EXPECT_TRUE(rig.manager->StartPlay(0, &speaker, &PlaySource::callback));
        EXPECT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
        const auto workerDone = [&] {
            const WAudio::AECPipelineStats st = processor->GetStats();
            return st.processed == st.nearAccepted && st.workerWaiting;
        };
        for (int i = 0; i < int(kSeconds * 200); ++i) {
            if (!rig.step(5000, workerDone)) {
                ADD_FAILURE() << "the chain did not settle at step " << i;
                break;
            }
        }
        const std::string out = dir.file(name + ".raw");
        audiotest::writeRaw(out, sink.samples());
        return out;
    }

    // Where the programs' own messages go.
    std::string log() { return dir.file("tools" + std::to_string(runs++) + ".log"); }

    std::string sox, espeak;
    kvtest::TempDir dir;
    int runs = 0;
};

TEST_F(Echo, TheEchoIsTwentyDecibelsDownAfterTwoSeconds) {
    const std::string far = speech("far", kFarText, "en", 0.2);
    const std::string echo = room(far);
    const std::string out = chain(far, echo, "out");
    const audiotest::SoxStat before = audiotest::soxStat(echo, dir.file("echo.txt"), 2, 7.5);
    const audiotest::SoxStat after = audiotest::soxStat(out, dir.file("out.txt"), 2, 7.5);
    ASSERT_TRUE(before.ok && after.ok);
    ASSERT_GT(before.rmsDb(), -40) << "the echo is too quiet to measure anything";
    RecordProperty("erle_db", std::to_string(before.rmsDb() - after.rmsDb()));
    EXPECT_GE(before.rmsDb() - after.rmsDb(), 20.0)
        << "echo " << before.rmsDb() << " dB, left " << after.rmsDb();
}

TEST_F(Echo, ANearEndTalkerKeepsTheirLevel) {
    const std::string far = speech("far", kFarText, "en", 0.2);
    const std::string talker = speech("talker", kTalkerText, "en+f3", 2.5);
    const std::string out = chain(far, mix(room(far), talker), "talk");
    const audiotest::SoxStat alone = audiotest::soxStat(talker, dir.file("talker.txt"), 2, 7.5);
    const audiotest::SoxStat heard = audiotest::soxStat(out, dir.file("heard.txt"), 2, 7.5);
    ASSERT_TRUE(alone.ok && heard.ok);
    RecordProperty("talker_change_db", std::to_string(heard.rmsDb() - alone.rmsDb()));
    EXPECT_NEAR(alone.rmsDb(), heard.rmsDb(), 6.0);
}

}  // namespace
