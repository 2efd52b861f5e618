// A video call end to end on loopback: a synthetic camera through A's video device and media
// transport to service/servers/av_server.py, which relays the stream to B's media transport, whose
// receiver writes it into a render of the remote render manager; the render's raw-data callback
// gets the decoded pictures. The server plays the AV server's part in adjustment: it sends A's
// sender the states it is told to and passes B's window size on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "VideoCallRig.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/video/WVideo.h"
#include "interfaces/BitmapInfoHeader.h"
#include "keystone/baselib/WTime.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/videoview/VideoSurface.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using calltest::Frame;
using std::chrono::milliseconds;
using std::chrono::seconds;
using WAVDevice::CGlobalDeviceManager;

// The channel as the conference core sets it: H.264 at average bitrate, 15 frames per second,
// a key frame every 15.
Video_CapEnc_Param channel(int width, int height, int bitrate) {
    return Video_CapEnc_Param{0, width, height, 15, 0, 1, 1, 0, 9, {3, 1, 15, 80, 100, bitrate, 15, 0}};
}

// The pictures of B's render: how many came, and the luma of the first kKeep of them.
struct Pictures {
    static constexpr size_t kKeep = 45;  // three seconds at 15 frames per second
    struct Picture {
        int width, height;
        std::vector<uint8_t> luma;
    };

    static int Callback(void* user, tagBITMAPINFOHEADER* format, uint8_t* pixels, uint32_t length) {
        auto* self = static_cast<Pictures*>(user);
        const size_t lumaBytes = size_t(format->biWidth) * size_t(format->biHeight);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->count;
        self->lastWidth = format->biWidth;
        self->lastHeight = format->biHeight;
        if (self->kept.size() < kKeep && format->biCompression == MakeFourCC("I420") && length >= lumaBytes)
            self->kept.push_back(
                {format->biWidth, format->biHeight, std::vector<uint8_t>(pixels, pixels + lumaBytes)});
        return 0;
    }
    size_t keptCount() {
        std::lock_guard<std::mutex> guard(lock);
        return kept.size();
    }

    std::mutex lock;
    size_t count = 0;
    int lastWidth = 0, lastHeight = 0;
    std::vector<Picture> kept;
};

// The camera frame a decoded picture names in its top band (16 cells, white for 1), and the
// picture's luma PSNR against that frame's pattern (BT.601 studio range,
// Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16).
struct Match {
    uint32_t number;
    double psnr;
};
Match againstPattern(const Pictures::Picture& p) {
    const int w = p.width, h = p.height;
    const int cell = w / platform::kPatternNumberBits;
    uint32_t number = 0;
    for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
        number =
            number << 1 | (p.luma[size_t(h / 16) * size_t(w) + size_t(bit * cell + cell / 2)] > 124 ? 1 : 0);
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    platform::SyntheticCameraPattern(number, w, h, bgra.data());
    double se = 0;
    for (size_t i = 0; i < p.luma.size(); ++i) {
        const int b = bgra[i * 4], g = bgra[i * 4 + 1], r = bgra[i * 4 + 2];
        const double d = double(p.luma[i]) - double(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        se += d * d;
    }
    return {number, se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(p.luma.size()) / se)};
}

// Frame rate and bitrate of what B received of A's encoding during `spanMs` from `fromTick`
// (A's ticks: both ends share the process's clock).
struct Rate {
    double fps = 0, bps = 0;
};
Rate rateOf(const std::vector<Frame>& frames, uint32_t fromTick, uint32_t spanMs) {
    size_t count = 0, bytes = 0;
    for (const Frame& f : frames) {
        const int32_t at = int32_t(f.tick() - fromTick);
        if (at < 0 || at >= int32_t(spanMs)) continue;
        ++count;
        bytes += f.bytes.size() - Frame::kHeaderBytes;
    }
    return {double(count) * 1000 / spanMs, double(bytes) * 8000 / spanMs};
}

bool sameEncoder(const Video_Encoder_Param& a, const Video_Encoder_Param& b) {
    return a.FrameRate == b.FrameRate && a.Bitrate == b.Bitrate && a.Quality == b.Quality &&
           a.KeyFrameInterval == b.KeyFrameInterval;
}

