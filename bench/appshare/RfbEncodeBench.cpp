// The Raw, RRE, Hextile, ZRLE and Tight encoders of the host writer on 1920 x 1080 32-bpp
// frames, cut into 128 x 128 rectangles as an update of the whole screen is, against
// libvncserver's rfbSendRectEncodingRaw, RRE, Hextile, ZRLE and Tight on the same framebuffer
// in the same iteration. Two frames: a screenshot (of a private Xvfb display with a drawn
// desktop; the synthetic desktop frame when no Xvfb can be started) and a photograph (the
// tests' synthetic one). libvncserver writes to /dev/null; ours into the session-backed output
// stream, whose flush is dropped; libvncserver's Tight runs at our JPEG quality level (6).
// Reported: MB/s of input pixels for each and their ratio (goal: >= 0.9 for Raw, >= 0.8 for
// the others), and the bytes of one update from each (ours with the rectangle lengths of this
// system's variant; goal for ZRLE and Tight: at most 1.1 times libvncserver's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "DesktopFrame.h"
#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/LibVncServerRecord.h"
#include "appshare/support/TestFrames.h"
#include "appshare/vncmp/VNCHostOutStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCell = 128;

// The screenshot or the photograph, once per run.
struct Frame {
    explicit Frame(bool photo) : pb(kvtest::rgb888(), kvbench::kFrameWidth, kvbench::kFrameHeight) {
        std::string why;
        const kvtest::RgbPicture shot =
            photo ? kvtest::photoPicture(kvbench::kFrameWidth, kvbench::kFrameHeight)
                  : kvtest::xvfbScreenshot(kvbench::kFrameWidth, kvbench::kFrameHeight, &why);
        if (shot.width) {
            kvtest::fillBuffer(shot, kvtest::rgb888(), &pb);
            fromXvfb = !photo;
        } else {
            kvbench::paintDesktop(pb);
        }
        for (int y = 0; y < pb.height(); y += kCell)
            for (int x = 0; x < pb.width(); x += kCell)
                cells.push_back(
                    rfb::Rect(x, y, std::min(x + kCell, pb.width()), std::min(y + kCell, pb.height())));
    }
    rfb::ManagedPixelBuffer pb;
    std::vector<rfb::Rect> cells;
    bool fromXvfb = false;
};

const Frame& frame(bool photo) {
    static const Frame screen(false), picture(true);
    return photo ? picture : screen;
}

void BM_EncodeScreenshot(benchmark::State& state) {
    const unsigned encoding = unsigned(state.range(0));
    const bool photo = state.range(1) != 0;
    const Frame& f = frame(photo);
    rfb::ManagedPixelBuffer& pb = const_cast<rfb::ManagedPixelBuffer&>(f.pb);

    rfb::ConnParams cp;
    cp.setPF(kvtest::rgb888());
    cp.width = pb.width();
    cp.height = pb.height();
    VNCHOST::CVNCHostOutStream os(nullptr, 1 << 20);
    VNCHOST::CVNCHostMsgWriter writer(&cp, &os);
    kvtest::LibVncServerRecord lib(pb);
    if (!lib.client) {
        state.SkipWithError("libvncserver client could not be made");
        return;
    }
    lib.setTightQuality(6);

    // One update first: the stream's buffer grows to a whole update once per connection and
    // keeps that size, so the loop measures the steady state.
    {
        rfb::Rect actual;
        writer.writeFramebufferUpdateStart();
        for (const rfb::Rect& r : f.cells) writer.writeRect(r, encoding, &pb, &actual);
        writer.writeFramebufferUpdateEnd();
    }
    const int64_t libBytes = lib.countBytes(encoding, f.cells);
    lib.writeToNull();
    double oursNs = 0, libNs = 0;
    int64_t oursBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        writer.writeFramebufferUpdateStart();
        rfb::Rect actual;
        for (const rfb::Rect& r : f.cells) writer.writeRect(r, encoding, &pb, &actual);
        oursBytes = os.length();
        writer.writeFramebufferUpdateEnd();
        const auto t1 = Clock::now();
        for (const rfb::Rect& r : f.cells) lib.send(encoding, r);
        rfbSendUpdateBuf(lib.client);
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        libNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double pixelBytes = double(pb.width()) * pb.height() * 4 * double(state.iterations());
    const double oursMBs = oursNs > 0 ? pixelBytes / oursNs * 1000 : 0;
    const double libMBs = libNs > 0 ? pixelBytes / libNs * 1000 : 0;
    state.counters["ours_MB_per_s"] = oursMBs;
    state.counters["libvncserver_MB_per_s"] = libMBs;
    state.counters["ratio"] = libMBs > 0 ? oursMBs / libMBs : 0;
    state.counters["ours_bytes"] = double(oursBytes);
    state.counters["libvncserver_bytes"] = double(libBytes);
    state.counters["bytes_ratio"] = libBytes > 0 ? double(oursBytes) / double(libBytes) : 0;
    state.counters["xvfb_screenshot"] = f.fromXvfb ? 1 : 0;
    state.SetLabel(std::string(rfb::encodingName(int(encoding))) + (photo ? " photograph" : " screenshot"));
}

}  // namespace

BENCHMARK(BM_EncodeScreenshot)
    ->ArgNames({"encoding", "photo"})
    ->Args({rfb::encodingRaw, 0})
    ->Args({rfb::encodingRRE, 0})
    ->Args({rfb::encodingHextile, 0})
    ->Args({rfb::encodingZRLE, 0})
    ->Args({rfb::encodingZRLE, 1})
    ->Args({rfb::encodingTight, 0})
    ->Args({rfb::encodingTight, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
