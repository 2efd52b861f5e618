// The senders' parameter adjusters on source doubles, with the CPU meter injected, and the
// thresholds as "qos.data" in the data folder sets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "av/avqos/AVQosTypes.h"
#include "av/multiavmp/AVAutoAdjustParam.h"
#include "av/multiavmp/AudioParamAdjust.h"
#include "av/multiavmp/VideoParamAdjust.h"
#include "keystone/baselib/WDirectory.h"

namespace {

using WMultiAVMP::CAudioParamAdjust;
using WMultiAVMP::CAVAutoAdjustParam;
using WMultiAVMP::CVideoParamAdjust;

// A video source that holds one configuration and records every one handed to it.
class VideoSource final : public IVideoEncSource {
public:
    // The starting point of the expected numbers below: a 320 x 240 picture, frame rate 15,
    // bitrate 256000, quality 80 and key frame interval 15.
    Video_CapEnc_Param param{0, 320, 240, 15, 0, 1, 1, 0, 9, {3, 1, 15, 80, 100, 256000, 15, 0}};
    // Grows only through SetParam, so its size tells how often the adjuster handed on a
    // configuration.
    std::vector<Video_CapEnc_Param> set;
    HRESULT QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
    // The count is constant because the fixture owns the source; releasing it never destroys it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddDataSink(IVideoDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IVideoDataSink*) override { return S_OK; }
    HRESULT SetParam(const Video_CapEnc_Param* p) override {
        param = *p;
        set.push_back(*p);
        return S_OK;
    }
    HRESULT GetParam(Video_CapEnc_Param* p) override {
        *p = param;
        return S_OK;
    }
    HRESULT EnableDataOutput(int) override { return S_OK; }
    HRESULT GetCapabilities(VideoEncSourceCaps*) override { return S_OK; }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return S_OK; }
};

// An audio source whose only parameter is the codec number. It starts at 11 and records each
// number set.
class AudioSource final : public IAudioEncSource {
public:
    int32_t codec = 11;
    std::vector<int32_t> set;
    HRESULT QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT SetParam(int id, void* value, int size) override {
        // The value is passed as an untyped pointer, so id and size are checked before it is read
        // as a 32-bit integer.
        if (id != AUDIO_PARAM_ENCODER || size != 4) return E_INVALIDARG;
        codec = *static_cast<int32_t*>(value);
        set.push_back(codec);
        return S_OK;
    }
    HRESULT GetParam(int id, void* value, int size) override {
        if (id != AUDIO_PARAM_ENCODER || size != 4) return E_INVALIDARG;
        *static_cast<int32_t*>(value) = codec;
        return S_OK;
    }
    HRESULT EnableDataOutput(int8_t) override { return S_OK; }
};

AVQosState overloadedReceivers(int percent) {
    AVQosState s;
    s.receiversOverloaded = percent;
    return s;
}

// A default state has no loss and no overload, which the adjusters count as good.
AVQosState good() {
    return AVQosState{};
}

// The four encoder values the adjuster moves; comparing only these keeps the other fields out of
// the expectations.
struct Encoder {
    int rate, bitrate, quality, keyInterval;
};
Encoder encoder(const Video_CapEnc_Param& p) {
    return {p.Encoder.FrameRate, p.Encoder.Bitrate, p.Encoder.Quality, p.Encoder.KeyFrameInterval};
}
// A macro rather than a function, so that a failure is reported at the line of the test. The
// expected Encoder needs its own parentheses at the call, because the commas inside its braces
// would otherwise split the macro's arguments.
#define EXPECT_ENCODER(want, param)                      \
    do {                                                 \
        const Encoder got_ = encoder(param);             \
        EXPECT_EQ((want).rate, got_.rate);               \
        EXPECT_EQ((want).bitrate, got_.bitrate);         \
        EXPECT_EQ((want).quality, got_.quality);         \
        EXPECT_EQ((want).keyInterval, got_.keyInterval); \
    } while (0)