class VideoCallPeer : public devtest::SyntheticSound {
protected:
    void SetUp() override {
        SyntheticSound::SetUp();
        WVideo_Initialize(nullptr, &WAVDevice::WLogPrintA);
        ASSERT_NE(nullptr, makeManager());
        CGlobalDeviceManager::SetVideoCaptureMaker(nullptr);
        WMultiAVMP::g_pAVNetLog.store(&avnet);
    }
    void TearDown() override {
        call.reset();
        WMultiAVMP::g_pAVNetLog.store(nullptr);
        platform::setCameraBackend(nullptr);
        SyntheticSound::TearDown();
    }
    void useCamera(int width, int height) {
        cameras.add({"Synthetic Camera", {{width, height}}, {}, 30, {}});
        platform::setCameraBackend(&cameras);
        call = std::make_unique<calltest::VideoCall>(&factory, std::vector<std::string>{"--relay-window"});
    }
    // States A's video sender took from the server so far.
    size_t states() { return avnet.linesStarting("QosState:mediaid = 0,mediatype = 2").size(); }
    // Pushes one state and waits until A's sender has taken it.
    bool pushState(int bovr) {
        const size_t before = states();
        return call->PushState(bovr) && kvtest::waitFor([&] { return states() > before; }, seconds(5));
    }
    // What B received of A's encoding during `spanMs` from `fromTick`, once it has all come.
    Rate measure(uint32_t fromTick, uint32_t spanMs) {
        const bool whole = kvtest::waitFor(
            [&] {
                const std::vector<Frame> f = call->received.copy();
                return !f.empty() && int32_t(f.back().tick() - fromTick) >= int32_t(spanMs);
            },
            seconds(20), milliseconds(50));
        EXPECT_TRUE(whole) << "the stream stopped";
        return rateOf(call->received.copy(), fromTick, spanMs);
    }

    platform::SyntheticCameraBackend cameras;
    kvtest::LineRecordingLog avnet{L"avnet"};
    // B's render hands its pictures here and sits in this view until the call is gone.
    Pictures pictures;
    platform::SyntheticVideoParent window{400, 300};
    std::unique_ptr<calltest::VideoCall> call;
};

// 320 x 240 at 256 kbit/s: the pictures match the camera's; a state with 30 % of the receivers
// overloaded halves frame rate and bitrate within two states; good states then raise both back
// to the reference and no further.
TEST_F(VideoCallPeer, PicturesMatchTheCameraAndOverloadHalvesTheStreamUntilGoodStatesRestoreIt) {
    useCamera(320, 240);
    ASSERT_EQ("", call->Start(channel(320, 240, 256000), nullptr, true, &Pictures::Callback, &pictures));
    ASSERT_TRUE(kvtest::waitFor([&] { return pictures.keptCount() >= Pictures::kKeep; }, seconds(20)))
        << pictures.keptCount() << " pictures, " << call->received.count() << " frames";
    {
        std::lock_guard<std::mutex> guard(pictures.lock);
        double worst = 99;
        uint32_t previous = 0;
        for (size_t i = 0; i < pictures.kept.size(); ++i) {
            const Pictures::Picture& p = pictures.kept[i];
            ASSERT_EQ(320, p.width);
            ASSERT_EQ(240, p.height);
            const Match m = againstPattern(p);
            if (i > 0) {
                EXPECT_GT(m.number, previous) << "picture " << i;
            }
            previous = m.number;
            worst = std::min(worst, m.psnr);
        }
        RecordProperty("psnr_worst_db", std::to_string(worst));
        EXPECT_GE(worst, 30.0);
    }
    const Video_Encoder_Param reference = call->Encoder();
    ASSERT_EQ(15, reference.FrameRate);
    ASSERT_EQ(256000, reference.Bitrate);
    const Rate full = measure(WBASELIB::GetTickCount(), 3000);
    RecordProperty("full_fps", std::to_string(full.fps));
    RecordProperty("full_bps", std::to_string(full.bps));

    // Within two states: a good one first, which the sender takes only as its reference when the
    // running capture's settings differ from those it started from; then one with overloaded
    // receivers (bovr 30, above the bad threshold of 25), which halves once whatever became of
    // the first: the sender takes states in order.
    ASSERT_TRUE(pushState(0));
    ASSERT_TRUE(pushState(30));
    ASSERT_TRUE(kvtest::waitFor([&] { return call->Encoder().FrameRate < 15; }, seconds(10)))
        << states() << " states taken";
    const Video_Encoder_Param low = call->Encoder();
    EXPECT_EQ(7, low.FrameRate);
    EXPECT_EQ(128000, low.Bitrate);
    EXPECT_EQ(40, low.Quality);
    // The encoder starts again with the new settings; the rate is taken once it has settled.
    const Rate half = measure(WBASELIB::GetTickCount() + 500, 3000);
    RecordProperty("half_fps", std::to_string(half.fps));
    RecordProperty("half_bps", std::to_string(half.bps));
    EXPECT_NEAR(0.5, half.fps / full.fps, 0.15) << half.fps << " of " << full.fps << " fps";
    EXPECT_NEAR(0.5, half.bps / full.bps, 0.2) << half.bps << " of " << full.bps << " bit/s";

    // Good states: five of them raise by a tenth, until the reference.
    for (int i = 0; i < 100 && !sameEncoder(call->Encoder(), reference); ++i) ASSERT_TRUE(pushState(0));
    ASSERT_TRUE(kvtest::waitFor([&] { return sameEncoder(call->Encoder(), reference); }))
        << call->Encoder().FrameRate << " fps, " << call->Encoder().Bitrate << " bit/s";
    const auto raises = [&] { return avnet.linesStarting("WAR:Video good,so increase video param").size(); };
    const size_t raised = raises();
    EXPECT_GE(raised, 7u);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pushState(0));
    EXPECT_TRUE(kvtest::neverWithin(
        [&] { return raises() != raised || !sameEncoder(call->Encoder(), reference); }, milliseconds(500)));
    const Rate back = measure(WBASELIB::GetTickCount() + 500, 3000);
    RecordProperty("restored_fps", std::to_string(back.fps));
    RecordProperty("restored_bps", std::to_string(back.bps));
    EXPECT_NEAR(1.0, back.fps / full.fps, 0.2) << back.fps << " of " << full.fps << " fps";
    EXPECT_NEAR(1.0, back.bps / full.bps, 0.25) << back.bps << " of " << full.bps << " bit/s";
}

