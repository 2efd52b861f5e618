// The viewer's decoding and drawing of recorded 1920 x 1080 streams, against standard decoders
// of the same bytes in the same iteration. The recording: a desktop (a private Xvfb display's
// screenshot, or the drawn desktop frame without Xvfb) with a photograph moving over it, one
// whole-screen update per frame, written by the sharer's writer.
//  - ZRLE: the viewer's connection (reader, ZRLE decoder, frame buffer, window, draw into a
//    synthetic drawing view, the next request) against libvncclient reading the same updates,
//    the rectangle lengths taken out by the tests' RFB shim, from a socket filled by a second
//    thread. Both start from the handshake, outside the clock, and must end on the same frame.
//  - Video: the same connection decoding the Video updates (H.264 to the display format)
//    against the ffmpeg program decoding the same H.264 frames to BGRA, on one thread as the
//    viewer's worker does, and (counter only) on ffmpeg's default threads. ffmpeg's start does
//    not count: its rate is its frames after the first over the time they added to a
//    one-frame run.
// Reported: updates/s or frames/s of each and their ratio (goal: >= 0.8 for both).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DesktopFrame.h"
#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/LibVncFormat.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/view/VNCViewConnection.h"
#include "av/video/WVideo.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr int kW = kvbench::kFrameWidth, kH = kvbench::kFrameHeight;
constexpr int kZrleUpdates = 30, kVideoFrames = 120;
constexpr int kTileW = 640, kTileH = 360;
// Large enough for one whole update: the writer patches lengths within one buffer.
constexpr int kStreamBuffer = 8 << 20;

// One recorded stream: the ServerInit and every update as one chunk.
struct Stream {
    Bytes serverInit;
    std::vector<Bytes> updates;
    Bytes lastFrame;  // the pixels of the last update's frame
    bool ok = false;
};

// The desktop with the photograph at the place of frame `i`.
class Screen {
public:
    Screen() : pb_(kvtest::rgb888(), kW, kH), desk_(kvtest::rgb888(), kW, kH) {
        std::string why;
        const kvtest::RgbPicture shot = kvtest::xvfbScreenshot(kW, kH, &why);
        if (shot.width)
            kvtest::fillBuffer(shot, kvtest::rgb888(), &desk_);
        else
            kvbench::paintDesktop(desk_);
        rfb::ManagedPixelBuffer tile(kvtest::rgb888(), kTileW, kTileH);
        kvtest::fillBuffer(kvtest::photoPicture(kTileW, kTileH), kvtest::rgb888(), &tile);
        int stride;
        const uint8_t* p = tile.getPixelsRW(tile.getRect(), &stride);
        photo_.assign(p, p + size_t(kTileW) * kTileH * 4);
    }
    rfb::ManagedPixelBuffer& frame(int i) {
        int stride;
        uint8_t* dst = pb_.getPixelsRW(pb_.getRect(), &stride);
        const uint8_t* src = desk_.getPixelsRW(desk_.getRect(), &stride);
        std::memcpy(dst, src, size_t(kW) * kH * 4);
        const int x = (i * 37) % (kW - kTileW), y = (i * 23) % (kH - kTileH);
        for (int row = 0; row < kTileH; row++)
            std::memcpy(dst + (size_t(y + row) * kW + x) * 4, photo_.data() + size_t(row) * kTileW * 4,
                        kTileW * 4);
        return pb_;
    }

private:
    rfb::ManagedPixelBuffer pb_, desk_;
    Bytes photo_;
};

Stream record(Screen& screen, int encoding, int frames) {
    Stream s;
    rfb::ConnParams cp;
    cp.width = kW;
    cp.height = kH;
    cp.setPF(kvtest::rgb888());
    cp.setName("bench");
    kvtest::CapturingHostOutStream os(kStreamBuffer);
    VNCHOST::CVNCHostMsgWriter writer(&cp, &os);
    try {
        writer.writeServerInit();
        s.serverInit = os.chunks.back();
        os.chunks.clear();
        for (int i = 0; i < frames; i++) {
            rfb::ManagedPixelBuffer& pb = screen.frame(i);
            rfb::Rect actual;
            writer.writeFramebufferUpdateStart();
            writer.writeRect(pb.getRect(), encoding, &pb, &actual);
            writer.writeFramebufferUpdateEnd();
            if (os.chunks.size() != 1) return s;
            s.updates.push_back(std::move(os.chunks.back()));
            os.chunks.clear();
            if (i == frames - 1) {
                int stride;
                const uint8_t* p = pb.getPixelsRW(pb.getRect(), &stride);
                s.lastFrame.assign(p, p + size_t(kW) * kH * 4);
            }
        }
    } catch (const rdr::Exception&) {
        return s;
    }
    s.ok = true;
    return s;
}

