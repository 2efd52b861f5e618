// Coded video frames from a peer into the FFMPEGDEC plug-in's decode entry, in an H.264 or a
// WMV9 context (the WMV9 marker and private data are parsed before libavcodec sees a byte).
// Input: one selector byte (bit 0: WMV9, else H.264; bit 1: 32-bit RGB output through the
// converter, else I420; bits 2-7: how much smaller than a picture the destination is), then
// records of [u16 little-endian length][that many frame bytes]. The destination is a heap
// block of exactly the capacity given, so any write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "av/video/FFMpegDecPlugin.h"

namespace {

constexpr int kW = 176, kH = 144;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plug-in prints each opening and closing; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    const bool rgb = selector & 2;
    tagBITMAPINFOHEADER out{};
    out.biSize = 40;
    out.biWidth = kW;
    out.biHeight = kH;
    out.biPlanes = rgb ? 1 : 3;
    out.biBitCount = rgb ? 32 : 12;
    out.biCompression = rgb ? 0 : MakeFourCC("I420");
    out.biSizeImage = uint32_t(kW * kH * out.biBitCount / 8);
    void* decoder = _DllDecOpen2_FFMPEGDEC(&out, selector & 1 ? 2 : 3);
    if (!decoder) return 0;
    const size_t shortBy = size_t(selector >> 2) * 613;
    const size_t capacity = shortBy < out.biSizeImage ? out.biSizeImage - shortBy : 0;
    std::unique_ptr<uint8_t[]> picture(new uint8_t[capacity ? capacity : 1]);
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t want = size_t(data[at] | data[at + 1] << 8);
        at += 2;
        const size_t n = want < size - at ? want : size - at;
        // The frame gets a block of its own size, so a read past it is caught too.
        std::unique_ptr<uint8_t[]> frame(new uint8_t[n ? n : 1]);
        for (size_t i = 0; i < n; ++i) frame[i] = data[at + i];
        Video_Code_Frame f{frame.get(), uint32_t(n), picture.get(), int32_t(capacity), 0};
        _DllDecode_FFMPEGDEC(decoder, &f);
        at += n;
    }
    _DllDecClose_FFMPEGDEC(decoder);
    return 0;
}