class ParamAdjustTest : public ::testing::Test {
protected:
    // The thresholds are static and shared by all adjusters, so they are reset before and after
    // each test; TearDown also deletes the file, or a later load would pick it up.
    void SetUp() override { CAVAutoAdjustParam::ResetParam(); }
    void TearDown() override {
        std::remove(qosFile().c_str());
        CAVAutoAdjustParam::ResetParam();
    }
    static std::string qosFile() { return std::string(WBASELIB::GetModulePath()) + "qos.data"; }
    static void writeQos(const std::string& text) {
        ASSERT_TRUE(WBASELIB::WCreateDirectoryEx(WBASELIB::GetModulePath()));
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before LoadParam reads it.
        std::ofstream(qosFile()) << text;
    }
    void start(int8_t enable = 1) {
        video.Init(&videoSource);
        video.EnableAutoAdjust(enable);
    }
    // OnQosState takes a pointer to a state that is not const, so each call gets its own copy and
    // the caller's state stays as it was.
    void feed(const AVQosState& s, int times = 1) {
        for (int i = 0; i < times; ++i) {
            AVQosState copy = s;
            video.OnQosState(&copy);
        }
    }

    int cpu = 0;
    VideoSource videoSource;
    // The meter reads cpu at each call, so a test can change the load between two states.
    CVideoParamAdjust video{[this] { return cpu; }};
};

TEST_F(ParamAdjustTest, OverloadedReceiversHalveTheVideoDownToTheFloors) {
    start();
    feed(overloadedReceivers(25));
    // 25 percent is the last value that is not yet bad; 26 is the first that lowers the video.
    EXPECT_TRUE(videoSource.set.empty());
    feed(overloadedReceivers(26));
    ASSERT_EQ(1u, videoSource.set.size());
    // One bad state is enough. Everything is halved in whole numbers: 15 to 7, 256000 to 128000,
    // 80 to 40.
    EXPECT_ENCODER((Encoder{7, 128000, 40, 7}), videoSource.param);
    // The overload flag of the state alone is bad too.
    AVQosState flagged;
    flagged.bOverload = 1;
    feed(flagged);
    // Half of 7 would be 3, but the frame rate stops at its floor of 5, and the key frame interval
    // with it.
    EXPECT_ENCODER((Encoder{5, 64000, 20, 5}), videoSource.param);
    feed(overloadedReceivers(90), 3);
    // Half of 64000 is 32000, so the bitrate is held at 40000; the quality reaches its floor of 10
    // in the same step.
    EXPECT_ENCODER((Encoder{5, 40000, 10, 5}), videoSource.param);
    EXPECT_EQ(3u, videoSource.set.size());  // at the floors nothing more is handed on
    EXPECT_TRUE(video.IsMinParam());
}

TEST_F(ParamAdjustTest, GoodStatesRaiseWhileTheCpuAllowsUpToTheReference) {
    start();
    feed(overloadedReceivers(90), 4);
    EXPECT_ENCODER((Encoder{5, 40000, 10, 5}), videoSource.param);
    const size_t lowered = videoSource.set.size();

    // One above the highest load that still allows raising. Seven good states are more than the
    // five required, yet nothing is raised.
    cpu = 81;
    feed(good(), 7);
    EXPECT_EQ(lowered, videoSource.set.size());
    cpu = 80;  // the good count stayed: the next good state raises
    feed(good());
    ASSERT_EQ(lowered + 1, videoSource.set.size());
    // Each value is multiplied by 1.1 and rounded up: 5.5 becomes 6, and in the next raise 12.1
    // becomes 13.
    EXPECT_ENCODER((Encoder{6, 44000, 11, 6}), videoSource.param);
    // A raise uses up the count, so four good states are one short and the fifth raises again.
    feed(good(), 4);
    EXPECT_EQ(lowered + 1, videoSource.set.size());
    feed(good());
    EXPECT_ENCODER((Encoder{7, 48400, 13, 7}), videoSource.param);
    // A state that is not good starts the count again.
    AVQosState lossy;
    lossy.lossRate = 11;
    // Eight good states, but never five in a row. The lossy one between them breaks the run
    // without lowering anything.
    feed(good(), 4);
    feed(lossy);
    feed(good(), 4);
    EXPECT_EQ(lowered + 2, videoSource.set.size());

    // Room for 40 raises. The bitrate needs 18 to get from 48400 to 256000, and the rest show that
    // the values stay at the reference.
    feed(good(), 5 * 40);
    EXPECT_ENCODER((Encoder{15, 256000, 80, 15}), videoSource.param);
    EXPECT_FALSE(video.IsMinParam());
}

