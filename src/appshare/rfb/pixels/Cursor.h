// The cursor image: a pixel buffer with a mask (one bit per pixel, rows of (width + 7) / 8
// bytes, most significant bit first, set = opaque) and a hotspot.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/PixelBuffer.h"

#include <cstddef>

namespace rfb {

class Cursor : public ManagedPixelBuffer {
public:
    Cursor() = default;
    ~Cursor() override;

    // Resizes the pixels; the mask is reallocated (content undefined) only when it must grow.
    void setSize(int w, int h) override;
    int maskLen() const { return (width() + 7) / 8 * height(); }

    // Draws a one-pixel border of colour `c` around the opaque pixels (no diagonal growth).
    void drawOutline(const Pixel& c);
    // For a cursor of at most two colours: a new bitmap in the mask's layout (delete[]) whose
    // set bits mark the pixels of the second colour met row by row, with the first colour in
    // `*pix0` and the second in `*pix1`; none for three colours or more.
    rdr::U8* getBitmap(Pixel* pix0, Pixel* pix1) const;
    // Shrinks the cursor to its opaque pixels and the hotspot pixel; a hotspot beyond the
    // cursor's edge leaves it unchanged (logged).
    void crop();

    rdr::U8* mask = nullptr;
    Point hotspot;

private:
    bool maskBit(int x, int y) const;
    Pixel pixelAt(int x, int y) const;

    size_t maskAllocated = 0;
};

}  // namespace rfb
