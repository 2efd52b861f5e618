// The video device component over a capture double installed in the device manager: the
// stored settings, start and stop through sinks and preview renders, the frame fan-out and
// the calls that need a running capture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "VideoCaptureDouble.h"
#include "av/avdevice/VideoDevice.h"
#include "interfaces/IAVPlugin.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/videoview/VideoSurface.h"
#include "support/TestSupport.h"

namespace {

using devtest::VideoCaptureDouble;
using WAVDevice::CGlobalDeviceManager;
using WAVDevice::CVideoDevice;

// Two fixtures drive the same component. The first installs a capture double, so a test pushes a
// frame on its own thread and checks the sinks at once; the second uses a synthetic camera whose
// frames come from another thread, so its tests wait for counts. In both, frames end in a
// RecordingSink, which copies the bytes under its lock because the buffer belongs to the caller.
// Both fixtures create the device manager before the component, and release the component before
// they clear the maker and tear down the base.
class RecordingSink final : public IVideoDataSink {
public:
    void OnVideoData(uint64_t user, uint8_t* data, uint32_t length, int8_t key) override {
        std::lock_guard<std::mutex> guard(lock);
        frames.push_back({user, std::vector<uint8_t>(data, data + length), key});
    }
    struct Frame {
        uint64_t user;
        std::vector<uint8_t> bytes;
        int8_t key;
    };
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size();
    }
    std::mutex lock;
    std::vector<Frame> frames;
};

// Accepts the stream calls and delivers no samples; the test that uses it needs just a camera that
// the manager lists under index -1.
class Plugin final : public IAVPlugin {
public:
    int32_t GetDeviceType() override { return 7; }
    HRESULT EnableStream(uint32_t, int8_t) override { return S_OK; }
    HRESULT SetStreamCallback(uint32_t, AVPluginSampleCallback, void*) override { return S_OK; }
    HRESULT SetStreamFormat(uint32_t, const void*, uint32_t) override { return S_OK; }
};

class VideoDeviceTest : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        SyntheticSound::SetUp();
        ASSERT_NE(nullptr, makeManager());
        // The double's start result and counts are process-wide, so values left by an earlier test
        // would otherwise leak into this one.
        VideoCaptureDouble::reset();
        CGlobalDeviceManager::SetVideoCaptureMaker(&VideoCaptureDouble::make);
        HRESULT hr = E_FAIL;
        auto* object = CVideoDevice::CreateInstance(nullptr, &factory, &hr);
        ASSERT_EQ(S_OK, hr);
        device_ = static_cast<CVideoDevice*>(object);
        // The fixture's own reference, balanced by the release in TearDown. The null check there
        // covers a SetUp that stopped at an earlier assertion.
        device_->NonDelegatingAddRef();
    }
    void TearDown() override {
        if (device_) device_->NonDelegatingRelease();
        // A leak check: once the component is released, the captures it asked for must have been
        // destroyed too.
        EXPECT_EQ(0, VideoCaptureDouble::alive.load());
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        SyntheticSound::TearDown();
    }
    // The three accessors are upcasts of one object, so what a test changes through one interface
    // shows through the others.
    IVideoDevice* dev() { return static_cast<IVideoDevice*>(device_); }
    IVideoEncSource* source() { return static_cast<IVideoEncSource*>(device_); }
    IVideoRenderManager* preview() { return static_cast<IVideoRenderManager*>(device_); }
    // Null while no capture exists. A replacement changes the answer, so tests ask again instead
    // of keeping the pointer.
    VideoCaptureDouble* capture() { return VideoCaptureDouble::current.load(); }
    uint32_t addPreview() {
        // The notification is zeroed but present, because AddRender refuses a null one with id 0.
        WBASE_NOTIFY notify{};
        return preview()->AddRender(nullptr, &notify);
    }
    // The low bit of the value doubles as the key flag: push(1) sends a key frame and push(2) a
    // plain one. A failed assertion here leaves this helper, not the calling test.
    void push(uint8_t value) {
        uint8_t frame[4] = {value, value, value, value};
        ASSERT_NE(nullptr, capture());
        capture()->push(frame, 4, value & 1);
    }

    CVideoDevice* device_ = nullptr;
};