TEST_F(ParamAdjustTest, RaisingStopsAtTheSourcesLimits) {
    start();
    const VideoMaxParam limits{0, 0, 10, 60000};
    video.SetMaxParam(&limits, 8);  // a wrong size is ignored
    video.SetMaxParam(&limits, sizeof limits);
    feed(overloadedReceivers(90), 4);
    feed(good(), 5 * 30);
    // Only frame rate and bitrate are limited here. The quality still climbs to its reference of
    // 80, and the key frame interval stops with the frame rate.
    EXPECT_ENCODER((Encoder{10, 60000, 80, 10}), videoSource.param);
}

TEST_F(ParamAdjustTest, LargePicturesHaveAHigherBitrateFloor) {
    struct Case {
        int width, height, floor;
    };
    // The floor is 40000 times the picture's ratio to 320 x 240 raised to log 2 / log 3, so nine
    // times the pixels mean four times the bitrate: 960 x 720 gives 160000.
    const Case cases[] = {{320, 240, 40000}, {640, 480, 95921}, {960, 720, 160000}, {160, 120, 16680}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.floor, CVideoParamAdjust::BitrateFloor(c.width, c.height), 1) << c.width;

    videoSource.param.Width = 640;
    videoSource.param.Height = 480;
    // Half of this is 50000, below the floor of about 95921 for 640 x 480, so one bad state ends
    // exactly on the floor.
    videoSource.param.Encoder.Bitrate = 100000;
    start();
    feed(overloadedReceivers(30));
    const double floor = 40000 * std::pow(4.0, std::log(2.0) / std::log(3.0));
    EXPECT_NEAR(floor, videoSource.param.Encoder.Bitrate, 1.0);
}

TEST_F(ParamAdjustTest, AConfigurationChangedFromOutsideIsTheNewReference) {
    start();
    feed(overloadedReceivers(90));
    ASSERT_EQ(1u, videoSource.set.size());
    // Written straight into the source, past SetParam, so the adjuster finds a configuration it
    // did not hand out itself.
    videoSource.param.Encoder.Bitrate = 100000;  // the settings page, say
    videoSource.param.Encoder.FrameRate = 10;
    feed(overloadedReceivers(90));  // taken as the reference, not lowered
    EXPECT_EQ(1u, videoSource.set.size());
    feed(good(), 4);  // the good count restarted with the change
    feed(overloadedReceivers(90));
    EXPECT_ENCODER((Encoder{5, 50000, 20, 5}), videoSource.param);
    // Frame rate and bitrate return to the values set from outside, not to 15 and 256000. The key
    // frame interval stood at 7 when the change came but ends at 10, because it follows the frame
    // rate.
    feed(good(), 5 * 20);
    // The quality's reference is the lowered 40 that stood when the change came.
    EXPECT_ENCODER((Encoder{10, 100000, 40, 10}), videoSource.param);
}

TEST_F(ParamAdjustTest, NothingChangesWhileDisabledOrWithoutASource) {
    start(0);
    feed(overloadedReceivers(90), 5);
    EXPECT_TRUE(videoSource.set.empty());
    // With adjustment off the minimum is reported as reached, although the source still has its
    // full configuration.
    EXPECT_TRUE(video.IsMinParam());
    video.EnableAutoAdjust(1);
    // Enabled but without a source: the states that follow must not reach the one just released.
    video.Release();
    feed(overloadedReceivers(90), 5);
    EXPECT_TRUE(videoSource.set.empty());
    // A null state must be tolerated too.
    video.OnQosState(nullptr);
}

