// Video updates of a changing 1920 x 1080 Xvfb screen through the sharer's whole update path
// (the desktop's Damage poll and XShm capture into the pixel buffer, the connection's
// whole-frame Video update, H.264 at the default quality 35, the update written to the
// session), one request after the other, against the ffmpeg program grabbing the same display
// at the same size with x11grab and encoding with libx264 at the same preset and quantiser, in
// the same iteration. A drawer thread keeps moving a photograph over the screen during both.
// Neither side's start counts: ours is connected and has sent its first key frame before the
// clock runs, and ffmpeg's rate is its frames after the first over the time they added to a
// one-frame run. Reported: updates/s of each and their ratio (goal: >= 0.8).
// Skipped without an Xvfb display or an H.264 encoder.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCHostConnection.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "av/video/WVideo.h"
#include "platform/screen/X11DesktopShare.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kW = 1920, kH = 1080;
// Updates per side and iteration.
constexpr int kUpdates = 60;
// The moving picture and the drawer's pace.
constexpr int kTileW = 640, kTileH = 360;
constexpr auto kDrawPeriod = std::chrono::milliseconds(20);

// Moves a photograph round the screen every kDrawPeriod over a display connection of its own
// until stopped.
class Drawer {
public:
    explicit Drawer(const std::string& display) {
        dpy_ = XOpenDisplay(display.c_str());
        if (!dpy_) return;
        const kvtest::RgbPicture photo = kvtest::photoPicture(kTileW, kTileH);
        pixels_.resize(size_t(kTileW) * kTileH * 4);
        for (size_t i = 0; i < size_t(kTileW) * kTileH; i++) {
            pixels_[i * 4] = photo.rgb[i * 3 + 2];
            pixels_[i * 4 + 1] = photo.rgb[i * 3 + 1];
            pixels_[i * 4 + 2] = photo.rgb[i * 3];
        }
        const int screen = DefaultScreen(dpy_);
        image_ = XCreateImage(dpy_, DefaultVisual(dpy_, screen), 24, ZPixmap, 0,
                              reinterpret_cast<char*>(pixels_.data()), kTileW, kTileH, 32, kTileW * 4);
        thread_ = std::thread([this] { run(); });
    }
    ~Drawer() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (image_) {
            image_->data = nullptr;  // the pixels are the vector's
            XDestroyImage(image_);
        }
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return image_ != nullptr; }

private:
    void run() {
        const Window root = DefaultRootWindow(dpy_);
        GC gc = XCreateGC(dpy_, root, 0, nullptr);
        std::unique_lock<std::mutex> g(lock_);
        for (int step = 0; !stop_; step++) {
            g.unlock();
            const int x = (step * 37) % (kW - kTileW), y = (step * 23) % (kH - kTileH);
            XSetForeground(dpy_, gc, 0x102030u * unsigned(step % 8));
            XFillRectangle(dpy_, root, gc, 0, 0, kW, kH);
            XPutImage(dpy_, root, gc, image_, 0, 0, x, y, kTileW, kTileH);
            XSync(dpy_, False);
            g.lock();
            wake_.wait_for(g, kDrawPeriod, [this] { return stop_; });
        }
        g.unlock();
        XFreeGC(dpy_, gc);
    }

    Display* dpy_ = nullptr;
    XImage* image_ = nullptr;
    std::vector<uint8_t> pixels_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

Bytes requestMsg(bool incremental) {
    // FramebufferUpdateRequest: 03 | incremental | x, y, w, h U16.
    return {3,           uint8_t(incremental), 0,          0, 0, 0, uint8_t(kW >> 8),
            uint8_t(kW), uint8_t(kH >> 8),     uint8_t(kH)};
}