TEST_F(VideoDeviceTest, FreshComponentReportsIdleWithDefaults) {
    Video_CapEnc_Param p;
    // The pattern makes a field that GetParam does not fill stand out, where zeroed memory could
    // pass for a default of 0.
    std::memset(&p, 0x5A, sizeof p);
    // While idle the result is E_FAIL although the record is filled. Other tests rely on this when
    // they take the defaults and ignore the result.
    EXPECT_EQ(HRESULT(0x80004005), dev()->GetParam(&p));
    const int32_t head[] = {p.DevIndex,      p.Width,   p.Height, p.FrameRate, p.VideoInput,
                            p.VideoStandard, p.Denoise, p.VSlip,  p.ColorSpace};
    // Paired by position with head, so a failure printed with index 8 means ColorSpace, expected
    // to be 9.
    const int32_t wantHead[] = {0, 320, 240, 15, 0, 1, 1, 0, 9};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(wantHead[i], head[i]) << i;
    const Video_Encoder_Param& e = p.Encoder;
    const int32_t enc[] = {e.CodecType, e.EncoderMode, e.FrameRate,        e.Quality,
                           e.Quality2,  e.Bitrate,     e.KeyFrameInterval, e.Rotation};
    const int32_t wantEnc[] = {4, 1, 15, 80, 100, 256000, 15, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(wantEnc[i], enc[i]) << i;
    EXPECT_EQ(HRESULT(0x80004003), dev()->GetParam(nullptr));
    EXPECT_TRUE(factory.log.has("Construction VideoDevice Component.\n"));

    // Every interface of the component is reachable from the outer unknown.
    for (const _GUID* iid : {&IID_IVideoDevice, &IID_IVideoEncSource, &IID_IVideoRenderManager}) {
        void* part = nullptr;
        ASSERT_EQ(S_OK, device_->NonDelegatingQueryInterface(*iid, &part));
        ASSERT_NE(nullptr, part);
        // A successful query carries a reference; without this release the component would outlive
        // the fixture's own.
        static_cast<IUnknown*>(part)->Release();
    }
    EXPECT_EQ(HRESULT(0x80004003), device_->NonDelegatingQueryInterface(IID_IVideoDevice, nullptr));
}

TEST_F(VideoDeviceTest, StartNormalisesTheCallersCodecAndMode) {
    struct Case {
        int32_t codec, mode, wantCodec;
    };
    // Codecs 1, 2, 5, 6 and 7 are turned into 3, while 3, 4 and the unlisted 9 pass through. The
    // mode goes in as 0 or 2 and comes out as 1.
    const Case cases[] = {{6, 0, 3}, {1, 2, 3}, {2, 0, 3}, {5, 0, 3},
                          {7, 2, 3}, {4, 0, 4}, {3, 2, 3}, {9, 0, 9}};
    for (const Case& c : cases) {
        Video_CapEnc_Param p{};
        dev()->GetParam(&p);
        p.Encoder.CodecType = c.codec;
        p.Encoder.EncoderMode = c.mode;
        ASSERT_EQ(S_OK, dev()->StartCapture(&p)) << c.codec;
        // StartCapture also writes the result back to the caller's record: in the first case codec
        // 6 and mode 0 return as 3 and 1.
        EXPECT_EQ(c.wantCodec, p.Encoder.CodecType) << c.codec;
        EXPECT_EQ(1, p.Encoder.EncoderMode) << c.codec;
        ASSERT_NE(nullptr, capture());
        EXPECT_EQ(c.wantCodec, capture()->started.Encoder.CodecType) << c.codec;
        EXPECT_EQ(1, capture()->started.Encoder.EncoderMode) << c.codec;
        // Without this stop the next case would be handled as a settings change on the running
        // capture, and started would still show the previous codec.
        EXPECT_EQ(S_OK, dev()->StopCapture());
        EXPECT_FALSE(device_->IsCapturing());
    }
}

TEST_F(VideoDeviceTest, FailedStartStaysIdleWithTheNewSettingsStored) {
    // Set through the static member because the capture that will fail does not exist yet.
    VideoCaptureDouble::startResult = E_FAIL;
    Video_CapEnc_Param p{};
    dev()->GetParam(&p);
    p.Width = 640;
    EXPECT_EQ(E_FAIL, dev()->StartCapture(&p));
    EXPECT_FALSE(device_->IsCapturing());
    EXPECT_TRUE(factory.log.has("CVideoDevice::StartCapture InternalStartCapture fail!\n"));
    Video_CapEnc_Param stored{};
    // E_FAIL is the idle answer, not a sign of missing data: the width of 640 shows that the
    // settings were stored although the start failed.
    EXPECT_EQ(E_FAIL, dev()->GetParam(&stored));
    EXPECT_EQ(640, stored.Width);
    EXPECT_EQ(HRESULT(0x80004003), dev()->StartCapture(nullptr));
    // The next start tries again.
    VideoCaptureDouble::startResult = S_OK;
    // Enable carries no settings, so the 640 seen by the capture below can only come from the
    // store.
    EXPECT_EQ(S_OK, dev()->Enable(1));
    EXPECT_TRUE(device_->IsCapturing());
    EXPECT_EQ(640, capture()->started.Width);
    EXPECT_EQ(S_OK, dev()->Enable(0));
    EXPECT_FALSE(device_->IsCapturing());
}

TEST_F(VideoDeviceTest, SinksStartAndStopCaptureAndReceiveEveryFrame) {
    Video_CapEnc_Param p{};
    dev()->GetParam(&p);
    p.Width = 352;
    p.Height = 288;
    ASSERT_EQ(S_OK, dev()->SetParam(&p));  // idle: only stored
    EXPECT_FALSE(device_->IsCapturing());
    EXPECT_EQ(0, VideoCaptureDouble::starts.load());

    RecordingSink a, b;
    ASSERT_EQ(S_OK, source()->AddDataSink(&a, 11));
    ASSERT_TRUE(device_->IsCapturing());
    EXPECT_EQ(352, capture()->started.Width);
    EXPECT_EQ(288, capture()->started.Height);
    // The double begins with -1 and null, so these two checks prove that the device switched data
    // output on and attached a render manager on this start.
    EXPECT_EQ(1, capture()->dataSink.load());
    EXPECT_NE(nullptr, capture()->attached.load());
    ASSERT_EQ(S_OK, source()->AddDataSink(&b, 22));
    ASSERT_EQ(S_OK, source()->AddDataSink(&a, 33));  // listed once, first user value kept
    EXPECT_EQ(2u, device_->SinkCount());
    // The second sink and the repeated one joined the running capture; neither caused another
    // start.
    EXPECT_EQ(1, VideoCaptureDouble::starts.load());

    push(1);
    push(2);
    ASSERT_EQ(2u, a.count());
    ASSERT_EQ(2u, b.count());
    // The double passes 0 as the user value, so 11 and 22 must have been put in by the device, one
    // per sink.
    EXPECT_EQ(11u, a.frames[0].user);
    EXPECT_EQ(22u, b.frames[1].user);
    EXPECT_EQ(std::vector<uint8_t>(4, 2), b.frames[1].bytes);
    EXPECT_EQ(1, a.frames[0].key);
    EXPECT_EQ(0, a.frames[1].key);

    // Output off drops frames but keeps capture.
    ASSERT_EQ(S_OK, source()->EnableDataOutput(0x100));  // low byte 0
    push(3);
    EXPECT_EQ(2u, a.count());
    EXPECT_TRUE(device_->IsCapturing());
    ASSERT_EQ(S_OK, source()->EnableDataOutput(1));
    push(4);
    EXPECT_EQ(3u, a.count());

    // An absent sink changes nothing and runs no device check.
    RecordingSink absent;
    // Remembers the end of the log so that the loop below looks at lines from this removal alone.
    const size_t checks = factory.log.lines().size();
    ASSERT_EQ(S_OK, source()->RemoveDataSink(&absent));
    for (size_t i = checks; i < factory.log.lines().size(); ++i)
        EXPECT_EQ(std::string::npos, factory.log.lines()[i].find("CheckDevice")) << factory.log.lines()[i];

    // Although a was added twice it is listed once, so one removal takes it out and b alone keeps
    // the capture going.
    ASSERT_EQ(S_OK, source()->RemoveDataSink(&a));
    EXPECT_TRUE(device_->IsCapturing());
    ASSERT_EQ(S_OK, source()->RemoveDataSink(&b));
    EXPECT_FALSE(device_->IsCapturing());
    EXPECT_GE(VideoCaptureDouble::stops.load(), 1);
}

TEST_F(VideoDeviceTest, PreviewRenderKeepsOrEndsCaptureWithTheSinks) {
    EXPECT_EQ(0u, preview()->AddRender(nullptr, nullptr));
    const uint32_t render = addPreview();
    ASSERT_NE(0u, render);
    EXPECT_FALSE(device_->IsCapturing());  // a render alone does not start capture

    RecordingSink sink;
    ASSERT_EQ(S_OK, source()->AddDataSink(&sink, 1));
    ASSERT_TRUE(device_->IsCapturing());
    // The last render goes while a sink remains: capture goes on.
    ASSERT_EQ(S_OK, preview()->RemoveRender(render));
    EXPECT_TRUE(device_->IsCapturing());

    // A render that remains keeps capture after the last sink goes; its removal ends it.
    const uint32_t second = addPreview();
    // The render has to be in place before the sink leaves; otherwise this removal would end the
    // capture.
    ASSERT_EQ(S_OK, source()->RemoveDataSink(&sink));
    EXPECT_TRUE(device_->IsCapturing());
    // With just a preview left, encoded output is switched off while the capture runs on.
    EXPECT_EQ(0, capture()->dataSink.load());
    ASSERT_EQ(S_OK, preview()->RemoveRender(second));
    EXPECT_FALSE(device_->IsCapturing());

    tagRECT rect{};
    // Null pointers give E_POINTER, and the three calls after these give E_NOTIMPL because the
    // preview does not offer them.
    EXPECT_EQ(HRESULT(0x80004003), preview()->SetRenderPos(1, nullptr));
    EXPECT_EQ(HRESULT(0x80004003), preview()->GetRenderPos(1, nullptr));
    EXPECT_EQ(HRESULT(0x80004003), preview()->GetState(1, nullptr));
    EXPECT_EQ(HRESULT(0x80004001), preview()->SetSyncTime(1, nullptr));
    EXPECT_EQ(HRESULT(0x80004001), preview()->Write(1, nullptr, 0));
    EXPECT_EQ(HRESULT(0x80004001), preview()->ReadLastFrame(1, nullptr, nullptr));
    EXPECT_EQ(S_OK, preview()->GetRenderWinPos(1, &rect));
    // Both renders made above are gone, so id 99 names nothing and the call fails.
    EXPECT_EQ(HRESULT(0x80004005), preview()->Show(99, 1));
}

TEST_F(VideoDeviceTest, SetParamWhileCapturingFollowsTheDeviceManager) {
    Video_CapEnc_Param p{};
    dev()->GetParam(&p);
    ASSERT_EQ(S_OK, dev()->StartCapture(&p));
    // Kept for identity checks: the same pointer after a settings change means that the capture
    // was not replaced. It must not be read once the plug-in camera takes over.
    VideoCaptureDouble* first = capture();

    // Same device: passed on, no restart; the codec is normalised on the way.
    p.Encoder.Bitrate = 128000;
    p.Encoder.CodecType = 6;
    ASSERT_EQ(S_OK, dev()->SetParam(&p));
    EXPECT_EQ(first, capture());
    EXPECT_EQ(128000, first->param.Encoder.Bitrate);
    EXPECT_EQ(3, first->param.Encoder.CodecType);
    EXPECT_EQ(6, p.Encoder.CodecType);  // the caller's record is read only here
    // A start while capturing is a SetParam.
    p.Encoder.Bitrate = 64000;
    ASSERT_EQ(S_OK, dev()->StartCapture(&p));
    EXPECT_EQ(first, capture());
    EXPECT_EQ(64000, first->param.Encoder.Bitrate);

    // Another device the manager does not list: no recreation.
    p.DevIndex = 3;
    ASSERT_EQ(S_OK, dev()->SetParam(&p));
    // The count covers the whole test so far: neither the second StartCapture nor the unknown
    // index 3 led to a new start.
    EXPECT_EQ(1, VideoCaptureDouble::starts.load());

    // A plug-in camera (index -1) needs a new capture.
    Plugin plugin;
    wchar_t name[] = L"Plug-in Camera";
    // The plug-in has to be listed before index -1 is requested, or there would be no such camera
    // to switch to.
    ASSERT_EQ(S_OK, CGlobalDeviceManager::GetInstance()->AddVideoPlugin(&plugin, name));
    p.DevIndex = -1;
    ASSERT_EQ(S_OK, dev()->SetParam(&p));
    EXPECT_EQ(2, VideoCaptureDouble::starts.load());
    EXPECT_EQ(-1, capture()->started.DevIndex);
    Video_CapEnc_Param held{};
    // S_OK now, because a capture is running; the same call returns E_FAIL when idle.
    EXPECT_EQ(S_OK, dev()->GetParam(&held));
    EXPECT_EQ(-1, held.DevIndex);
    // Capture stops first, then the plug-in is taken out of the manager, since the object lives on
    // this test's stack and the manager outlasts it.
    dev()->StopCapture();
    CGlobalDeviceManager::GetInstance()->RemoveVideoPlugin(&plugin);
}

TEST_F(VideoDeviceTest, IdleCallsFailAndInputIsRememberedForTheNextStart) {
    EXPECT_EQ(HRESULT(0x80004005), dev()->WriteVideoSample(0.0, nullptr, 0));
    EXPECT_TRUE(factory.log.has("ERR:CVideoDevice::WriteVideoSample m_pCapture is NULL!\n"));
    EXPECT_EQ(HRESULT(0x80004005), dev()->ShowPropertyPage(nullptr));
    EXPECT_EQ(HRESULT(0x80004005), dev()->SetText(L"x"));
    EXPECT_EQ(HRESULT(0x80004005), dev()->AdjustVideoParamByWndSize(400, 300));
    EXPECT_EQ(0, dev()->GetVideoInputCount());
    long colour = 0;
    // The pointer check comes before the capture check: null gives E_POINTER even while idle, and
    // a valid pointer gives E_FAIL.
    EXPECT_EQ(HRESULT(0x80004003), dev()->GetVideoColor(0, nullptr));
    EXPECT_EQ(HRESULT(0x80004005), dev()->GetVideoColor(0, &colour));
    wchar_t text[8];
    int type = 0;
    EXPECT_EQ(HRESULT(0x80004003), dev()->GetVideoInputInfo(0, nullptr, 8, &type));
    EXPECT_EQ(HRESULT(0x80004003), dev()->GetVideoInputInfo(0, text, 8, nullptr));
    // Starts at 7 so that the 0 expected below must have been written by the call.
    VideoEncSourceCaps caps{7};
    EXPECT_EQ(HRESULT(0x80004003), source()->GetCapabilities(nullptr));
    EXPECT_EQ(S_OK, source()->GetCapabilities(&caps));
    EXPECT_EQ(0u, caps.Caps);

    // A not-saved input is applied after the next start; a saved one becomes the stored input.
    EXPECT_EQ(HRESULT(0x80004005), dev()->SetVideoInput(2, 5, 1));
    Video_CapEnc_Param p{};
    dev()->GetParam(&p);
    // The value 5 is what becomes the stored input, not the index 2, and this happens although the
    // call itself reported failure.
    EXPECT_EQ(5, p.VideoInput);
    EXPECT_EQ(HRESULT(0x80004005), dev()->SetVideoInput(1, 7, 0));
    ASSERT_EQ(S_OK, dev()->Enable(1));
    ASSERT_EQ(1u, capture()->inputs.size());
    // The replay uses the stored input 5 as the index and the remembered 7 as the value; the index
    // 1 of the unsaved call does not come through. The saved call is not replayed, hence a single
    // entry.
    EXPECT_EQ(5, capture()->inputs[0].index);
    EXPECT_EQ(7, capture()->inputs[0].value);
    EXPECT_EQ(0, capture()->inputs[0].save);
    EXPECT_EQ(S_OK, source()->GetCapabilities(&caps));
    EXPECT_EQ(1u, caps.Caps);
    EXPECT_EQ(S_OK, dev()->WriteVideoSample(0.0, nullptr, 0));
    EXPECT_EQ(1, capture()->samples.load());
}

TEST_F(VideoDeviceTest, HardwareLimitsTakeOnlyFourByteValues) {
    const uint32_t four = 4;
    const uint64_t eight = 8;
    // E_INVALIDARG: the size must be exactly four bytes, so an eight-byte value is refused even
    // though the number in it would fit.
    EXPECT_EQ(HRESULT(0x80070057), dev()->SetHwAccParam(HWACC_MAX_ENCODERS, &eight, 8));
    EXPECT_EQ(HRESULT(0x80070057), dev()->SetHwAccParam(HWACC_MAX_DECODERS, &eight, 8));
    EXPECT_EQ(S_OK, dev()->SetHwAccParam(HWACC_MAX_ENCODERS, &four, 4));
    EXPECT_TRUE(factory.log.has("Set max hw-acc-encoder:4.\n"));
    EXPECT_EQ(S_OK, dev()->SetHwAccParam(HWACC_MAX_DECODERS, &four, 4));
    EXPECT_TRUE(factory.log.has("Set max hw-acc-decode-render:4.\n"));
    const size_t before = factory.log.lines().size();
    // A type that is neither of the two limits is accepted with any size shown here, and the log
    // must stay free of a limit message.
    EXPECT_EQ(S_OK, dev()->SetHwAccParam(HWAccParamType(2), &eight, 8));
    for (size_t i = before; i < factory.log.lines().size(); ++i)
        EXPECT_EQ(std::string::npos, factory.log.lines()[i].find("Set max")) << factory.log.lines()[i];
}

// Sinks, renders and capture from three threads; run under ASan and TSan.
TEST_F(VideoDeviceTest, ConcurrentStartStopSinksAndRenders) {
    std::atomic<bool> stop{false};
    RecordingSink sinks[2];
    std::thread sinkThread([&] {
        for (int i = 0; i < 300 && !stop; ++i) {
            // Turn 0 adds sink 0 and removes sink 1, turn 1 does the reverse, so the list moves
            // between one and two sinks. After turn 299 sink 1 is still listed.
            source()->AddDataSink(&sinks[i % 2], uint64_t(i));
            source()->RemoveDataSink(&sinks[(i + 1) % 2]);
        }
    });
    std::thread renderThread([&] {
        for (int i = 0; i < 300 && !stop; ++i) {
            const uint32_t id = addPreview();
            preview()->RemoveRender(id);
        }
    });
    std::thread captureThread([&] {
        for (int i = 0; i < 300 && !stop; ++i) {
            // Odd turns switch capture on and even turns off. The last turn, 299, switches it on,
            // so the test has to stop it itself after the joins.
            dev()->Enable(int8_t(i % 2));
            source()->EnableDataOutput(i % 3);
            Video_CapEnc_Param p{};
            dev()->GetParam(&p);
            p.Encoder.Bitrate = 100000 + i;
            dev()->SetParam(&p);
        }
    });
    sinkThread.join();
    renderThread.join();
    captureThread.join();
    // One of the two sinks is already absent, which RemoveDataSink accepts. The order in which the
    // threads ran is open, so just this final state is checked.
    source()->RemoveDataSink(&sinks[0]);
    source()->RemoveDataSink(&sinks[1]);
    dev()->StopCapture();
    EXPECT_FALSE(device_->IsCapturing());
    EXPECT_EQ(0u, device_->SinkCount());
}

}  // namespace

