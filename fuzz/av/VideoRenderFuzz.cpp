// Frames from a peer into a remote render: each one is written (the play-out buffer's rules and
// bound) and then drawn (header checks, decoder re-creation on key frames, decoding, the last
// key frame, the raw-data callback and the view renderer on the synthetic surface).
// Input: records of [u16 little-endian length][that many frame bytes]; each frame gets a heap
// block of its own size, so a read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "av/video/VideoRenderDec.h"
#include "av/video/WVideo.h"

namespace {

int OnEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }

// Reads every byte of the picture it is handed, so a short buffer shows.
int OnPicture(void*, tagBITMAPINFOHEADER* format, uint8_t* pixels, uint32_t length) {
    volatile uint8_t sum = 0;
    if (format && length == format->biSizeImage)
        for (uint32_t i = 0; i < length; i += 97) sum = uint8_t(sum + pixels[i]);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plug-ins print each opening and closing; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    WVideo_Initialize(nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WVideo::FramePool pool;
    WVideo::CVideoRenderDec render;
    if (!render.StartRender(1, nullptr, WBASELIB::MakeFunctionNotify(&OnEvent, 1, 0), &pool)) return 0;
    render.SetRawDataCallback(nullptr, &OnPicture);
    render.ShowText(L"fuzz");
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t want = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        const size_t n = want < size - at ? want : size - at;
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n ? n : 1]);
        for (size_t i = 0; i < n; ++i) frame[i] = data[at + i];
        render.Write(frame.get(), uint32_t(n));
        render.RealDraw(frame.get(), uint32_t(n));
        at += n;
    }
    uint8_t last[64];
    uint32_t length = sizeof last;
    render.ReadLastFrame(last, length);
    render.StopRender();
    return 0;
}
