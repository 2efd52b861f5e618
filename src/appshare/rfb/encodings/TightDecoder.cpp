/*
 * Decodes Tight rectangles: solid fills, JPEG images, and filtered pixels that are usually
 * zlib-compressed. readRect fixes the pixel format for the rectangle, and decode reads the control
 * byte and branches on it. For filtered data an InitFilter method sets the filter and the bits per
 * sample, from which the row size follows, and runFilter converts whole rows for the handler. The
 * four zlib streams live as long as the decoder and carry their history from rectangle to
 * rectangle, so compressed data has to be inflated even when its pixels are no longer needed.
 */
#include "appshare/rfb/encodings/TightDecoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/TightJpeg.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/pixels/PixelFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {

LogWriter vlog("TightDecoder");

// Filtered data below this many bytes comes uncompressed and without a length.
constexpr int kMinToCompress = 12;
// Compressed bytes read at a time; m_chunk has to hold this many.
constexpr int kChunk = 512;
constexpr size_t kBandBytes = 409600;
// Bounds the row arrays of the gradient filters, which keep three samples per pixel.
constexpr int kMaxGradientWidth = 2048;

// Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, over a fixed top byte: (1, 2,
// 3) gives 0x02010203.
rdr::U32 pixel24(rdr::U32 r, rdr::U32 g, rdr::U32 b) {
    return 0x02000000u + r * 65536u + g * 256u + b;
}

}  // namespace

Decoder* vncDecodeTight::create(CMsgReader* reader) {
    return new vncDecodeTight(reader);
}

vncDecodeTight::vncDecodeTight(CMsgReader* reader) : m_reader(reader) {
    m_buffer.resize(4096 + 256);
}

vncDecodeTight::~vncDecodeTight() {
    // Only streams that were initialised may be ended.
    for (int i = 0; i < 4; i++)
        if (m_zsActive[i]) inflateEnd(&m_zs[i]);
}

// Grows with 256 bytes to spare and never shrinks. A later call that grows the buffer invalidates
// the pointer returned here.
rdr::U8* vncDecodeTight::CheckBufferSize(size_t size) {
    if (size > 2147483647u) throw rdr::Exception("Requested buffer size is too big.");
    if (size >= m_buffer.size()) m_buffer.resize(size + 256);
    return m_buffer.data();
}

// A second buffer, because the filters read from the first while they write converted pixels into
// this one.
rdr::U8* vncDecodeTight::CheckZlibBufferSize(size_t size) {
    if (size > 2147483647u) throw rdr::Exception("Requested zlib buffer size is too big.");
    if (size >= m_zlibBuffer.size()) m_zlibBuffer.resize(size + 256);
    return m_zlibBuffer.data();
}

void vncDecodeTight::ReadExact(void* buf, int len) {
    readBytesExact(m_reader->getInStream(), buf, rdr::U32(len));
}

// The length takes one to three bytes, low bits first: 7 bits, 7 bits, then a full 8, so at most
// 4194303. The top bit of the first two bytes announces another: 0x85 0x02 gives 5 + (2 << 7) =
// 261.
rdr::U32 vncDecodeTight::ReadCompactLen() {
    rdr::InStream* is = m_reader->getInStream();
    rdr::U32 b = is->readU8();
    rdr::U32 len = b & 0x7F;
    if (b & 0x80) {
        b = is->readU8();
        len |= (b & 0x7F) << 7;
        if (b & 0x80) len |= rdr::U32(is->readU8()) << 14;
    }
    return len;
}

// Reads one colour in its wire form: three bytes red, green, blue when m_cutZeros is set,
// otherwise a whole pixel of m_bpp bits.
rdr::U32 vncDecodeTight::readColour() {
    if (m_cutZeros) {
        rdr::U8 c[3];
        ReadExact(c, 3);
        return pixel24(c[0], c[1], c[2]);
    }
    rdr::U32 pix = 0;
    if (m_bpp == 16) {
        rdr::U16 s;
        ReadExact(&s, 2);
        pix = s;
    } else if (m_bpp == 8) {
        rdr::U8 b;
        ReadExact(&b, 1);
        pix = b;
    } else {
        ReadExact(&pix, 4);
    }
    return pix;
}