namespace {

// The component with its own capture over the video library and a synthetic camera.
class VideoDeviceCameraTest : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        SyntheticSound::SetUp();
        WVideo_Initialize(nullptr, &WAVDevice::WLogPrintA);
        // The sizes offered include 320 by 240, the component's default, so a start without a size
        // change finds a match.
        cameras_.add({"Synthetic Camera", {{320, 240}, {640, 480}}, {}, 30, {}});
        platform::setCameraBackend(&cameras_);
        ASSERT_NE(nullptr, makeManager());
        // With no maker installed the component gets its real capture instead of the double.
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        HRESULT hr = E_FAIL;
        device_ = static_cast<CVideoDevice*>(CVideoDevice::CreateInstance(nullptr, &factory, &hr));
        ASSERT_EQ(S_OK, hr);
        device_->NonDelegatingAddRef();
    }
    void TearDown() override {
        if (device_) device_->NonDelegatingRelease();
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        // The backend lives in this fixture, so the global pointer to it is cleared before the
        // fixture is destroyed, and after the component that used it is released.
        platform::setCameraBackend(nullptr);
        SyntheticSound::TearDown();
    }
    platform::SyntheticCameraBackend cameras_;
    CVideoDevice* device_ = nullptr;
};

TEST_F(VideoDeviceCameraTest, FirstSinkGetsEncodedCameraFramesUntilItLeaves) {
    auto* source = static_cast<IVideoEncSource*>(device_);
    // The stored codec (4) has no encoder here; H.264 is stored for the next start.
    Video_CapEnc_Param p{};
    source->GetParam(&p);
    p.Encoder.CodecType = 3;
    ASSERT_EQ(S_OK, source->SetParam(&p));
    RecordingSink sink;
    ASSERT_EQ(S_OK, source->AddDataSink(&sink, 42));
    ASSERT_TRUE(device_->IsCapturing());
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.count() >= 3; }))
        << ::testing::PrintToString(factory.log.lines());
    {
        // The camera is still delivering, and a push_back could move the vector under the
        // reference to its first element. The block ends before the sink is counted again, because
        // the mutex is not recursive.
        std::lock_guard<std::mutex> guard(sink.lock);
        const auto& first = sink.frames.front();
        EXPECT_EQ(42u, first.user);
        // A decoder cannot begin without a key frame, so the first frame a new sink gets has to be
        // one.
        EXPECT_EQ(1, first.key);
        // The frame header carries the picture size in units of 8 pixels.
        ASSERT_GT(first.bytes.size(), 7u);
        // 320 / 8 gives 40 in byte 1 and 240 / 8 gives 30 in byte 2.
        EXPECT_EQ(320 / 8, first.bytes[1]);
        EXPECT_EQ(240 / 8, first.bytes[2]);
    }
    VideoEncSourceCaps caps{0};
    EXPECT_EQ(S_OK, source->GetCapabilities(&caps));
    EXPECT_EQ(1u, caps.Caps);
    Video_CapEnc_Param held{};
    EXPECT_EQ(S_OK, source->GetParam(&held));
    EXPECT_EQ(320, held.Width);
    EXPECT_EQ(HRESULT(0x80004005), static_cast<IVideoDevice*>(device_)->SetVideoInput(0, 1, 1));

    ASSERT_EQ(S_OK, source->RemoveDataSink(&sink));
    EXPECT_FALSE(device_->IsCapturing());
    // Taken once the removal has returned; a frame still on its way would raise the second count.
    const size_t after = sink.count();
    EXPECT_FALSE(cameras_.running(0));
    EXPECT_EQ(after, sink.count());
}