// Runs a program (argument vector, no shell) with its output in `out`; its exit code.
int run(const std::vector<std::string>& argv, const std::string& out) {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !p.waitExit(seconds(60))) return -1;
    return WIFEXITED(p.status()) ? WEXITSTATUS(p.status()) : -1;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 1280 x 720 camera, and B shows the stream in a window of 400 x 300: the window's size goes
// from B's receiver through the server to A's sender, which encodes 640 x 360 from then on.
TEST_F(VideoCallPeer, TheReceiversWindowSizeMakesTheSenderEncodeTheSizeShown) {
    const std::string ffprobe = kvtest::findProgram("ffprobe");
    if (ffprobe.empty()) GTEST_SKIP() << "ffprobe is missing";
    useCamera(1280, 720);
    ASSERT_EQ("", call->Start(channel(1280, 720, 1000000), &window, true, &Pictures::Callback, &pictures));

    // From the first 640 x 360 key frame on, 15 frames.
    size_t from = 0;
    const auto smallFrames = [&] {
        const std::vector<Frame> f = call->received.copy();
        for (from = 0; from < f.size() && !(f[from].key() && f[from].width() == 640); ++from) {
        }
        return from < f.size() && f.size() - from >= 15;
    };
    ASSERT_TRUE(kvtest::waitFor(smallFrames, seconds(20), milliseconds(20)))
        << call->received.count() << " frames";
    const std::vector<Frame> frames = call->received.copy();
    // Before B's first report the camera's size went out.
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(1280, frames.front().width());
    EXPECT_EQ(720, frames.front().height());
    // Window size message: 13, u16 length 7, u16 400, u16 300.
    bool relayed = false;
    for (const std::string& q : call->server().events("qos"))
        if (kvtest::jsonField(q, "role") == "receiver" && kvtest::jsonField(q, "hex") == "13070090012c01")
            relayed = relayed || kvtest::jsonNumber(q, "relayed", 0) == 1;
    EXPECT_TRUE(relayed) << "B's window size did not go to A";

    kvtest::TempDir dir;
    const std::string h264 = dir.file("small.h264"), probe = dir.file("probe.txt");
    {
        std::ofstream out(h264, std::ios::binary);
        for (size_t i = from; i < frames.size(); ++i) {
            EXPECT_EQ(640, frames[i].width()) << "frame " << i;
            EXPECT_EQ(360, frames[i].height()) << "frame " << i;
            out.write(reinterpret_cast<const char*>(frames[i].bytes.data() + Frame::kHeaderBytes),
                      std::streamsize(frames[i].bytes.size() - Frame::kHeaderBytes));
        }
    }
    ASSERT_EQ(0, run({ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", h264},
                     probe))
        << readText(probe);
    EXPECT_EQ("h264,640,360," + std::to_string(frames.size() - from),
              readText(probe).substr(0, readText(probe).find('\n')));

    // B's render decodes the smaller pictures too.
    EXPECT_TRUE(kvtest::waitFor([&] {
        std::lock_guard<std::mutex> guard(pictures.lock);
        return pictures.lastWidth == 640 && pictures.lastHeight == 360;
    }));
}

}  // namespace