void vncDecodeTight::readRect(const Rect& r, CMsgHandler* handler) {
    m_handler = handler;
    m_bpp = m_reader->bpp();
    if (m_bpp != 8 && m_bpp != 16 && m_bpp != 32) return;
    m_pf = &handler->cp().pf();
    // 32-bit pixels with 8 bits per colour travel as three bytes, without the unused one. The flag
    // decides sample sizes, palette entries and filter variants alike.
    m_cutZeros = m_bpp == 32 && m_pf->depth == 24 && m_pf->redMax == 255 && m_pf->greenMax == 255 &&
                 m_pf->blueMax == 255;
    if (!decode(r))
        vlog.error("Tight rectangle %dx%d at %d,%d abandoned", r.width(), r.height(), r.tl.x, r.tl.y);
}

bool vncDecodeTight::decode(const Rect& r) {
    rdr::InStream* is = m_reader->getInStream();
    unsigned comp = is->readU8();
    // The low four bits ask for a reset of one zlib stream each. The shifts leave the high four
    // bits in comp: 0x51 resets stream 0 and leaves 5, which means an explicit filter and stream
    // 1.
    for (int i = 0; i < 4; i++) {
        if ((comp & 1) && m_zsActive[i]) {
            // Cleared before inflateEnd, so that the destructor does not end the stream again if
            // this call fails.
            m_zsActive[i] = false;
            if (inflateEnd(&m_zs[i]) != Z_OK) return false;
        }
        comp >>= 1;
    }
    if (comp == 8) {
        m_handler->fillRect(r, readColour());
        return true;
    }
    if (comp == 9) return DecompressJpegRect(r);
    if (comp > 9) return false;

    // Must be set before the filter is initialised: the gradient filter checks this width and
    // clears its previous row by it.
    m_rectWidth = r.width();
    const int w = r.width(), h = r.height();
    bool ok;
    if (comp & 4) {
        switch (is->readU8()) {
            case 0:
                ok = InitFilterCopy();
                break;
            case 1:
                ok = InitFilterPalette();
                break;
            case 2:
                ok = InitFilterGradient();
                break;
            default:
                return false;
        }
    } else {
        ok = InitFilterCopy();
    }
    if (!ok) return false;

    const size_t outPixelBytes = size_t(m_bpp / 8);
    // Rows are padded to whole bytes: 10 pixels take 2 bytes at 1 bit and 30 bytes at 24 bits.
    const size_t rowSize = (size_t(m_bitsPixel) * size_t(w) + 7) / 8;
    const size_t dataSize = rowSize * size_t(h);
    if (dataSize == 0) return true;
    // Three 24-bit pixels make 9 bytes and arrive plain; four make 12 and arrive compressed.
    if (dataSize < kMinToCompress) {
        rdr::U8* data = CheckBufferSize(dataSize);
        ReadExact(data, int(dataSize));
        rdr::U8* out = CheckZlibBufferSize(size_t(w) * size_t(h) * 4);
        runFilter(h, data, out);
        m_handler->imageRect(r, out);
        return true;
    }

    const rdr::U32 compressedLen = ReadCompactLen();
    const int streamId = int(comp & 3);
    z_stream* zs = &m_zs[streamId];
    // A stream is set up on first use and again after a reset; otherwise it continues with its old
    // dictionary.
    if (!m_zsActive[streamId]) {
        zs->avail_in = 0;
        if (inflateInit(zs) != Z_OK) return false;
        m_zsActive[streamId] = true;
    }
    // The working area and the converted rows share 409600 bytes by the ratio of sample size
    // to output pixel size.
    const size_t workSize = size_t(m_bitsPixel) * kBandBytes / size_t(m_bitsPixel + 32) / 4 * 4;
    // The filters work on whole rows, so at least one has to fit.
    if (rowSize > workSize) return false;
    // With 24-bit samples the working area is 175540 bytes; at width 1000 a row takes 3000, which
    // gives 58 rows per pass.
    const size_t maxRows = workSize / rowSize;
    rdr::U8* work = CheckBufferSize(workSize);
    rdr::U8* out = CheckZlibBufferSize(maxRows * size_t(w) * std::max<size_t>(outPixelBytes, 4));

    size_t extra = 0;  // bytes of a partial row at the front of the working area
    int rowsDone = 0;
    rdr::U32 left = compressedLen;
    while (left > 0) {
        const int portion = int(std::min<rdr::U32>(kChunk, left));
        ReadExact(m_chunk, portion);
        left -= rdr::U32(portion);
        zs->next_in = m_chunk;
        zs->avail_in = uInt(portion);
        // One chunk can inflate to more than the working area holds, so this repeats as long as
        // the output was filled to the end.
        do {
            // New bytes go behind the partial row kept from the last pass. That remainder is
            // shorter than a row, so there is room left for output.
            zs->next_out = work + extra;
            zs->avail_out = uInt(workSize - extra);
            const int err = inflate(zs, Z_SYNC_FLUSH);
            // zlib could make no progress, as when the previous pass used up the input while just
            // filling the output. This is not a failure: the next chunk continues, and `extra`
            // still holds.
            if (err == Z_BUF_ERROR) break;
            if (err != Z_OK && err != Z_STREAM_END) return false;
            const size_t have = workSize - zs->avail_out;
            int numRows = int(have / rowSize);
            numRows = std::min(numRows, h - rowsDone);
            if (numRows > 0) {
                runFilter(numRows, work, out);
                m_handler->imageRect(Rect(r.tl.x, r.tl.y + rowsDone, r.br.x, r.tl.y + rowsDone + numRows), out);
                rowsDone += numRows;
            }
            // Past the bottom nothing is kept: the stream is still inflated to stay in step.
            extra = rowsDone >= h ? 0 : have - size_t(numRows) * rowSize;
            // The ranges can overlap, hence memmove.
            if (extra) std::memmove(work, work + size_t(numRows) * rowSize, extra);
        } while (zs->avail_out == 0);
    }
    // Data that ends before the last row counts as a failure, although the rows before it have
    // been drawn.
    return rowsDone == h;
}