// Real frames on the encoder thread while sinks, the output switch and the settings change
// from three threads; run under ASan and TSan.
TEST_F(VideoDeviceCameraTest, FramesFlowWhileSinksAndSettingsChangeFromThreeThreads) {
    auto* source = static_cast<IVideoEncSource*>(device_);
    Video_CapEnc_Param p{};
    source->GetParam(&p);
    p.Encoder.CodecType = 3;
    ASSERT_EQ(S_OK, source->SetParam(&p));
    // steady stays listed during the whole run, so the comings and goings of toggled do not end
    // the capture by themselves.
    RecordingSink steady, toggled;
    ASSERT_EQ(S_OK, source->AddDataSink(&steady, 1));
    // Waiting for a first frame makes sure the threads below meet a running encoder and not one
    // still opening.
    ASSERT_TRUE(kvtest::waitFor([&] { return steady.count() >= 1; }));
    std::thread sinks([&] {
        for (int i = 0; i < 40; ++i) {
            source->AddDataSink(&toggled, 2);
            source->RemoveDataSink(&toggled);
        }
    });
    std::thread output([&] {
        for (int i = 0; i < 200; ++i) source->EnableDataOutput(i % 2);
        // Leaves output on whatever the loop count is; with it off, the wait for new frames at the
        // end would time out.
        source->EnableDataOutput(1);
    });
    std::thread settings([&] {
        for (int i = 0; i < 20; ++i) {
            Video_CapEnc_Param q{};
            source->GetParam(&q);
            q.Encoder.Bitrate = 200000 + 1000 * i;
            source->SetParam(&q);
            // Capture goes off in turns 3, 7, 11, 15 and 19. Turn 19 is the last, so it may be
            // left off, which is why it is enabled again after the joins.
            static_cast<IVideoDevice*>(device_)->Enable(int8_t(i % 4 != 3));
        }
    });
    sinks.join();
    output.join();
    settings.join();
    static_cast<IVideoDevice*>(device_)->Enable(1);
    const size_t before = steady.count();
    EXPECT_TRUE(kvtest::waitFor([&] { return steady.count() > before; }));
    ASSERT_EQ(S_OK, source->RemoveDataSink(&steady));
    EXPECT_FALSE(device_->IsCapturing());
}