TEST_F(ParamAdjustTest, AudioStepsDownTheLadderAndBackUpToTheThirdStep) {
    AudioSource source;
    CAudioParamAdjust audio;
    audio.Init(&source);
    audio.EnableAutoAdjust(1);
    auto feedAudio = [&](const AVQosState& s, int times) {
        for (int i = 0; i < times; ++i) {
            AVQosState copy = s;
            audio.OnQosState(&copy);
        }
    };
    // Audio needs two bad states for a step down, where video needs one.
    feedAudio(overloadedReceivers(26), 1);
    EXPECT_EQ(11, source.codec);
    feedAudio(overloadedReceivers(26), 1);
    EXPECT_EQ(10, source.codec);
    feedAudio(overloadedReceivers(26), 2);
    EXPECT_EQ(9, source.codec);
    feedAudio(overloadedReceivers(26), 2);
    EXPECT_EQ(8, source.codec);
    feedAudio(overloadedReceivers(26), 4);
    EXPECT_EQ(8, source.codec);
    // Three entries only: the four states fed at codec 8 set nothing.
    EXPECT_EQ((std::vector<int32_t>{10, 9, 8}), source.set);
    EXPECT_TRUE(audio.IsMinParam());

    feedAudio(good(), 4);
    EXPECT_EQ(8, source.codec);
    feedAudio(good(), 1);
    EXPECT_EQ(9, source.codec);
    feedAudio(good(), 5);
    EXPECT_EQ(10, source.codec);
    feedAudio(good(), 50);
    EXPECT_EQ(10, source.codec);  // never back to 11

    // A codec set from outside is the new reference: raising stops below it.
    source.codec = 9;
    feedAudio(overloadedReceivers(26), 1);
    feedAudio(overloadedReceivers(26), 2);
    EXPECT_EQ(8, source.codec);
    // Fifty good states would be enough for ten steps, yet the codec ends at 9, the value set from
    // outside, and no longer at 10.
    feedAudio(good(), 50);
    EXPECT_EQ(9, source.codec);

    // Never enabled, so ten bad states leave the codec alone, even though the shared audio
    // parameters have autoadjust at 1.
    CAudioParamAdjust off;
    AudioSource quiet;
    off.Init(&quiet);
    AVQosState bad = overloadedReceivers(90);
    for (int i = 0; i < 10; ++i) off.OnQosState(&bad);
    EXPECT_EQ(11, quiet.codec);
}

TEST_F(ParamAdjustTest, QosDataOverwritesOnlyTheValuesItHolds) {
    writeQos("<root><video><badcond><badcount>3</badcount></badcond></video></root>");
    CAVAutoAdjustParam::LoadParam();
    const auto v = CAVAutoAdjustParam::Video();
    const auto a = CAVAutoAdjustParam::Audio();
    EXPECT_EQ(3, v.badCount);
    // The values missing from the file keep the defaults the other tests rely on: bad above 25
    // percent, raising up to a load of 80 after five good states, factors 0.5 and 1.1.
    EXPECT_EQ(25, v.badBovr);
    EXPECT_EQ(80, v.goodCpu);
    EXPECT_EQ(5, v.goodCount);
    EXPECT_DOUBLE_EQ(0.5, v.downScale);
    EXPECT_DOUBLE_EQ(1.1, v.upScale);
    EXPECT_EQ(2, a.badCount);
    EXPECT_EQ(100, a.goodCpu);
    EXPECT_EQ(1, a.autoadjust);

    // Three bad states now before the video is lowered.
    start();
    feed(overloadedReceivers(90), 2);
    EXPECT_TRUE(videoSource.set.empty());
    feed(overloadedReceivers(90));
    EXPECT_EQ(1u, videoSource.set.size());
}

TEST_F(ParamAdjustTest, AMissingOrBrokenQosDataKeepsTheDefaults) {
    const std::string files[] = {
        "",
        "<root><video><badcond><badcount>3</badcount></badcond></video>",  // not closed
        "<other><video><badcond><badcount>3</badcount></badcond></video></other>",
        "<root><video><badcond><badcount>three</badcount><downscale>x</downscale></badcond></video></root>",
    };
    std::remove(qosFile().c_str());
    CAVAutoAdjustParam::LoadParam();
    EXPECT_EQ(1, CAVAutoAdjustParam::Video().badCount);
    // The parameters are not reset between the files, so a value wrongly taken from one would also
    // show in the next.
    for (const std::string& text : files) {
        writeQos(text);
        CAVAutoAdjustParam::LoadParam();
        const auto v = CAVAutoAdjustParam::Video();
        EXPECT_EQ(1, v.badCount) << text;
        EXPECT_DOUBLE_EQ(0.5, v.downScale) << text;
    }
    // Adjustment switched off for video in the file.
    writeQos("<root><video><autoadjust>0</autoadjust></video></root>");
    CAVAutoAdjustParam::LoadParam();
    // start() enables the adjuster, but the file's autoadjust of 0 prevails and three bad states
    // change nothing.
    start();
    feed(overloadedReceivers(90), 3);
    EXPECT_TRUE(videoSource.set.empty());
}

}  // namespace