bool vncDecodeTight::InitFilterCopy() {
    m_filter = Filter::copy;
    m_bitsPixel = m_cutZeros ? 24 : m_bpp;
    return true;
}

// The size byte holds the number of colours less one. One colour is refused, which leaves 2 to
// 256. Two colours are sent as one bit per pixel, more as one byte.
bool vncDecodeTight::InitFilterPalette() {
    m_filter = Filter::palette;
    const int size = m_reader->getInStream()->readU8();
    if (size == 0) return false;
    m_paletteSize = size + 1;
    std::fill(std::begin(m_palette), std::end(m_palette), 0u);
    for (int i = 0; i < m_paletteSize; i++) m_palette[i] = readColour();
    m_bitsPixel = m_paletteSize == 2 ? 1 : 8;
    return true;
}

bool vncDecodeTight::InitFilterGradient() {
    m_filter = Filter::gradient;
    m_bitsPixel = m_cutZeros ? 24 : m_bpp;
    if (m_rectWidth > kMaxGradientWidth) return false;
    // The first row is predicted from zeros. Later bands of the rectangle continue from the row
    // the filter saved, so this is cleared here and not in runFilter.
    std::fill(m_prevRow, m_prevRow + size_t(m_rectWidth) * 3, rdr::U16(0));
    return true;
}