struct Recording {
    Recording() {
        Screen screen;
        zrle = record(screen, rfb::encodingZRLE, kZrleUpdates);
        if (WVideo_Initialize(nullptr, nullptr)) video = record(screen, rfb::encodingVideo, kVideoFrames);
        // The H.264 frames of the Video updates: one rectangle each, behind the update header
        // (4), the rectangle header (12), its length (4), the frame length (4) and the codec
        // byte.
        if (video.ok) {
            for (const Bytes& u : video.updates) {
                constexpr size_t kFrameAt = 4 + 12 + 4 + 4 + 1;
                if (u.size() < kFrameAt || u[2] != 0 || u[3] != 1) {
                    video.ok = false;
                    break;
                }
                const size_t n = size_t(u[20]) << 24 | size_t(u[21]) << 16 | size_t(u[22]) << 8 | u[23];
                if (n < 1 || kFrameAt - 1 + n > u.size()) {
                    video.ok = false;
                    break;
                }
                Bytes frame(u.begin() + kFrameAt, u.begin() + kFrameAt - 1 + n);
                h264.insert(h264.end(), frame.begin(), frame.end());
                if (firstFrame.empty()) firstFrame = frame;
            }
            kvtest::writeFile(dir.file("all.h264"), h264);
            kvtest::writeFile(dir.file("first.h264"), firstFrame);
        }
    }
    Stream zrle, video;
    Bytes h264, firstFrame;
    kvtest::TempDir dir;
};

Recording& recording() {
    static Recording r;
    return r;
}

// The viewer's connection over a processor and a synthetic drawing view of the screen's size,
// past the handshake and ServerInit.
class Viewer {
public:
    explicit Viewer(const Stream& s) : rig_(CVncMPMsgProcessor::kHostReassemblyCapacity) {
        if (!rig_.ok) return;
        rig_.sm.setSessionInfo(SESSIONINFO{});
        conn_.reset(new CVNCViewConnection(&lock_, [] { return 1000u; }));
        VNCViewConfig config{};
        config.parentView = &parent_;
        conn_->SetConfig(config);
        if (!conn_->init(&rig_.processor)) return;
        const std::string v38 = "RFB 003.008\n";
        ok_ = feed(Bytes(v38.begin(), v38.end())) && feed({1, 1}) && feed({0, 0, 0, 0}) &&
              feed(s.serverInit) && conn_->state() == rfb::CConnection::RFBSTATE_NORMAL;
        rig_.sm.clear();
    }
    bool ok() const { return ok_; }
    bool feed(Bytes b) {
        try {
            conn_->OnData(b.data(), uint32_t(b.size()));
        } catch (const rdr::Exception&) {
            return false;
        }
        return true;
    }
    // The chunks in order, with the requests they answer dropped after each; false on a
    // failure.
    bool play(std::vector<Bytes>& chunks) {
        for (Bytes& c : chunks) {
            try {
                conn_->OnData(c.data(), uint32_t(c.size()));
            } catch (const rdr::Exception&) {
                return false;
            }
            rig_.sm.clear();
        }
        return true;
    }
    int draws() const {
        auto* view = platform::SyntheticScreenViewSurface::lastCreated();
        return view ? view->draws() : 0;
    }
    Bytes lastFrame() const {
        auto* view = platform::SyntheticScreenViewSurface::lastCreated();
        return view ? view->lastFrame() : Bytes();
    }

private:
    kvtest::VncMpRig rig_;
    std::mutex lock_;
    platform::SyntheticScreenParent parent_{kW, kH};
    std::unique_ptr<CVNCViewConnection> conn_;
    bool ok_ = false;
};