void BM_DesktopVideoUpdates(benchmark::State& state) {
    if (!WVideo_Initialize(nullptr, nullptr)) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    kvtest::XvfbDisplay xvfb(kW, kH);
    if (!xvfb.ready()) {
        state.SkipWithError("no Xvfb display");
        return;
    }
    Drawer drawer(xvfb.name());
    if (!drawer.ok()) {
        state.SkipWithError("no drawing on the display");
        return;
    }
    kvtest::TempDir dir;

    kvtest::VncMpRig rig{CVncMPMsgProcessor::kHostReassemblyCapacity};
    rig.sm.setSessionInfo(SESSIONINFO{});
    platform::X11DesktopSource source(xvfb.name());
    rfb::mac::SCustomDesktop desktop(&source, nullptr, nullptr);
    desktop.setShareRect(rfb::Rect(0, 0, kW, kH));
    VNCHOST::CVNCHostSocket socket(&rig.processor, 4194304);
    rfb::VNCServerST server("VNC Server", &desktop);
    auto* conn = new VNCHOST::CVNCHostConnection(&server, &socket);
    if (!rig.ok || !conn->init()) {
        state.SkipWithError("no sharer's connection");
        return;
    }
    VNCHostConfig config;
    VNCHost_GetDefaultConfig(&config);  // Video, quality 35
    conn->SetConfig(config);
    Bytes chunk;
    auto feed = [&](const Bytes& b) {
        chunk = b;
        socket.hostInStream().SetData(chunk.data(), uint32_t(chunk.size()));
        conn->processMessages();
    };
    const std::string v38 = "RFB 003.008\n";
    feed(Bytes(v38.begin(), v38.end()));
    feed({1});
    feed({1});
    feed(requestMsg(false));
    rig.sm.clear();

    const auto ffmpegArgs = [&](int frames) {
        return std::vector<std::string>{"/usr/bin/ffmpeg",
                                        "-v",
                                        "error",
                                        "-f",
                                        "x11grab",
                                        "-draw_mouse",
                                        "0",
                                        "-framerate",
                                        "1000",
                                        "-video_size",
                                        std::to_string(kW) + "x" + std::to_string(kH),
                                        "-i",
                                        xvfb.name(),
                                        "-frames:v",
                                        std::to_string(frames),
                                        "-fps_mode",
                                        "passthrough",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "medium",
                                        "-tune",
                                        "zerolatency",
                                        "-qp",
                                        "33",
                                        "-f",
                                        "null",
                                        "-"};
    };
    double oursS = 0, ffmpegS = 0, ffmpegStartS = 0;
    size_t updates = 0, bytes = 0;
    bool ffmpegOk = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kUpdates; i++) {
            feed(requestMsg(true));
            const auto sent = rig.sm.taken();
            if (!sent.empty()) updates++;
            for (const auto& s : sent) bytes += s.size();
            rig.sm.clear();
        }
        const auto t1 = Clock::now();
        const kvtest::ToolResult r = kvtest::runTool(ffmpegArgs(kUpdates), dir);
        const auto t2 = Clock::now();
        // ffmpeg's start (program, display connection, encoder) as one frame alone costs it.
        const kvtest::ToolResult one = kvtest::runTool(ffmpegArgs(1), dir);
        const auto t3 = Clock::now();
        ffmpegOk = ffmpegOk && r.exited0 && one.exited0;
        oursS += std::chrono::duration<double>(t1 - t0).count();
        ffmpegS += std::chrono::duration<double>(t2 - t1).count();
        ffmpegStartS += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!ffmpegOk) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    // ffmpeg's frames after the first, over the time they added to the one-frame runs.
    const double after = double(kUpdates - 1) * double(state.iterations());
    const double oursRate = oursS > 0 ? double(updates) / oursS : 0,
                 ffmpegRate = ffmpegS > ffmpegStartS ? after / (ffmpegS - ffmpegStartS) : 0;
    state.counters["ours_updates_per_s"] = oursRate;
    state.counters["ffmpeg_x11grab_libx264_frames_per_s"] = ffmpegRate;
    state.counters["ratio"] = ffmpegRate > 0 ? oursRate / ffmpegRate : 0;
    state.counters["ours_kbytes_per_update"] = updates ? double(bytes) / double(updates) / 1000 : 0;
    state.counters["ffmpeg_start_ms"] = ffmpegStartS / double(state.iterations()) * 1000;
    state.counters["shm"] = source.usesShm() ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_DesktopVideoUpdates)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
