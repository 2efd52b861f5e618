// A stream of the x264 program, cut into 7-byte-header frames, through a remote render on an
// injected play clock: pictures reach the raw-data callback in order, not before the clock
// reaches their stamps, each equal to ffmpeg's decode of the same frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "av/video/WVideo.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using rendertest::advanceMs;
using rendertest::renderThreadId;
using rendertest::Recorder;

int run(const std::vector<std::string>& argv, const std::string& out) {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !p.waitExit(std::chrono::seconds(120))) return -1;
    const int st = p.status();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The play clock of the test: it plays `base` + the ticks since it was started, and is always
// fresh, as the audio play-out of a user keeps it.
class InjectedPlayClock final : public IPlaySyncTime {
public:
    explicit InjectedPlayClock(uint32_t base) : base_(base), start_(WBASELIB::GetTickCount()) {}
    void SetTimeStamp(uint32_t) override {}
    uint32_t GetTimeStamp() override { return base_ + (WBASELIB::GetTickCount() - start_); }
    void SetSpeed(double) override {}
    double GetSpeed() override { return 1.0; }
    uint32_t GetStartTick() override { return WBASELIB::GetTickCount(); }
    void Reset() override {}
    static uint32_t now(void* self) { return static_cast<InjectedPlayClock*>(self)->GetTimeStamp(); }

private:
    uint32_t base_, start_;
};

bool isKeyUnit(const std::vector<uint8_t>& unit) {
    for (const auto& nal : videotest::nalUnits(unit.data(), unit.size()))
        if (nal.type == 5) return true;
    return false;
}

std::vector<uint8_t> headed(const std::vector<uint8_t>& unit, uint32_t stamp, int w, int h) {
    std::vector<uint8_t> f = {uint8_t(3 | (isKeyUnit(unit) ? 0x10 : 0)), uint8_t(w / 8), uint8_t(h / 8),
                              uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)};
    f.insert(f.end(), unit.begin(), unit.end());
    return f;
}

TEST(RenderPeer, X264StreamPlaysInOrderOnTheClockAndDecodesLikeFfmpeg) {
    const std::string ffmpeg = kvtest::findProgram("ffmpeg"), x264 = kvtest::findProgram("x264");
    if (ffmpeg.empty() || x264.empty()) GTEST_SKIP() << "ffmpeg or the x264 program is missing";
    constexpr int w = 320, h = 240, n = 20, interval = 66;
    kvtest::TempDir dir;
    const std::string clip = dir.file("clip.yuv"), stream = dir.file("x264.264"), ref = dir.file("ref.yuv");
    ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "testsrc2=size=320x240:rate=15", "-frames:v", std::to_string(n), "-f", "rawvideo", "-pix_fmt",
                      "yuv420p", clip},
                     dir.file("clip.log")));
    ASSERT_EQ(0, run({x264, "--quiet", "--tune", "zerolatency", "--keyint", "10", "--fps", "15", "--input-res",
                      "320x240", "-o", stream, clip},
                     dir.file("x264.log")))
        << dir.file("x264.log");
    ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", stream, "-f", "rawvideo",
                      "-pix_fmt", "yuv420p", ref},
                     dir.file("ffmpeg.log")));
    const std::vector<uint8_t> reference = readAll(ref);
    const size_t pictureBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(n * pictureBytes, reference.size());
    const auto units = videotest::accessUnits(readAll(stream));
    ASSERT_EQ(size_t(n), units.size());
    ASSERT_TRUE(isKeyUnit(units[0]));
    ASSERT_FALSE(isKeyUnit(units[1]));

    kvtest::RecordingLog log;
    Recorder recorder;
    constexpr uint32_t base = 100000;
    InjectedPlayClock play(base);
    recorder.clockNow = &InjectedPlayClock::now;
    recorder.clockUser = &play;
    HRENDERMANAGER manager = WVideo_Render_CreateManager();
    const uint32_t id = WVideo_Render_AddRender(manager, nullptr, recorder.notify());
    WVideo_Render_SetRawDataCallback(manager, id, &recorder, &Recorder::onPicture);
    WVideo_Render_SetSyncTime(manager, id, &play);

    // The render's thread sleeps on the synthetic clock, so it runs only when the test moves it.
    // A delta frame first: dropped, since no decoder exists.
    const auto lead = headed(units[1], base, w, h);
    WVideo_Render_Write(manager, id, lead.data(), uint32_t(lead.size()));
    // Each look moves the clock on by 1 ms, for a thread that began its sleep after the last move;
    // but only while the render thread sleeps. One kept from running on a loaded machine, or busy
    // decoding, would otherwise find its frame late by however long the machine held it.
    const int tid = renderThreadId();
    ASSERT_GT(tid, 0);
    const auto until = [&](const std::function<bool()>& done) {
        return kvtest::waitFor(
            [&] {
                if (done()) return true;
                if (kvtest::isBlocked(tid)) advanceMs(1);
                return false;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(5));
    };
    advanceMs(10);
    ASSERT_TRUE(until([&] { return log.has("ERR:CVideoRenderDec::RealDraw:wh[0,0 to 40,30] chage!\n"); }));
    EXPECT_EQ(0u, recorder.pictureCount());

    // Each frame is written ahead of its time; the clock then moves to its stamp.
    const auto stampOf = [&](int i) { return base + 10 + uint32_t((i + 1) * interval); };
    for (int i = 0; i < n; ++i) {
        const auto f = headed(units[size_t(i)], stampOf(i), w, h);
        WVideo_Render_Write(manager, id, f.data(), uint32_t(f.size()));
        const uint32_t now = play.GetTimeStamp();
        if (stampOf(i) > now) advanceMs(stampOf(i) - now);
        ASSERT_TRUE(until([&] { return recorder.pictureCount() == size_t(i + 1); })) << i;
    }
    WVideo_Render_SetSyncTime(manager, id, nullptr);
    WVideo_Render_DestroyManager(manager);

    EXPECT_TRUE(log.has("WAR:Remote Video Format Changed,Width Height CodecID pre[0,0,0] cur[40,30,3].\n"));
    ASSERT_GE(recorder.events.size(), 1u);
    EXPECT_EQ((std::pair<uint64_t, int64_t>{4097, int64_t(id)}), recorder.events[0]);
    ASSERT_EQ(size_t(n), recorder.pictures.size());
    for (int i = 0; i < n; ++i) {
        const uint32_t stamp = stampOf(i);
        EXPECT_GE(recorder.clockAtPicture[size_t(i)] + 15, stamp) << "frame " << i << " came early";
        EXPECT_LE(recorder.clockAtPicture[size_t(i)], stamp + 15) << "frame " << i << " came late";
        EXPECT_TRUE(std::equal(recorder.pictures[size_t(i)].begin(), recorder.pictures[size_t(i)].end(),
                               reference.begin() + long(size_t(i) * pictureBytes)))
            << "picture " << i << " differs from ffmpeg's";
    }
}

}  // namespace
