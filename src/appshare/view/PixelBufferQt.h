// The viewer's frame buffer in the display's format, with the sharer's (incoming) format
// beside it: rectangles in the incoming format are translated into the frame as they are
// drawn, through a table built once per format change. For incoming true-colour formats of
// 8 bits or less it keeps a 256-entry palette, which is also its colour map.
//
// Threads: the viewer's worker thread only.
#pragma once

#include "appshare/rfb/pixels/ColourMap.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/TransFunctions.h"

namespace rfb {

class PixelBufferQt final : public FullFramePixelBuffer, public ColourMap {
public:
    static constexpr int kPaletteSize = 256;

    // An empty frame in `pf`, incoming format the same.
    explicit PixelBufferQt(const PixelFormat& pf);
    ~PixelBufferQt() override;

    ColourMap* getColourMap() const override { return const_cast<PixelBufferQt*>(this); }
    void fillRect(const Rect& r, Pixel pix) override;
    // `pixels` in the incoming format, rows `srcStride` pixels apart (0: the width of r).
    void imageRect(const Rect& r, const void* pixels, int srcStride = 0) override;
    void maskRect(const Rect& r, const void* pixels, const void* mask) override;
    void maskRect(const Rect& r, Pixel pixel, const void* mask) override;

    // The incoming format; nothing when unchanged.
    void setPFIn(const PixelFormat& pf);
    // Both formats; an out format of 8 bits or less is refused (logged). A changed out format
    // rebuilds the frame at the same size without its content.
    void setFormats(const PixelFormat& in, const PixelFormat& out);
    const PixelFormat& getPFIn() const { return inPF_; }
    // Rebuilds the frame, zero-filled, keeping what overlaps at the top left.
    void setSize(int width, int height);
    // Palette entry `index` (0 ... 255, 16-bit components); others are ignored.
    void setColour(int index, int r, int g, int b);
    void refreshPalette();
    void lookup(int index, int* r, int* g, int* b) override;

    // Bytes of the frame.
    size_t frameBytes() const { return size_t(width_) * size_t(height_) * size_t(format.bpp / 8); }
    const rdr::U8* frame() const { return data; }

private:
    void storeInPF(const PixelFormat& pf);
    void prepareTranslation();
    // One pixel of the incoming format in the frame's.
    Pixel translate(Pixel p) const;

    PixelFormat inPF_;
    bool needsTranslation_ = false;
    rdr::U8* table_ = nullptr;
    transFnType transFn_ = nullptr;
    Colour palette_[kPaletteSize];
};

}  // namespace rfb