// Capture started and stopped, sinks and preview renders added and removed, each from its own
// thread for 10 s over the camera (each start opens the camera and the encoder again); run under
// ASan and TSan. Afterwards nothing is left running and a new sink gets frames again.
TEST_F(VideoDeviceCameraTest, CaptureSinksAndPreviewRendersFromThreeThreadsForTenSeconds) {
    auto* source = static_cast<IVideoEncSource*>(device_);
    auto* dev = static_cast<IVideoDevice*>(device_);
    auto* preview = static_cast<IVideoRenderManager*>(device_);
    Video_CapEnc_Param p{};
    source->GetParam(&p);
    p.Encoder.CodecType = 3;
    ASSERT_EQ(S_OK, source->SetParam(&p));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The threads share one deadline so that they overlap to the end; the turn limit bounds a very
    // fast run.
    const auto running = [&](int i) { return i < 100000 && std::chrono::steady_clock::now() < deadline; };
    std::atomic<int> starts{0}, sinkTurns{0}, renderTurns{0};
    RecordingSink sinks[2];
    std::thread capture([&] {
        for (int i = 0; running(i); ++i) {
            dev->Enable(int8_t(i % 2 == 0));
            // Counts requests to switch on, not real starts, since adding a sink can start the
            // capture as well.
            if (i % 2 == 0) ++starts;
            Video_CapEnc_Param q{};
            source->GetParam(&q);
            q.Encoder.Bitrate = 200000 + 1000 * (i % 50);
            source->SetParam(&q);
            source->EnableDataOutput(i % 3 != 0);
        }
        // The other threads may still be busy, and a sink added later starts capture again. It
        // ends when the last sink and the last render are gone, whichever thread finishes last.
        dev->Enable(0);
    });
    std::thread sinker([&] {
        for (int i = 0; running(i); ++i, ++sinkTurns) {
            source->AddDataSink(&sinks[i % 2], uint64_t(i));
            source->RemoveDataSink(&sinks[(i + 1) % 2]);
        }
        // The loop leaves one sink listed, and which one depends on the number of turns, so both
        // are removed.
        source->RemoveDataSink(&sinks[0]);
        source->RemoveDataSink(&sinks[1]);
    });
    std::thread renderer([&] {
        // The parents are declared outside the loop so that they outlive the renders made in them;
        // alternating between them changes the view size from turn to turn.
        platform::SyntheticVideoParent views[2] = {{160, 120}, {320, 240}};
        WBASE_NOTIFY notify{};
        for (int i = 0; running(i); ++i, ++renderTurns) {
            const uint32_t id = preview->AddRender(&views[i % 2], &notify);
            preview->Show(id, 1);
            preview->RemoveRender(id);
        }
    });
    capture.join();
    sinker.join();
    renderer.join();
    // Turn counts depend on the machine, so they go to the test report; the one demand is that
    // capture was switched on more than once.
    RecordProperty("starts", starts.load());
    RecordProperty("sink_turns", sinkTurns.load());
    RecordProperty("render_turns", renderTurns.load());
    EXPECT_GT(starts.load(), 1);
    EXPECT_EQ(0u, device_->SinkCount());
    EXPECT_FALSE(device_->IsCapturing());
    EXPECT_FALSE(cameras_.running(0));

    // The capture thread may have ended on a turn divisible by 3, which leaves output off and
    // would starve the new sink.
    source->EnableDataOutput(1);
    RecordingSink after;
    ASSERT_EQ(S_OK, source->AddDataSink(&after, 3));
    EXPECT_TRUE(kvtest::waitFor([&] { return after.count() >= 2; }));
    ASSERT_EQ(S_OK, source->RemoveDataSink(&after));
    EXPECT_FALSE(device_->IsCapturing());
}

}  // namespace