// libvncclient on one end of a socketpair, past the handshake, in the screen's format.
class StandardClient {
public:
    explicit StandardClient(const Stream& s) {
        rfbEnableClientLogging = FALSE;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) return;
        timeval tv{5, 0};
        ::setsockopt(fds_[1], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        Bytes hello{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1, 1, 0, 0, 0, 0};
        hello.insert(hello.end(), s.serverInit.begin(), s.serverInit.end());
        if (!writeAll(hello)) return;
        client_ = rfbGetClient(8, 3, 4);
        client_->sock = fds_[1];
        if (!InitialiseRFBConnection(client_)) return;
        client_->format = kvtest::toLibVncFormat(kvtest::rgb888());
        client_->width = kW;
        client_->height = kH;
        if (!client_->MallocFrameBuffer(client_)) return;
        drain();
        ok_ = true;
    }
    ~StandardClient() {
        if (client_) {
            client_->sock = RFB_INVALID_SOCKET;  // closed below
            kvtest::releaseClient(client_);
        }
        if (fds_[0] >= 0) ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    StandardClient(const StandardClient&) = delete;
    StandardClient& operator=(const StandardClient&) = delete;

    bool ok() const { return ok_; }
    // Reads `updates` updates of `standard`, written by a second thread; the updates read.
    int play(const Bytes& standard, int updates) {
        static int finished;
        finished = 0;
        client_->FinishedFrameBufferUpdate = [](rfbClient*) { finished++; };
        std::thread feeder([&] { writeAll(standard); });
        for (int i = 0; i < updates + 4 && finished < updates; i++)
            if (!HandleRFBServerMessage(client_)) break;
        feeder.join();
        drain();
        return finished;
    }
    Bytes frame() const { return Bytes(client_->frameBuffer, client_->frameBuffer + size_t(kW) * kH * 4); }

private:
    bool writeAll(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fds_[0], b.data() + done, b.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // What the client wrote (its handshake answers and requests), left unread otherwise.
    void drain() {
        uint8_t buf[4096];
        for (int i = 0; i < 1000; i++) {
            pollfd p{fds_[0], POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || ::read(fds_[0], buf, sizeof buf) <= 0) break;
        }
    }

    int fds_[2] = {-1, -1};
    rfbClient* client_ = nullptr;
    bool ok_ = false;
};

// The colour bytes of two 32-bit frames agree (libvncclient leaves the pad byte of a ZRLE
// pixel as it finds it).
bool sameColours(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.size() % 4) return false;
    for (size_t i = 0; i < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 3) != 0) return false;
    return true;
}

