// Framebuffers of the screen-sharing code: a pixel buffer in some pixel format, one that holds
// its whole frame in memory with the drawing operations, and one that owns that memory.
// Strides are counted in pixels. Except for maskRect, the operations trust their rectangles to
// lie inside the buffer: callers clip or refuse what comes from a peer.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/ImageGetter.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/rfb/pixels/Rect.h"

#include <cstddef>

namespace rfb {

class ColourMap;
class Region;

class PixelBuffer : public ImageGetter {
public:
    // The default format, 0 x 0, no colour map.
    PixelBuffer();
    // `cm` is not owned.
    PixelBuffer(const PixelFormat& pf, int width, int height, ColourMap* cm = nullptr);
    ~PixelBuffer() override = default;

    // Rows of `r` copied from getPixelsR.
    void getImage(void* imageBuf, const Rect& r, int outStride = 0) override;
    virtual void setPF(const PixelFormat& pf);
    virtual const PixelFormat& getPF() const { return format; }
    virtual ColourMap* getColourMap() const { return colourmap; }
    // The first pixel of `r` and the buffer's stride, read-only.
    virtual const rdr::U8* getPixelsR(const Rect& r, int* stride) = 0;
    // A capturing buffer refreshes the region's pixels from its source; nothing here.
    virtual void grabRegion(const Region& region);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect getRect() const { return Rect(0, 0, width_, height_); }

protected:
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    PixelFormat format;
    int width_;
    int height_;
    ColourMap* colourmap;
};

// A pixel buffer whose whole frame lies in memory at `data` (not owned), rows `getStride()`
// pixels apart.
class FullFramePixelBuffer : public PixelBuffer {
public:
    FullFramePixelBuffer(const PixelFormat& pf, int width, int height, rdr::U8* data,
                         ColourMap* cm = nullptr);
    ~FullFramePixelBuffer() override = default;

    const rdr::U8* getPixelsR(const Rect& r, int* stride) override { return getPixelsRW(r, stride); }
    virtual int getStride() const { return width_; }
    virtual rdr::U8* getPixelsRW(const Rect& r, int* stride);

    // Every pixel of `r` becomes `pix`.
    virtual void fillRect(const Rect& r, Pixel pix);
    // Copies the rows of `r` from `pixels` (rows `srcStride` pixels apart, 0: the width of r).
    virtual void imageRect(const Rect& r, const void* pixels, int srcStride = 0);
    // Each pixel of `dest` takes the pixel `move_by_delta` before it (p - delta); overlapping
    // copies are safe.
    virtual void copyRect(const Rect& dest, const Point& move_by_delta);
    // Writes the pixels of `r` whose bit is set in `mask_` (rows of (width + 7) / 8 bytes of the
    // unclipped `r`, most significant bit first), from `pixels` (laid out like `r`) or the one
    // `pixel`. `r` is clipped to the buffer first.
    virtual void maskRect(const Rect& r, const void* pixels, const void* mask_);
    virtual void maskRect(const Rect& r, Pixel pixel, const void* mask_);

protected:
    FullFramePixelBuffer();
    int bytesPerPixel() const { return format.bpp / 8; }

    rdr::U8* data;
};

// A full-frame buffer that owns its memory. It grows when a new size or format needs more bytes
// and never shrinks; after growing its content is undefined.
class ManagedPixelBuffer : public FullFramePixelBuffer {
public:
    ManagedPixelBuffer();
    ManagedPixelBuffer(const PixelFormat& pf, int width, int height);
    ~ManagedPixelBuffer() override;

    void setPF(const PixelFormat& pf) override;
    virtual void setSize(int w, int h);
    // Frees the old map when it was owned.
    virtual void setColourMap(ColourMap* cm, bool own_cm);

    // Bytes allocated for the pixels.
    size_t dataLen() const { return datasize; }

protected:
    void checkDataSize();

    size_t datasize = 0;
    bool own_colourmap = false;
};

}  // namespace rfb