// Converts rows of wire samples into output pixels of m_bpp bits. Both `src` and `dst` start at a
// row boundary, and for the gradient filters the calls must follow the rows from top to bottom.
void vncDecodeTight::runFilter(int numRows, const rdr::U8* src, rdr::U8* dst) {
    switch (m_filter) {
        case Filter::copy:
            if (m_cutZeros)
                FilterCopy24(numRows, src, reinterpret_cast<rdr::U32*>(dst));
            else if (m_bpp == 32)
                FilterCopyT(numRows, src, reinterpret_cast<rdr::U32*>(dst));
            else if (m_bpp == 16)
                FilterCopyT(numRows, src, reinterpret_cast<rdr::U16*>(dst));
            else
                FilterCopyT(numRows, src, dst);
            break;
        case Filter::palette:
            if (m_bpp == 32)
                FilterPaletteT(numRows, src, reinterpret_cast<rdr::U32*>(dst));
            else if (m_bpp == 16)
                FilterPaletteT(numRows, src, reinterpret_cast<rdr::U16*>(dst));
            else
                FilterPaletteT(numRows, src, dst);
            break;
        case Filter::gradient:
            if (m_cutZeros)
                FilterGradient24(numRows, src, reinterpret_cast<rdr::U32*>(dst));
            else if (m_bpp == 32)
                FilterGradientT(numRows, src, reinterpret_cast<rdr::U32*>(dst));
            else if (m_bpp == 16)
                FilterGradientT(numRows, src, reinterpret_cast<rdr::U16*>(dst));
            else
                FilterGradientT(numRows, src, dst);
            break;
    }
}

template <class T>
void vncDecodeTight::FilterCopyT(int numRows, const rdr::U8* src, T* dst) {
    std::memcpy(dst, src, size_t(numRows) * size_t(m_rectWidth) * sizeof(T));
}

void vncDecodeTight::FilterCopy24(int numRows, const rdr::U8* src, rdr::U32* dst) {
    const size_t n = size_t(numRows) * size_t(m_rectWidth);
    for (size_t i = 0; i < n; i++, src += 3) dst[i] = pixel24(src[0], src[1], src[2]);
}

template <class T>
void vncDecodeTight::FilterPaletteT(int numRows, const rdr::U8* src, T* dst) {
    const int w = m_rectWidth;
    if (m_paletteSize == 2) {
        // The leftmost pixel is the top bit: at width 10 a row has 2 bytes, and pixel 9 is bit 6
        // of the second.
        const int rowBytes = (w + 7) / 8;
        for (int y = 0; y < numRows; y++) {
            const rdr::U8* row = src + size_t(y) * size_t(rowBytes);
            T* out = dst + size_t(y) * size_t(w);
            for (int x = 0; x < w; x++) out[x] = T(m_palette[(row[x / 8] >> (7 - x % 8)) & 1]);
        }
        return;
    }
    // An index beyond the palette reads a zero entry of the 256.
    const size_t n = size_t(numRows) * size_t(w);
    for (size_t i = 0; i < n; i++) dst[i] = T(m_palette[src[i]]);
}

// Each sample is a difference from left + above - upper left, clamped to 0 ... 255. With 200, 100
// and 50 the prediction is 250, and a difference of 10 gives 260 & 0xFF = 4.
void vncDecodeTight::FilterGradient24(int numRows, const rdr::U8* src, rdr::U32* dst) {
    const int w = m_rectWidth;
    rdr::U16 thisRow[kMaxGradientWidth * 3];
    for (int y = 0; y < numRows; y++) {
        for (int x = 0; x < w; x++) {
            int c3[3];
            for (int c = 0; c < 3; c++) {
                const int upper = m_prevRow[x * 3 + c];
                int prediction = upper;
                if (x > 0) {
                    prediction = thisRow[(x - 1) * 3 + c] + upper - m_prevRow[(x - 1) * 3 + c];
                    prediction = std::min(255, std::max(0, prediction));
                }
                c3[c] = (prediction + *src++) & 0xFF;
                thisRow[x * 3 + c] = rdr::U16(c3[c]);
            }
            *dst++ = pixel24(rdr::U32(c3[0]), rdr::U32(c3[1]), rdr::U32(c3[2]));
        }
        std::memcpy(m_prevRow, thisRow, size_t(w) * 3 * sizeof(rdr::U16));
    }
}