void BM_ViewZrleDecode(benchmark::State& state) {
    Recording& rec = recording();
    if (!rec.zrle.ok) {
        state.SkipWithError("the ZRLE stream could not be recorded");
        return;
    }
    // The standard form of the updates, once.
    Bytes standard;
    {
        rfbshim::WireFormat wire{};
        rdr::MemOutStream pf;
        kvtest::rgb888().write(&pf);
        std::memcpy(wire.data(), pf.data(), 16);
        rfbshim::OursToStandard shim(wire);
        for (const Bytes& u : rec.zrle.updates) {
            const Bytes b = shim.convert(u);
            standard.insert(standard.end(), b.begin(), b.end());
        }
    }
    double oursS = 0, libvncS = 0;
    size_t bytes = 0;
    for (const Bytes& u : rec.zrle.updates) bytes += u.size();
    for (auto _ : state) {
        Viewer viewer(rec.zrle);
        StandardClient client(rec.zrle);
        if (!viewer.ok() || !client.ok()) {
            state.SkipWithError("a handshake failed");
            return;
        }
        std::vector<Bytes> chunks = rec.zrle.updates;
        const auto t0 = Clock::now();
        const bool played = viewer.play(chunks);
        const auto t1 = Clock::now();
        const int read = client.play(standard, kZrleUpdates);
        const auto t2 = Clock::now();
        if (!played || viewer.draws() != kZrleUpdates || read != kZrleUpdates) {
            state.SkipWithError("not every update was decoded");
            return;
        }
        if (!sameColours(viewer.lastFrame(), rec.zrle.lastFrame) ||
            !sameColours(client.frame(), rec.zrle.lastFrame)) {
            state.SkipWithError("a last frame differs from the recorded one");
            return;
        }
        oursS += std::chrono::duration<double>(t1 - t0).count();
        libvncS += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = double(kZrleUpdates) * double(state.iterations());
    const double ours = oursS > 0 ? n / oursS : 0, libvnc = libvncS > 0 ? n / libvncS : 0;
    state.counters["ours_updates_per_s"] = ours;
    state.counters["libvncclient_updates_per_s"] = libvnc;
    state.counters["ratio"] = libvnc > 0 ? ours / libvnc : 0;
    state.counters["kbytes_per_update"] = double(bytes) / kZrleUpdates / 1000;
}

void BM_ViewVideoDecode(benchmark::State& state) {
    Recording& rec = recording();
    if (!rec.video.ok) {
        state.SkipWithError("no H.264 encoder, or the Video stream could not be recorded");
        return;
    }
    const auto ffmpegArgs = [&](const std::string& file, const char* threads) {
        return std::vector<std::string>{
            "/usr/bin/ffmpeg", "-v",   "error", "-threads", threads, "-f", "h264", "-i", file,
            "-pix_fmt",        "bgra", "-f",    "null",     "-"};
    };
    const std::string all = rec.dir.file("all.h264"), first = rec.dir.file("first.h264");
    double oursS = 0, oneS = 0, oneStartS = 0, manyS = 0, manyStartS = 0;
    bool ffmpegOk = true;
    for (auto _ : state) {
        Viewer viewer(rec.video);
        if (!viewer.ok()) {
            state.SkipWithError("the handshake failed");
            return;
        }
        std::vector<Bytes> chunks = rec.video.updates;
        const auto t0 = Clock::now();
        const bool played = viewer.play(chunks);
        const auto t1 = Clock::now();
        if (!played || viewer.draws() != kVideoFrames) {
            state.SkipWithError("not every Video update was drawn");
            return;
        }
        const kvtest::ToolResult a = kvtest::runTool(ffmpegArgs(all, "1"), rec.dir);
        const auto t2 = Clock::now();
        const kvtest::ToolResult b = kvtest::runTool(ffmpegArgs(first, "1"), rec.dir);
        const auto t3 = Clock::now();
        const kvtest::ToolResult c = kvtest::runTool(ffmpegArgs(all, "0"), rec.dir);
        const auto t4 = Clock::now();
        const kvtest::ToolResult d = kvtest::runTool(ffmpegArgs(first, "0"), rec.dir);
        const auto t5 = Clock::now();
        ffmpegOk = ffmpegOk && a.exited0 && b.exited0 && c.exited0 && d.exited0;
        oursS += std::chrono::duration<double>(t1 - t0).count();
        oneS += std::chrono::duration<double>(t2 - t1).count();
        oneStartS += std::chrono::duration<double>(t3 - t2).count();
        manyS += std::chrono::duration<double>(t4 - t3).count();
        manyStartS += std::chrono::duration<double>(t5 - t4).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (!ffmpegOk) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    const double it = double(state.iterations());
    const double after = double(kVideoFrames - 1) * it;
    const double ours = oursS > 0 ? double(kVideoFrames) * it / oursS : 0;
    const double one = oneS > oneStartS ? after / (oneS - oneStartS) : 0;
    const double many = manyS > manyStartS ? after / (manyS - manyStartS) : 0;
    state.counters["ours_frames_per_s"] = ours;
    state.counters["ffmpeg_one_thread_frames_per_s"] = one;
    state.counters["ratio"] = one > 0 ? ours / one : 0;
    state.counters["ffmpeg_default_threads_frames_per_s"] = many;
    state.counters["ratio_default_threads"] = many > 0 ? ours / many : 0;
    state.counters["kbytes_per_frame"] = double(rec.h264.size()) / kVideoFrames / 1000;
}

}  // namespace

BENCHMARK(BM_ViewZrleDecode)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewVideoDecode)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
