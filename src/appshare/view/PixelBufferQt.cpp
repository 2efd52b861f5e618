/*
 * Holds a frame in one pixel format and draws into it rectangles that arrive in another. When a
 * format changes, needsTranslation_ is set anew and prepareTranslation() picks a function and
 * builds its table; the drawing methods then either go straight to the base class or run the
 * pixels through that function first. Formats, flag, table and function must change together,
 * because drawing uses them without further checks.
 */
#include "appshare/view/PixelBufferQt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/LogWriter.h"

namespace rfb {

namespace {

LogWriter vlog("PixelBufferQt");

// Index of a pixel width in the function tables below: 8 gives 0, 16 gives 1, and every other
// width is treated as 32.
int widthIndex(int bpp) {
    return bpp == 8 ? 0 : bpp == 16 ? 1 : 2;
}

using SimpleTCtoTCFn = void (*)(rdr::U8**, const PixelFormat&, const PixelFormat&);
using SimpleCMtoTCFn = void (*)(rdr::U8**, const PixelFormat&, ColourMap*, const PixelFormat&);
constexpr SimpleTCtoTCFn kInitSimpleTCtoTC[3] = {initSimpleTCtoTC8, initSimpleTCtoTC16, initSimpleTCtoTC32};
constexpr SimpleTCtoTCFn kInitRGBTCtoTC[3] = {initRGBTCtoTC8, initRGBTCtoTC16, initRGBTCtoTC32};
constexpr SimpleCMtoTCFn kInitSimpleCMtoTC[3] = {initSimpleCMtoTC8, initSimpleCMtoTC16, initSimpleCMtoTC32};
// The first index is the incoming width, starting at 8 bits here but at 16 bits in kTransRGB; the
// second is the frame's width.
constexpr transFnType kTransSimple[2][3] = {{transSimple8to8, transSimple8to16, transSimple8to32},
                                            {transSimple16to8, transSimple16to16, transSimple16to32}};
constexpr transFnType kTransRGB[2][3] = {{transRGB16to8, transRGB16to16, transRGB16to32},
                                         {transRGB32to8, transRGB32to16, transRGB32to32}};

// At least one byte is allocated, so even a frame of 0 by 0 has a valid pointer.
rdr::U8* newFrame(size_t bytes) {
    rdr::U8* p = new rdr::U8[bytes ? bytes : 1];
    std::memset(p, 0, bytes ? bytes : 1);
    return p;
}

}  // namespace

PixelBufferQt::PixelBufferQt(const PixelFormat& pf)
    : FullFramePixelBuffer(pf, 0, 0, newFrame(0)), inPF_(pf) {}

PixelBufferQt::~PixelBufferQt() {
    delete[] data;
    delete[] table_;
}

void PixelBufferQt::setSize(int width, int height) {
    if (width == width_ && height == height_) {
        vlog.debug("size unchanged by setSize()");
        return;
    }
    const int bytes = bytesPerPixel();
    rdr::U8* fresh = newFrame(size_t(width) * size_t(height) * size_t(bytes));
    const int w = std::min(width, width_), h = std::min(height, height_);
    // Rows are copied singly because the two frames differ in row length: going from 100x50 to
    // 80x60 copies 50 rows of 80 pixels and leaves the last 10 rows zero.
    for (int y = 0; y < h; y++)
        std::memcpy(fresh + size_t(y) * size_t(width) * size_t(bytes),
                    data + size_t(y) * size_t(width_) * size_t(bytes), size_t(w) * size_t(bytes));
    delete[] data;
    data = fresh;
    width_ = width;
    height_ = height;
}

void PixelBufferQt::storeInPF(const PixelFormat& pf) {
    inPF_ = pf;
    // Colour-mapped formats are left out here; their entries come through setColour().
    if (pf.trueColour && pf.bpp <= 8) {
        // Each incoming value's colour, in 16-bit components.
        vlog.debug("creating %d-bit TrueColour palette", pf.depth);
        const int n = 1 << std::min(8, std::max(0, pf.depth));
        for (int v = 0; v < n; v++) {
            auto c = [v](int max, int shift) {
                // Scales a component to 16 bits, rounding to the nearest: with max 7, a component
                // of 3 gives (3 + 3 * 65535) / 7 = 28086. A max of 0 gives 0 instead of dividing
                // by zero.
                return max ? (max / 2 + ((v >> shift) & max) * 65535) / max : 0;
            };
            palette_[v] =
                Colour(c(pf.redMax, pf.redShift), c(pf.greenMax, pf.greenShift), c(pf.blueMax, pf.blueShift));
        }
    }
}

// The frame's own format is untouched here, so its content stays valid; only the translation is
// redone.
void PixelBufferQt::setPFIn(const PixelFormat& pf) {
    if (pf.equal(inPF_)) return;
    storeInPF(pf);
    needsTranslation_ = !pf.equal(format);
    prepareTranslation();
    vlog.debug("setPF,in format bpp = %d,depth = %d", pf.bpp, pf.depth);
}

void PixelBufferQt::setFormats(const PixelFormat& in, const PixelFormat& out) {
    const bool inChanged = !in.equal(inPF_), outChanged = !out.equal(format);
    if (!inChanged && !outChanged) {
        vlog.debug("pixel format unchanged by setPF()");
        return;
    }
    // Tested before anything is stored, so a refused call leaves both formats, the frame and the
    // table as they were.
    if (out.bpp <= 8) {
        vlog.error("Invalid out pixel format,bpp = %d.", out.bpp);
        return;
    }
    if (inChanged) storeInPF(in);
    if (outChanged) {
        format = out;
        // The old pixels are in the old format, perhaps of another byte width, so they are dropped
        // rather than converted.
        delete[] data;
        data = newFrame(size_t(width_) * size_t(height_) * size_t(bytesPerPixel()));
    }
    needsTranslation_ = !inPF_.equal(format);
    prepareTranslation();
    vlog.debug("setPF,in format bpp = %d,depth = %d,out format bpp = %d,depth = %d", inPF_.bpp, inPF_.depth,
               format.bpp, format.depth);
}

void PixelBufferQt::prepareTranslation() {
    // The pointer is cleared at once, so that the destructor does not free the old table again if
    // building the new one throws.
    delete[] table_;
    table_ = nullptr;
    transFn_ = nullptr;
    if (!needsTranslation_) return;
    const int out = widthIndex(format.bpp);
    if (!inPF_.trueColour) {
        if (inPF_.bpp != 8) throw rdr::Exception("PixelBufferQt: colour-mapped format not 8 bpp");
        // This object is passed as the colour map, so the table is built from the palette as it
        // stands now.
        kInitSimpleCMtoTC[out](&table_, inPF_, this, format);
        transFn_ = kTransSimple[0][out];
    } else if (inPF_.bpp > 16) {
        kInitRGBTCtoTC[out](&table_, inPF_, format);
        transFn_ = kTransRGB[1][out];
    } else {
        // Incoming 16 bits with a 32-bit frame takes kTransSimple[1][2], transSimple16to32; an
        // incoming 32-bit format went to kTransRGB[1] above.
        kInitSimpleTCtoTC[out](&table_, inPF_, format);
        transFn_ = kTransSimple[widthIndex(inPF_.bpp)][out];
    }
}

// Only stores the entry. A table already built keeps the old colour until refreshPalette() has it
// made again.
void PixelBufferQt::setColour(int index, int r, int g, int b) {
    if (index < 0 || index >= kPaletteSize) return;
    palette_[index] = Colour(r, g, b);
}

void PixelBufferQt::refreshPalette() {
    if (format.bpp <= 8) {
        vlog.debug("refreshing palette");
    } else {
        vlog.debug("refresh palette called for truecolour DIB");
    }
    // A colour-mapped incoming format reads the palette through its table.
    if (needsTranslation_ && !inPF_.trueColour) prepareTranslation();
}

// An index outside the palette leaves the three outputs unwritten.
void PixelBufferQt::lookup(int index, int* r, int* g, int* b) {
    if (index < 0 || index >= kPaletteSize) return;
    *r = palette_[index].red;
    *g = palette_[index].green;
    *b = palette_[index].blue;
}

// Translates the pixel as a rectangle of 1 by 1, through the same function as whole images.
// transFn_ is null while the formats are equal, so callers must test needsTranslation_ first.
Pixel PixelBufferQt::translate(Pixel p) const {
    rdr::U8 in[4] = {}, out[4] = {};
    const int inBytes = inPF_.bpp / 8;
    if (inBytes == 1) {
        in[0] = rdr::U8(p);
    } else if (inBytes == 2) {
        // Narrowed before the copy, so that in[] holds the pixel as it would lie in an image in
        // memory, whatever the byte order of the machine.
        const rdr::U16 v = rdr::U16(p);
        std::memcpy(in, &v, 2);
    } else {
        const rdr::U32 v = p;
        std::memcpy(in, &v, 4);
    }
    transFn_(table_, inPF_, in, 1, format, out, 1, 1, 1);
    const int outBytes = format.bpp / 8;
    if (outBytes == 2) {
        rdr::U16 v;
        std::memcpy(&v, out, 2);
        return v;
    }
    rdr::U32 v;
    std::memcpy(&v, out, 4);
    return outBytes == 4 ? v : out[0];
}

void PixelBufferQt::fillRect(const Rect& r, Pixel pix) {
    FullFramePixelBuffer::fillRect(r, needsTranslation_ ? translate(pix) : pix);
}

void PixelBufferQt::imageRect(const Rect& r, const void* pixels, int srcStride) {
    if (!needsTranslation_) {
        FullFramePixelBuffer::imageRect(r, pixels, srcStride);
        return;
    }
    int destStride;
    // The translation writes straight into the frame; destStride is filled in by this call and
    // must be passed on.
    rdr::U8* dest = getPixelsRW(r, &destStride);
    transFn_(table_, inPF_, pixels, srcStride ? srcStride : r.width(), format, dest, destStride, r.width(),
             r.height());
}

void PixelBufferQt::maskRect(const Rect& r, const void* pixels, const void* mask) {
    if (!needsTranslation_) {
        FullFramePixelBuffer::maskRect(r, pixels, mask);
        return;
    }
    // The base class expects pixels already in the frame's format when it applies the mask, so the
    // rectangle is translated into a packed temporary buffer first.
    std::vector<rdr::U8> translated(size_t(r.area()) * size_t(bytesPerPixel()));
    transFn_(table_, inPF_, pixels, r.width(), format, translated.data(), r.width(), r.width(), r.height());
    FullFramePixelBuffer::maskRect(r, translated.data(), mask);
}

void PixelBufferQt::maskRect(const Rect& r, Pixel pixel, const void* mask) {
    FullFramePixelBuffer::maskRect(r, needsTranslation_ ? translate(pixel) : pixel, mask);
}

}  // namespace rfb