// As the 24-bit variant, but on the colour fields of the pixel format. Each maximum also serves as
// the wrap-around mask: with maximum 31, prediction 30 plus difference 3 gives 33 & 31 = 1.
template <class T>
void vncDecodeTight::FilterGradientT(int numRows, const rdr::U8* src, T* dst) {
    const int w = m_rectWidth;
    const int shift[3] = {m_pf->redShift, m_pf->greenShift, m_pf->blueShift};
    const int max[3] = {m_pf->redMax, m_pf->greenMax, m_pf->blueMax};
    rdr::U16 thisRow[kMaxGradientWidth * 3];
    for (int y = 0; y < numRows; y++) {
        for (int x = 0; x < w; x++) {
            T raw;
            // The source is a byte buffer, so the pixel is copied out rather than read through a
            // cast pointer.
            std::memcpy(&raw, src, sizeof(T));
            src += sizeof(T);
            rdr::U32 pix = 0;
            for (int c = 0; c < 3; c++) {
                const int upper = m_prevRow[x * 3 + c];
                int prediction = upper;
                if (x > 0) {
                    prediction = thisRow[(x - 1) * 3 + c] + upper - m_prevRow[(x - 1) * 3 + c];
                    prediction = std::min(max[c], std::max(0, prediction));
                }
                const int v = (prediction + int((rdr::U32(raw) >> shift[c]) & rdr::U32(max[c]))) & max[c];
                thisRow[x * 3 + c] = rdr::U16(v);
                pix |= rdr::U32(v) << shift[c];
            }
            *dst++ = T(pix);
        }
        std::memcpy(m_prevRow, thisRow, size_t(w) * 3 * sizeof(rdr::U16));
    }
}

// Reads the whole JPEG image into memory, then converts and delivers it one row at a time. 8-bit
// pixels are refused.
bool vncDecodeTight::DecompressJpegRect(const Rect& r) {
    const rdr::U32 len = ReadCompactLen();
    if (m_bpp != 16 && m_bpp != 32) return false;
    rdr::U8* data = CheckBufferSize(len);
    ReadExact(data, int(len));
    const int w = r.width();
    const size_t pixelBytes = size_t(m_bpp / 8);
    std::vector<rdr::U8> row(size_t(w) * pixelBytes + 4);
    const PixelFormat& pf = *m_pf;
    return tightJpegDecompress(data, len, w, r.height(), [&](int y, const rdr::U8* rgb) {
        for (int x = 0; x < w; x++, rgb += 3) {
            rdr::U32 pix;
            if (m_cutZeros) {
                pix = pixel24(rgb[0], rgb[1], rgb[2]);
            } else {
                // Scales each colour from 0 ... 255 to the format's range, rounding down: 200 with
                // maximum 31 becomes 24.
                pix = (rdr::U32(rgb[0]) * rdr::U32(pf.redMax) / 255) << pf.redShift |
                      (rdr::U32(rgb[1]) * rdr::U32(pf.greenMax) / 255) << pf.greenShift |
                      (rdr::U32(rgb[2]) * rdr::U32(pf.blueMax) / 255) << pf.blueShift;
            }
            if (m_bpp == 32) {
                std::memcpy(row.data() + size_t(x) * 4, &pix, 4);
            } else {
                const rdr::U16 s = rdr::U16(pix);
                std::memcpy(row.data() + size_t(x) * 2, &s, 2);
            }
        }
        m_handler->imageRect(Rect(r.tl.x, r.tl.y + y, r.br.x, r.tl.y + y + 1), row.data());
    });
}

}  // namespace rfb
