/*
 * Implements reading, filling, copying and masked drawing on framebuffers held in memory. The
 * drawing operations get their start address and stride from getPixelsRW and then step through
 * rows in bytes, so a subclass can change the layout by overriding that method. The managed buffer
 * adds ownership: each change of size or format goes through checkDataSize, which allocates when
 * the present memory is too small.
 */
#include "appshare/rfb/pixels/PixelBuffer.h"

#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/pixels/ColourMap.h"

#include <cstring>

namespace rfb {

namespace {

LogWriter vlog("PixelBuffer");

// Stores `pixel` in the first `bytes` bytes at `p` as the buffer holds it (native words).
inline void storePixel(rdr::U8* p, Pixel pixel, int bytes) {
    // Narrower pixels keep the low bits of the value; a size other than 1, 2 or 4 bytes writes
    // nothing.
    switch (bytes) {
        case 4: {
            const rdr::U32 v = pixel;
            std::memcpy(p, &v, 4);
            break;
        }
        case 2: {
            const rdr::U16 v = rdr::U16(pixel);
            std::memcpy(p, &v, 2);
            break;
        }
        case 1:
            *p = rdr::U8(pixel);
            break;
        default:
            break;
    }
}

// Calls `write(clipped x, clipped y, offset of the pixel in r)` for every pixel of `r` that
// lies in `bounds` and whose mask bit is set.
template <class Write>
void forMaskedPixels(const Rect& r, const Rect& bounds, const void* mask_, Write write) {
    // Just the loop bounds are clipped; mask positions and offsets still count from the unclipped
    // `r`. If `r` starts at x = -3, the first visible pixel is x = 0 with mx = 3, so it uses mask
    // bit 0x10 and source offset 3 in that row.
    const Rect cr = r.intersect(bounds);
    if (cr.is_empty()) return;
    const rdr::U8* mask = static_cast<const rdr::U8*>(mask_);
    const int maskBytesPerRow = (r.width() + 7) / 8;
    for (int y = cr.tl.y; y < cr.br.y; y++) {
        const int my = y - r.tl.y;
        for (int x = cr.tl.x; x < cr.br.x; x++) {
            const int mx = x - r.tl.x;
            if (mask[my * maskBytesPerRow + mx / 8] & (0x80 >> (mx % 8))) write(x, y, my * r.width() + mx);
        }
    }
}

}  // namespace

// ---- PixelBuffer

PixelBuffer::PixelBuffer() : width_(0), height_(0), colourmap(nullptr) {}

PixelBuffer::PixelBuffer(const PixelFormat& pf, int w, int h, ColourMap* cm)
    : format(pf), width_(w), height_(h), colourmap(cm) {}

void PixelBuffer::getImage(void* imageBuf, const Rect& r, int outStride) {
    int inStride;
    // The stride comes from the buffer and can be wider than `r`, so input and output advance by
    // different amounts.
    const rdr::U8* in = getPixelsR(r, &inStride);
    const int bytes = format.bpp / 8;
    if (!outStride) outStride = r.width();
    const size_t rowBytes = size_t(r.width()) * size_t(bytes);
    rdr::U8* out = static_cast<rdr::U8*>(imageBuf);
    for (int y = 0; y < r.height(); y++) {
        std::memcpy(out, in, rowBytes);
        in += size_t(inStride) * size_t(bytes);
        out += size_t(outStride) * size_t(bytes);
    }
}

void PixelBuffer::setPF(const PixelFormat& pf) {
    // The base class has no memory to adjust; a buffer that owns its pixels overrides this to make
    // room for the new format.
    format = pf;
}

void PixelBuffer::grabRegion(const Region&) {}

// ---- FullFramePixelBuffer

FullFramePixelBuffer::FullFramePixelBuffer() : data(nullptr) {}

FullFramePixelBuffer::FullFramePixelBuffer(const PixelFormat& pf, int w, int h, rdr::U8* data_, ColourMap* cm)
    : PixelBuffer(pf, w, h, cm), data(data_) {}

rdr::U8* FullFramePixelBuffer::getPixelsRW(const Rect& r, int* stride) {
    *stride = getStride();
    // Just the top left corner matters here. With a stride of 100 and 4 bytes per pixel, corner
    // (5, 2) starts at byte (2 * 100 + 5) * 4 = 820.
    return data + (size_t(r.tl.y) * size_t(*stride) + size_t(r.tl.x)) * size_t(bytesPerPixel());
}

void FullFramePixelBuffer::fillRect(const Rect& r, Pixel pix) {
    int stride;
    rdr::U8* row = getPixelsRW(r, &stride);
    const int bytes = bytesPerPixel();
    const size_t strideBytes = size_t(stride) * size_t(bytes);
    for (int y = 0; y < r.height(); y++, row += strideBytes) {
        if (bytes == 1) {
            // One-byte pixels can be set a row at a time, since each byte is a whole pixel.
            std::memset(row, int(pix & 0xff), size_t(r.width()));
        } else if (bytes == 2) {
            rdr::U16* p = reinterpret_cast<rdr::U16*>(row);
            for (int x = 0; x < r.width(); x++) p[x] = rdr::U16(pix);
        } else if (bytes == 4) {
            rdr::U32* p = reinterpret_cast<rdr::U32*>(row);
            for (int x = 0; x < r.width(); x++) p[x] = pix;
        }
    }
}

void FullFramePixelBuffer::imageRect(const Rect& r, const void* pixels, int srcStride) {
    int destStride;
    rdr::U8* dest = getPixelsRW(r, &destStride);
    const int bytes = bytesPerPixel();
    // A stride of 0 means tightly packed source rows.
    if (!srcStride) srcStride = r.width();
    const rdr::U8* src = static_cast<const rdr::U8*>(pixels);
    const size_t rowBytes = size_t(r.width()) * size_t(bytes);
    for (int y = 0; y < r.height(); y++) {
        std::memcpy(dest, src, rowBytes);
        dest += size_t(destStride) * size_t(bytes);
        src += size_t(srcStride) * size_t(bytes);
    }
}

void FullFramePixelBuffer::copyRect(const Rect& dest, const Point& delta) {
    if (dest.is_empty()) return;
    int stride;
    rdr::U8* destRow = getPixelsRW(dest, &stride);
    // The source lies one delta behind the destination: with a delta of (0, 5), a destination
    // starting at (10, 20) reads from (10, 15).
    const Rect src = dest.translate(delta.negate());
    rdr::U8* srcRow = getPixelsRW(src, &stride);
    const int bytes = bytesPerPixel();
    // The distance is signed so that the loop can also walk upwards through the rows.
    const ptrdiff_t strideBytes = ptrdiff_t(stride) * bytes;
    const size_t rowBytes = size_t(dest.width()) * size_t(bytes);
    ptrdiff_t step = strideBytes;
    if (delta.y > 0) {
        // Moving down: start at the bottom, so that no source row is overwritten before it is read.
        destRow += strideBytes * (dest.height() - 1);
        srcRow += strideBytes * (dest.height() - 1);
        step = -strideBytes;
    }
    for (int y = 0; y < dest.height(); y++) {
        // Source and destination can overlap within the same row when the move is purely
        // horizontal, which memcpy does not allow; memmove handles either direction.
        std::memmove(destRow, srcRow, rowBytes);
        destRow += step;
        srcRow += step;
    }
}

void FullFramePixelBuffer::maskRect(const Rect& r, const void* pixels, const void* mask_) {
    const int bytes = bytesPerPixel();
    // Refusing other pixel sizes up front keeps the per-pixel copy to whole pixels of a supported
    // size.
    if (bytes != 1 && bytes != 2 && bytes != 4) return;
    const rdr::U8* src = static_cast<const rdr::U8*>(pixels);
    int stride;
    // An empty rectangle at the origin yields the address of pixel (0, 0) and the stride. The
    // unclipped `r` is not passed, as its corner may lie outside the buffer.
    rdr::U8* base = getPixelsRW(Rect(0, 0, 0, 0), &stride);
    forMaskedPixels(r, getRect(), mask_, [&](int x, int y, int offset) {
        std::memcpy(base + (size_t(y) * size_t(stride) + size_t(x)) * size_t(bytes),
                    src + size_t(offset) * size_t(bytes), size_t(bytes));
    });
}

void FullFramePixelBuffer::maskRect(const Rect& r, Pixel pixel, const void* mask_) {
    const int bytes = bytesPerPixel();
    if (bytes != 1 && bytes != 2 && bytes != 4) return;
    int stride;
    rdr::U8* base = getPixelsRW(Rect(0, 0, 0, 0), &stride);
    // The source offset goes unused, because each selected pixel takes the same value.
    forMaskedPixels(r, getRect(), mask_, [&](int x, int y, int) {
        storePixel(base + (size_t(y) * size_t(stride) + size_t(x)) * size_t(bytes), pixel, bytes);
    });
}

// ---- ManagedPixelBuffer

ManagedPixelBuffer::ManagedPixelBuffer() = default;

ManagedPixelBuffer::ManagedPixelBuffer(const PixelFormat& pf, int w, int h)
    : FullFramePixelBuffer(pf, w, h, nullptr, nullptr) {
    // The base class was given no memory, so this call makes the first allocation; `datasize` is
    // already 0 by then.
    checkDataSize();
}

ManagedPixelBuffer::~ManagedPixelBuffer() {
    delete[] data;
    if (own_colourmap) delete colourmap;
}

void ManagedPixelBuffer::setPF(const PixelFormat& pf) {
    // The format has to be stored first, because checkDataSize works out the need from the current
    // members.
    format = pf;
    checkDataSize();
}

void ManagedPixelBuffer::setSize(int w, int h) {
    // Rows are addressed through the width, so after a change of width the old pixels no longer
    // line up, even if the memory is kept.
    width_ = w;
    height_ = h;
    checkDataSize();
}

void ManagedPixelBuffer::setColourMap(ColourMap* cm, bool own_cm) {
    // Ownership is recorded per map: the old flag decides about the old map before the new flag
    // replaces it.
    if (own_colourmap) delete colourmap;
    colourmap = cm;
    own_colourmap = own_cm;
}

void ManagedPixelBuffer::checkDataSize() {
    // Negative dimensions count as 0, which keeps the conversion to size_t from producing a huge
    // number. A frame of 1920 x 1080 at 32 bits needs 1920 * 1080 * 4 = 8294400 bytes.
    const size_t needed = size_t(width_ > 0 ? width_ : 0) * size_t(height_ > 0 ? height_ : 0) *
                          size_t(format.bpp > 0 ? format.bpp / 8 : 0);
    if (needed <= datasize) return;
    vlog.debug("reallocating managed buffer (%dx%d)", width_, height_);
    delete[] data;
    // Pointer and size are cleared before allocating: if `new` throws, the destructor must not
    // free the old array a second time.
    data = nullptr;
    datasize = 0;
    data = new rdr::U8[needed];
    datasize = needed;
}

}  // namespace rfb
