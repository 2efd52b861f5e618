// The overlay texts of a picture: texts by id, each drawn by a text filter of the image-filter
// library in id order. This build's image-filter library makes no text filters, so texts are
// kept and counted but nothing is drawn. Thread-safe (one lock of its own).
#pragma once

#include <cstdint>
#include <map>

#include "av/imagefilter/ImageFilter.h"
#include "interfaces/BitmapInfoHeader.h"
#include "keystone/baselib/WLock.h"

namespace WVideo {

class CVideoTextWriter {
public:
    CVideoTextWriter() = default;
    ~CVideoTextWriter();
    CVideoTextWriter(const CVideoTextWriter&) = delete;
    CVideoTextWriter& operator=(const CVideoTextWriter&) = delete;

    // Sets text `id` (a new id gets a filter for the stored format); a null text removes the
    // id. The four layout values pass to the filter unchanged.
    void SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText(const wchar_t* text);
    void ClearText();
    void SetVideoFormat(const tagBITMAPINFOHEADER& format);
    // Draws every text into `image` (of the stored format).
    void WriteText(uint8_t* image, int width);
    void WriteText2(uint8_t* image, int stride, int x, int y);
    int GetTextCount();

    // I420, YV12 and IYUV carry texts: true and `out` = `input`; anything else gives false and
    // `out` = the I420 format of the same size.
    static bool IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER& out);

private:
    WBASELIB::WLock lock_;
    std::map<int, HTEXTFILTER> texts_;
    tagBITMAPINFOHEADER format_{};
};

}  // namespace WVideo
