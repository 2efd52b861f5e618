/*
 * Encodes rectangles in the Tight format by sending each piece in the form its colours suit: solid
 * fill, two-colour bitmap, palette indexes, gradient differences, JPEG or plain pixels. The public
 * writeRect fetches client-format pixels into a framebuffer-sized image, and its overload cuts
 * large solid areas out recursively before the rest is split to the size limits. For each piece,
 * EncodeSubrect packs the pixels into m_piece, counts colours and calls one builder, which leaves
 * control bytes in m_header and data in m_dest. Four deflate streams keep their state from one
 * rectangle to the next, so pieces must be sent in the order they are compressed.
 */
#include "appshare/rfb/encodings/TightEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/encodings/TightJpeg.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/ImageGetter.h"
#include "appshare/rfb/pixels/PixelFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rfb {

namespace {

// Areas below these sizes are not worth a search or a fill of their own.
constexpr int kMinSplitRectSize = 4096;
// Smaller solid areas are left to the ordinary path, unless the area is the whole remaining
// rectangle.
constexpr int kMinSolidSubrectSize = 2048;
// Step of the solid search, in both directions; ExtendSolidArea later refines the edges to single
// pixels.
constexpr int kMaxSplitTileSize = 16;
constexpr int kJpegMinRectSize = 4096;
// Each sample of the smoothness test compares a pixel with this many neighbours to its right.
constexpr int kDetectSubrowWidth = 7;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
rdr::U32 swap32(rdr::U32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

// One row per level, 0 to 9, read through two separate settings: m_compressLevel picks the row for
// piece sizes, palette limits, zlib levels and gradient thresholds, while m_qualityLevel picks the
// row for JPEG quality and JPEG thresholds. Changing a row therefore affects both a compression
// level and a quality level.
const vncEncodeTight::Conf vncEncodeTight::m_conf[10] = {
    {512, 32, 6, 65536, 0, 0, 0, 0, 0, 0, 4, 5, 10000, 23000},
    {2048, 128, 6, 65536, 1, 1, 1, 0, 0, 0, 8, 10, 8000, 18000},
    {6144, 256, 8, 65536, 3, 3, 2, 0, 0, 0, 24, 15, 6500, 15000},
    {10240, 1024, 12, 65536, 5, 5, 3, 0, 0, 0, 32, 25, 5000, 12000},
    {16384, 2048, 12, 65536, 6, 6, 4, 0, 0, 0, 32, 37, 4000, 10000},
    {32768, 2048, 12, 4096, 7, 7, 5, 4, 150, 380, 32, 50, 3000, 8000},
    {65536, 2048, 16, 4096, 7, 7, 6, 4, 170, 420, 48, 60, 2000, 5000},
    {65536, 2048, 16, 4096, 8, 8, 7, 5, 180, 450, 64, 70, 1000, 2500},
    {65536, 2048, 32, 8192, 9, 9, 8, 6, 190, 475, 64, 75, 500, 1200},
    {65536, 2048, 32, 8192, 9, 9, 9, 6, 200, 500, 96, 80, 200, 500},
};

Encoder* vncEncodeTight::create(SMsgWriter* writer) {
    return new vncEncodeTight(writer);
}

vncEncodeTight::vncEncodeTight(SMsgWriter* writer) : m_writer(writer) {
    m_header.reserve(1044);
}

// deflateEnd is called just for streams that CompressData has initialised, as they are opened on
// first use.
vncEncodeTight::~vncEncodeTight() {
    for (int i = 0; i < 4; i++)
        if (m_zsActive[i]) deflateEnd(&m_zs[i]);
}

// Turns a pixel as read from the image into a number the format's shifts and masks apply to.
// Colour comparisons and palette entries work on raw pixels instead, since equality does not
// depend on byte order.
rdr::U32 vncEncodeTight::value(rdr::U32 raw) const {
    if (!m_swap) return raw;
    return m_bytesPerPixel == 4 ? swap32(raw) : rdr::U32(((raw & 0xFF) << 8) | ((raw >> 8) & 0xFF));
}

rdr::U32 vncEncodeTight::rawOf(rdr::U32 v) const {
    return value(v);  // a byte swap is its own inverse
}

// Tells how many rectangles writeRect will produce. With m_useLastRect and a large enough area the
// solid search decides the split, so the count cannot be known beforehand and 0 is returned.
// Otherwise the arithmetic must match the loops of EncodeRectSimple, or the announced count and
// the rectangles sent would differ.
int vncEncodeTight::NumCodedRects(Rect& r) {
    const int w = r.width(), h = r.height();
    if (m_useLastRect && w * h >= kMinSplitRectSize) return 0;
    const Conf& c = m_conf[m_compressLevel];
    if (w > c.maxRectWidth || w * h > c.maxRectSize) {
        const int subrectMaxWidth = std::min(w, c.maxRectWidth);
        const int subrectMaxHeight = c.maxRectSize / subrectMaxWidth;
        // Both divisions round up. With a width limit of 2048 and a size limit of 65536, a
        // 3000x100 rectangle is cut into pieces at most 32 rows high: 2 columns times 4 rows gives
        // 8.
        return ((w - 1) / c.maxRectWidth + 1) * ((h - 1) / subrectMaxHeight + 1);
    }
    return 1;
}

// Prepares the buffers and pixel-format flags for the current client format and level, then
// fetches the pixels and encodes them. The flags and m_rowPixels are set here on each call, and
// the other methods depend on them. False is returned before anything is written to the stream.
bool vncEncodeTight::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    const ConnParams* cp = m_writer->getConnParams();
    const PixelFormat& pf = cp->pf();
    m_bytesPerPixel = pf.bpp / 8;
    m_swap = pf.bigEndian && m_bytesPerPixel > 1;
    const Conf& c = m_conf[m_compressLevel];
    // A piece never exceeds maxRectSize pixels, so m_piece and m_scratch can hold it in any of the
    // intermediate forms. m_dest gets 1 per cent and 16 bytes more because deflate can enlarge
    // data it cannot compress.
    const size_t pieceBytes = size_t(c.maxRectSize) * size_t(m_bytesPerPixel) + 1;
    if (m_piece.size() < pieceBytes) m_piece.resize(pieceBytes);
    if (m_scratch.size() < pieceBytes) m_scratch.resize(pieceBytes);
    if (m_dest.size() < pieceBytes + pieceBytes / 100 + 16) m_dest.resize(pieceBytes + pieceBytes / 100 + 16);
    // In this mode a colour travels as three bytes, red, green, blue, instead of the four of the
    // pixel.
    m_usePixelFormat24 = pf.bpp == 32 && pf.depth == 24 && pf.redMax == 255 && pf.greenMax == 255 &&
                         pf.blueMax == 255;

    const int fbPixels = cp->width * cp->height;
    int got = 0;
    // The buffer covers the whole framebuffer, not just the rectangle, so the search and the copy
    // can address pixels by their absolute coordinates with a stride of m_rowPixels.
    m_image = m_writer->getImageBuf(fbPixels, fbPixels, &got);
    if (!m_image || got < fbPixels || r.br.x > cp->width || r.br.y > cp->height) return false;
    m_rowPixels = cp->width;
    ig->getImage(m_image + (size_t(r.tl.y) * size_t(m_rowPixels) + size_t(r.tl.x)) * size_t(m_bytesPerPixel), r,
                 m_rowPixels);
    writeRect(r.tl.x, r.tl.y, r.width(), r.height());
    return true;
}

// Scans the rectangle in 16x16 tiles for a solid one. The first that grows large enough splits the
// rectangle: the parts above, left, right and below go through this method again, with the solid
// area sent between left and right. The method then returns, since the recursion has covered
// everything that remained. If no area qualifies, what is left goes out as ordinary pieces.
void vncEncodeTight::writeRect(int x0, int y0, int w, int h) {
    if (!m_useLastRect || w * h < kMinSplitRectSize) {
        EncodeRectSimple(x0, y0, w, h);
        return;
    }
    const Conf& c = m_conf[m_compressLevel];
    // The height of a full piece at this width, the same figure EncodeRectSimple works out, so the
    // block sent early below needs no further split by height.
    const int maxRows = c.maxRectSize / std::min(w, c.maxRectWidth);
    const int bottom = y0 + h;
    for (int dy = y0; dy < bottom; dy += kMaxSplitTileSize) {
        // Pieces above the search line are sent as they are: the search never looks back.
        if (dy - y0 >= maxRows) {
            // Moving y0 down and shrinking h together keeps bottom fixed. ExtendSolidArea is later
            // given the new y0 as its limit, so it cannot grow into rows already sent.
            EncodeRectSimple(x0, y0, w, maxRows);
            y0 += maxRows;
            h -= maxRows;
        }
        const int dh = std::min(kMaxSplitTileSize, bottom - dy);
        for (int dx = x0; dx < x0 + w; dx += kMaxSplitTileSize) {
            const int dw = std::min(kMaxSplitTileSize, x0 + w - dx);
            rdr::U32 colour = 0;
            if (!CheckSolidTile(dx, dy, dw, dh, &colour, false)) continue;
            int wBest = 0, hBest = 0;
            FindBestSolidArea(dx, dy, x0 + w - dx, bottom - dy, colour, &wBest, &hBest);
            // An area equal to the whole remaining rectangle is accepted at any size, because it
            // leaves no other parts to send.
            if (wBest * hBest != w * h && wBest * hBest < kMinSolidSubrectSize) continue;
            int xBest = dx, yBest = dy;
            // The grid seldom meets the true edges, so the area is widened before the surrounding
            // parts are computed from it.
            ExtendSolidArea(x0, y0, w, h, colour, &xBest, &yBest, &wBest, &hBest);
            if (yBest != y0) writeRect(x0, y0, w, yBest - y0);
            if (xBest != x0) writeRect(x0, yBest, xBest - x0, hBest);
            m_writer->startRect(Rect(xBest, yBest, xBest + wBest, yBest + hBest), encodingTight);
            m_header.clear();
            // Control byte for a fill: the colour follows directly, without a length or a zlib
            // stream.
            SendTightHeader(0x80);
            SendTightPixel(colour);
            m_writer->getOutStream()->writeBytes(m_header.data(), int(m_header.size()));
            m_writer->endRect();
            if (xBest + wBest != x0 + w) writeRect(xBest + wBest, yBest, x0 + w - (xBest + wBest), hBest);
            if (yBest + hBest != bottom) writeRect(x0, yBest + hBest, w, bottom - (yBest + hBest));
            return;
        }
    }
    EncodeRectSimple(x0, y0, w, h);
}

// Reports whether the tile holds a single colour. With needSame that colour must also equal
// *colour, which lets a mismatch end the test at the first pixel; without it the colour found is
// stored in *colour. Colours are compared raw, in the client's byte order.
template <class T>
bool vncEncodeTight::CheckSolidTileT(int x, int y, int w, int h, rdr::U32* colour, bool needSame) {
    const T* row = reinterpret_cast<const T*>(m_image) + size_t(y) * size_t(m_rowPixels) + size_t(x);
    const T first = row[0];
    if (needSame && rdr::U32(first) != *colour) return false;
    for (int dy = 0; dy < h; dy++, row += m_rowPixels)
        for (int dx = 0; dx < w; dx++)
            if (row[dx] != first) return false;
    *colour = first;
    return true;
}

bool vncEncodeTight::CheckSolidTile(int x, int y, int w, int h, rdr::U32* colour, bool needSame) {
    switch (m_bytesPerPixel) {
        case 4:
            return CheckSolidTileT<rdr::U32>(x, y, w, h, colour, needSame);
        case 2:
            return CheckSolidTileT<rdr::U16>(x, y, w, h, colour, needSame);
        default:
            return CheckSolidTileT<rdr::U8>(x, y, w, h, colour, needSame);
    }
}

// Finds the largest solid area whose top left corner is (x, y), by bands of up to 16 rows. Each
// band can only keep or narrow the width, so the best area may end above the last solid band. With
// band widths of 160, 64 and 64, the areas are 160x16 = 2560, 64x32 = 2048 and 64x48 = 3072, and
// the third wins.
void vncEncodeTight::FindBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest) {
    int wMax = w;
    *wBest = *hBest = 0;
    for (int dy = y; dy < y + h; dy += kMaxSplitTileSize) {
        const int dh = std::min(kMaxSplitTileSize, y + h - dy);
        int dw = std::min(kMaxSplitTileSize, wMax);
        if (!CheckSolidTile(x, dy, dw, dh, &colour, true)) break;
        int dx = x + dw;
        // A failing tile leaves dx at its left edge, while a full pass ends exactly at x + wMax as
        // the last tile is cut to fit. Either way dx - x is the solid width.
        for (; dx < x + wMax; dx += dw) {
            dw = std::min(kMaxSplitTileSize, x + wMax - dx);
            if (!CheckSolidTile(dx, dy, dw, dh, &colour, true)) break;
        }
        // Later bands are tested no further than this, which keeps the area a rectangle.
        wMax = dx - x;
        if (wMax * (dy + dh - y) > *wBest * *hBest) {
            *wBest = wMax;
            *hBest = dy + dh - y;
        }
    }
}

// Grows the area one row or column at a time within the given bounds: up, down, left, then right.
// Columns are tested over the height already extended, so each step keeps the whole area solid.
// The loops stop at the first line that fails, hence the + 1 when going up or left.
void vncEncodeTight::ExtendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* xPtr, int* yPtr,
                                     int* wPtr, int* hPtr) {
    int cx, cy;
    for (cy = *yPtr - 1; cy >= y && CheckSolidTile(*xPtr, cy, *wPtr, 1, &colour, true); cy--) {
    }
    *hPtr += *yPtr - (cy + 1);
    *yPtr = cy + 1;
    for (cy = *yPtr + *hPtr; cy < y + h && CheckSolidTile(*xPtr, cy, *wPtr, 1, &colour, true); cy++) {
    }
    *hPtr += cy - (*yPtr + *hPtr);
    for (cx = *xPtr - 1; cx >= x && CheckSolidTile(cx, *yPtr, 1, *hPtr, &colour, true); cx--) {
    }
    *wPtr += *xPtr - (cx + 1);
    *xPtr = cx + 1;
    for (cx = *xPtr + *wPtr; cx < x + w && CheckSolidTile(cx, *yPtr, 1, *hPtr, &colour, true); cx++) {
    }
    *wPtr += cx - (*xPtr + *wPtr);
}

// Cuts a rectangle to the limits of the current level and encodes the pieces left to right, top to
// bottom. NumCodedRects predicts the number of pieces from the same limits, so the two must change
// together.
void vncEncodeTight::EncodeRectSimple(int x, int y, int w, int h) {
    const Conf& c = m_conf[m_compressLevel];
    if (w > c.maxRectWidth || w * h > c.maxRectSize) {
        const int maxWidth = std::min(w, c.maxRectWidth);
        const int maxHeight = c.maxRectSize / maxWidth;
        for (int dy = y; dy < y + h; dy += maxHeight)
            for (int dx = x; dx < x + w; dx += c.maxRectWidth)
                EncodeSubrect(dx, dy, std::min(c.maxRectWidth, x + w - dx), std::min(maxHeight, y + h - dy));
        return;
    }
    EncodeSubrect(x, y, w, h);
}

// Copies the piece out of the image with its rows joined, without changing the pixel format. The
// later steps can then treat m_piece as w * h consecutive pixels and ignore the framebuffer
// stride.
void vncEncodeTight::Translate(int x, int y, int w, int h) {
    const size_t rowBytes = size_t(w) * size_t(m_bytesPerPixel);
    const rdr::U8* src = m_image + (size_t(y) * size_t(m_rowPixels) + size_t(x)) * size_t(m_bytesPerPixel);
    rdr::U8* dst = m_piece.data();
    for (int dy = 0; dy < h; dy++) {
        std::memcpy(dst, src, rowBytes);
        dst += rowBytes;
        src += size_t(m_rowPixels) * size_t(m_bytesPerPixel);
    }
}

// Sends one piece as one rectangle. The colour count left by FillPalette picks the form: 0 means
// too many colours for a palette, 1 a fill, 2 a bitmap, and more an index per pixel. The piece
// must already fit maxRectSize, since the buffers are sized for that.
void vncEncodeTight::EncodeSubrect(int x, int y, int w, int h) {
    m_writer->startRect(Rect(x, y, x + w, y + h), encodingTight);
    m_header.clear();
    Translate(x, y, w, h);
    const Conf& c = m_conf[m_compressLevel];
    // A palette has to pay for itself, so the limit grows with the area: with a divisor of 32,
    // 1024 pixels may have 32 colours. Small pieces can end at 0 or 1, which would rule out even
    // the bitmap form, so from monoMinRectSize on two colours are allowed.
    m_paletteMaxColors = w * h / c.idxMaxColorsDivisor;
    if (m_paletteMaxColors <= 1 && w * h >= c.monoMinRectSize) m_paletteMaxColors = 2;
    switch (m_bytesPerPixel) {
        case 4:
            FillPalette<rdr::U32>(w * h);
            break;
        case 2:
            FillPalette<rdr::U16>(w * h);
            break;
        default:
            FillPalette<rdr::U8>(w * h);
            break;
    }
    int len;
    const int quality = m_qualityLevel >= 0 && m_qualityLevel <= 9 ? m_conf[m_qualityLevel].jpegQuality : 0;
    switch (m_paletteNumColors) {
        case 0:
            // Smooth pieces go as JPEG when a quality level is set, and as lossless gradient
            // differences when it is -1.
            if (DetectSmoothImage(w, h))
                len = m_qualityLevel == -1 ? SendGradientRect(w, h) : SendJpegRect(w, h, quality);
            else
                len = SendFullColorRect(w, h);
            break;
        case 1:
            len = SendSolidRect();
            break;
        case 2:
            len = SendMonoRect(w, h);
            break;
        default:
            // At the lowest quality levels a smooth piece with a large palette goes as JPEG rather
            // than as indexes.
            if (m_paletteNumColors > 96 && m_qualityLevel >= 0 && m_qualityLevel <= 3 && DetectSmoothImage(w, h))
                len = SendJpegRect(w, h, quality);
            else
                len = SendIndexedRect(w, h);
            break;
    }
    // The compressed length belongs before the data but is known after compression, so the
    // builders collect the two in separate buffers, written here in wire order.
    if (len >= 0) {
        rdr::OutStream* os = m_writer->getOutStream();
        os->writeBytes(m_header.data(), int(m_header.size()));
        os->writeBytes(m_dest.data(), len);
    }
    m_writer->endRect();
}

// Counts the colours of m_piece and leaves the result in m_paletteNumColors. One and two colours
// are settled by plain scans without the hash table; from the third on, each run of equal pixels
// becomes one PaletteInsert. The piece must hold at least one pixel.
template <class T>
void vncEncodeTight::FillPalette(int count) {
    const T* data = reinterpret_cast<const T*>(m_piece.data());
    const T c0 = data[0];
    int i = 1;
    while (i < count && data[i] == c0) i++;
    if (i >= count) {
        m_paletteNumColors = 1;
        return;
    }
    if (m_paletteMaxColors < 2) {
        m_paletteNumColors = 0;
        return;
    }
    int n0 = i;
    const T c1 = data[i];
    int n1 = 0;
    // Ends either at count, with two colours in all, or at the first pixel of a third colour,
    // where the run counting below picks up.
    for (i++; i < count; i++) {
        if (data[i] == c0)
            n0++;
        else if (data[i] == c1)
            n1++;
        else
            break;
    }
    if (i >= count) {
        // The more frequent colour becomes the background, whose bits are 0; on a tie it is the
        // second colour met.
        if (n1 < n0) {
            m_monoBackground = c0;
            m_monoForeground = c1;
        } else {
            m_monoBackground = c1;
            m_monoForeground = c0;
        }
        m_paletteNumColors = 2;
        return;
    }
    // An index takes a whole byte, so a palette of three or more colours would not shrink 8-bit
    // pixels.
    if (sizeof(T) == 1) {
        m_paletteNumColors = 0;
        return;
    }
    PaletteReset();
    // The pixels scanned so far enter as two totals. Both fit, since a limit below 2 has already
    // returned.
    PaletteInsert(c0, n0);
    PaletteInsert(c1, n1);
    T ci = data[i];
    int ni = 1;
    for (i++; i < count; i++) {
        if (data[i] == ci) {
            ni++;
        } else {
            // A zero means the palette overflowed; m_paletteNumColors is then 0 already, which
            // selects the forms without a palette.
            if (!PaletteInsert(ci, ni)) return;
            ci = data[i];
            ni = 1;
        }
    }
    // The last run has no following colour to trigger its insertion. Its result needs no check, as
    // an overflow shows in m_paletteNumColors.
    PaletteInsert(ci, ni);
}

namespace {

// Adds two bytes of the pixel modulo 256, so 0x00123456 gives 0x12 + 0x34 = 0x46. Four-byte pixels
// that differ just in their lowest byte share a key, and the chains in PaletteInsert tell them
// apart.
int paletteHash(rdr::U32 rgb, int bytesPerPixel) {
    if (bytesPerPixel == 2) return int(((rgb >> 8) + rgb) & 0xFF);
    return int(((rgb >> 16) + (rgb >> 8)) & 0xFF);
}

}  // namespace

// Emptying the chain heads is enough: nodes and entries are rewritten as colours are added, and
// old ones cannot be reached.
void vncEncodeTight::PaletteReset() {
    m_paletteNumColors = 0;
    std::fill(std::begin(m_hash), std::end(m_hash), -1);
}

// Adds numPixels to a colour, inserting it if new. m_entry stays sorted by falling pixel count and
// its position is the index sent, while nodes stay where they were created so that the hash chains
// remain valid. Each entry names its node and each node its entry, so every move must update both.
// Returns the number of colours, or 0 when the palette is full.
int vncEncodeTight::PaletteInsert(rdr::U32 rgb, int numPixels) {
    const int key = paletteHash(rgb, m_bytesPerPixel);
    int prev = -1;
    for (int n = m_hash[key]; n >= 0; prev = n, n = m_node[n].next) {
        if (m_node[n].rgb != rgb) continue;
        // Known: the count grows and the entry moves up past those with fewer pixels.
        int idx = m_node[n].idx;
        const int count = m_entry[idx].numPixels + numPixels;
        // With counts A 5 and B 3, four more pixels of B make 7: A moves down to position 1, its
        // node is told, and B takes position 0.
        while (idx > 0 && m_entry[idx - 1].numPixels < count) {
            m_entry[idx] = m_entry[idx - 1];
            m_node[m_entry[idx].node].idx = idx;
            idx--;
        }
        m_entry[idx] = PaletteEntry{rgb, count, n};
        m_node[n].idx = idx;
        return m_paletteNumColors;
    }
    // 256 is the hard limit because an index is one byte; the other limit comes from the area of
    // the piece.
    if (m_paletteNumColors == 256 || m_paletteNumColors == m_paletteMaxColors) {
        m_paletteNumColors = 0;
        return 0;
    }
    int idx = m_paletteNumColors;
    while (idx > 0 && m_entry[idx - 1].numPixels < numPixels) {
        m_entry[idx] = m_entry[idx - 1];
        m_node[m_entry[idx].node].idx = idx;
        idx--;
    }
    const int n = m_paletteNumColors;
    m_node[n] = PaletteNode{-1, idx, rgb};
    // prev is the last node of the chain just searched, so the new node is appended there; an
    // empty chain gets it as its head.
    if (prev >= 0)
        m_node[prev].next = n;
    else
        m_hash[key] = n;
    m_entry[idx] = PaletteEntry{rgb, numPixels, n};
    return ++m_paletteNumColors;
}

// Gives the index of a colour in the sorted palette. Pixels come from the piece the palette was
// built from, so the search finds them.
int vncEncodeTight::PaletteLookup(rdr::U32 rgb) const {
    for (int n = m_hash[paletteHash(rgb, m_bytesPerPixel)]; n >= 0; n = m_node[n].next)
        if (m_node[n].rgb == rgb) return m_node[n].idx;
    return 0;
}

// Appends one colour to m_header, as red, green and blue in 24-bit mode, else as the pixel's own
// bytes in the client's order. It serves fills and palettes alike.
void vncEncodeTight::SendTightPixel(rdr::U32 pix) {
    if (m_usePixelFormat24) {
        const PixelFormat& pf = m_writer->getConnParams()->pf();
        const rdr::U32 v = value(pix);
        SendTightHeader(rdr::U8(v >> pf.redShift));
        SendTightHeader(rdr::U8(v >> pf.greenShift));
        SendTightHeader(rdr::U8(v >> pf.blueShift));
        return;
    }
    const rdr::U8* p = reinterpret_cast<const rdr::U8*>(&pix);
    if (m_bytesPerPixel == 2) {
        const rdr::U16 s = rdr::U16(pix);
        p = reinterpret_cast<const rdr::U8*>(&s);
        SendTightHeader(p[0]);
        SendTightHeader(p[1]);
        return;
    }
    for (int i = 0; i < m_bytesPerPixel; i++) SendTightHeader(p[i]);
}

// The whole piece has one colour, so its first pixel is enough. Returns 3 in 24-bit mode, else the
// pixel size.
int vncEncodeTight::SendSolidRect() {
    SendTightHeader(0x80);
    rdr::U32 pix = 0;
    std::memcpy(&pix, m_piece.data(), size_t(m_bytesPerPixel));
    const size_t before = m_header.size();
    SendTightPixel(pix);
    // The colour is the data: it moves from the header into the destination.
    const int len = int(m_header.size() - before);
    std::memcpy(m_dest.data(), m_header.data() + before, size_t(len));
    m_header.resize(before);
    return len;
}

// Packs one bit per pixel, the leftmost in the highest bit, with 1 for the foreground. Each row
// starts on a new byte, as the data length in SendMonoRect assumes.
template <class T>
void vncEncodeTight::EncodeMonoRect(const T* src, int w, int h, rdr::U8* dst) {
    const T bg = T(m_monoBackground);
    for (int y = 0; y < h; y++) {
        unsigned byte = 0;
        int bit = 0;
        for (int x = 0; x < w; x++) {
            byte = (byte << 1) | (*src++ != bg ? 1u : 0u);
            if (++bit == 8) {
                *dst++ = rdr::U8(byte);
                byte = 0;
                bit = 0;
            }
        }
        // Pads a partial byte on the right: with 10 pixels a row, the last two bits move up by 6
        // and the row takes 2 bytes.
        if (bit) *dst++ = rdr::U8(byte << (8 - bit));
    }
}

int vncEncodeTight::SendMonoRect(int w, int h) {
    const int dataLen = (w + 7) / 8 * h;
    // Stream 1 with an explicit filter, then the palette filter and the number of colours less
    // one. The background goes first because a 0 bit selects entry 0.
    SendTightHeader(0x50);
    SendTightHeader(0x01);
    SendTightHeader(0x01);
    SendTightPixel(m_monoBackground);
    SendTightPixel(m_monoForeground);
    switch (m_bytesPerPixel) {
        case 4:
            EncodeMonoRect(reinterpret_cast<const rdr::U32*>(m_piece.data()), w, h, m_scratch.data());
            break;
        case 2:
            EncodeMonoRect(reinterpret_cast<const rdr::U16*>(m_piece.data()), w, h, m_scratch.data());
            break;
        default:
            EncodeMonoRect(m_piece.data(), w, h, m_scratch.data());
            break;
    }
    return CompressData(1, m_scratch.data(), dataLen, m_conf[m_compressLevel].monoZlibLevel, Z_DEFAULT_STRATEGY);
}

// Expands the piece to one index byte per pixel.
template <class T>
void vncEncodeTight::EncodeIndexedRect(const T* src, int count, rdr::U8* dst) {
    // One lookup per run of equal pixels.
    int i = 0;
    while (i < count) {
        const T pix = src[i];
        const rdr::U8 idx = rdr::U8(PaletteLookup(pix));
        while (i < count && src[i] == pix) dst[i++] = idx;
    }
}

int vncEncodeTight::SendIndexedRect(int w, int h) {
    if (m_bytesPerPixel == 1) return -1;
    SendTightHeader(0x60);
    SendTightHeader(0x01);
    // Sent less one so that 256 colours still fit in a byte. The colours follow in entry order,
    // which is the order PaletteLookup's indexes refer to.
    SendTightHeader(rdr::U8(m_paletteNumColors - 1));
    for (int i = 0; i < m_paletteNumColors; i++) SendTightPixel(m_entry[i].rgb);
    if (m_bytesPerPixel == 4)
        EncodeIndexedRect(reinterpret_cast<const rdr::U32*>(m_piece.data()), w * h, m_scratch.data());
    else
        EncodeIndexedRect(reinterpret_cast<const rdr::U16*>(m_piece.data()), w * h, m_scratch.data());
    return CompressData(2, m_scratch.data(), w * h, m_conf[m_compressLevel].idxZlibLevel, Z_DEFAULT_STRATEGY);
}

// Drops the unused byte of each pixel and writes red, green, blue in that order whatever the
// client's shifts. Returns the number of bytes written.
int vncEncodeTight::Pack24(const rdr::U8* src, int count, rdr::U8* dst) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    for (int i = 0; i < count; i++) {
        rdr::U32 raw;
        std::memcpy(&raw, src + size_t(i) * 4, 4);
        const rdr::U32 v = value(raw);
        *dst++ = rdr::U8(v >> pf.redShift);
        *dst++ = rdr::U8(v >> pf.greenShift);
        *dst++ = rdr::U8(v >> pf.blueShift);
    }
    return count * 3;
}

// Plain pixels on stream 0 with no filter byte, which means the copy filter. It is also the
// fallback of the gradient and JPEG builders, so they must call it before adding a control byte of
// their own.
int vncEncodeTight::SendFullColorRect(int w, int h) {
    SendTightHeader(0x00);
    int len;
    const rdr::U8* data = m_piece.data();
    if (m_usePixelFormat24) {
        len = Pack24(m_piece.data(), w * h, m_scratch.data());
        data = m_scratch.data();
    } else {
        len = w * h * m_bytesPerPixel;
    }
    return CompressData(0, data, len, m_conf[m_compressLevel].rawZlibLevel, Z_DEFAULT_STRATEGY);
}

// Replaces each channel by its difference from a prediction, left + upper - upper left, clamped to
// 0..255. With 100, 120 and 90 the prediction is 130, so a value of 135 is sent as 5. Negative
// differences wrap modulo 256, which the viewer undoes by adding. Pixels outside the piece count
// as 0, hence the cleared m_prevRow.
void vncEncodeTight::FilterGradient24(int w, int h, rdr::U8* dst) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    const int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    std::fill(m_prevRow.begin(), m_prevRow.begin() + w * 3, 0);
    const rdr::U8* src = m_piece.data();
    for (int y = 0; y < h; y++) {
        int here[3] = {}, left[3] = {}, upperLeft[3] = {};
        for (int x = 0; x < w; x++) {
            rdr::U32 raw;
            std::memcpy(&raw, src + (size_t(y) * size_t(w) + size_t(x)) * 4, 4);
            const rdr::U32 v = value(raw);
            for (int c = 0; c < 3; c++) {
                const int upper = m_prevRow[size_t(x) * 3 + size_t(c)];
                here[c] = int((v >> shift[c]) & 0xFF);
                const int prediction = std::min(255, std::max(0, left[c] + upper - upperLeft[c]));
                *dst++ = rdr::U8(here[c] - prediction);
                // Overwritten after upper was read, so m_prevRow holds the current row up to x and
                // the previous row beyond it. The old value lives on as upperLeft for the next
                // pixel.
                m_prevRow[size_t(x) * 3 + size_t(c)] = here[c];
                left[c] = here[c];
                upperLeft[c] = upper;
            }
        }
    }
}

// The same prediction for formats other than 24-bit, with each channel clamped to its own maximum
// and the result repacked as a pixel in the client's byte order.
template <class T>
void vncEncodeTight::FilterGradientT(int w, int h, T* dst) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    const int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    const int max[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    std::fill(m_prevRow.begin(), m_prevRow.begin() + w * 3, 0);
    const T* src = reinterpret_cast<const T*>(m_piece.data());
    for (int y = 0; y < h; y++) {
        int left[3] = {}, upperLeft[3] = {};
        for (int x = 0; x < w; x++) {
            const rdr::U32 v = value(*src++);
            rdr::U32 out = 0;
            for (int c = 0; c < 3; c++) {
                const int upper = m_prevRow[size_t(x) * 3 + size_t(c)];
                const int here = int((v >> shift[c]) & rdr::U32(max[c]));
                const int prediction = std::min(max[c], std::max(0, left[c] + upper - upperLeft[c]));
                // The mask makes the difference wrap within the channel: for a maximum of 31,
                // value 3 with prediction 5 gives -2, sent as 30, and 5 + 30 masked by 31 is 3
                // again.
                out |= (rdr::U32(here - prediction) & rdr::U32(max[c])) << shift[c];
                m_prevRow[size_t(x) * 3 + size_t(c)] = here;
                left[c] = here;
                upperLeft[c] = upper;
            }
            *dst++ = T(rawOf(out));
        }
    }
}

int vncEncodeTight::SendGradientRect(int w, int h) {
    if (m_bytesPerPixel == 1) return SendFullColorRect(w, h);
    // Both filters clear and index three values per pixel of width. The first allocation covers
    // 2048 pixels, and a wider piece enlarges it.
    if (m_prevRow.empty()) m_prevRow.assign(2048 * 3, 0);
    if (size_t(w) * 3 > m_prevRow.size()) m_prevRow.resize(size_t(w) * 3);
    SendTightHeader(0x70);
    SendTightHeader(0x02);
    int len;
    if (m_usePixelFormat24) {
        FilterGradient24(w, h, m_scratch.data());
        len = w * h * 3;
    } else if (m_bytesPerPixel == 4) {
        FilterGradientT(w, h, reinterpret_cast<rdr::U32*>(m_scratch.data()));
        len = w * h * 4;
    } else {
        FilterGradientT(w, h, reinterpret_cast<rdr::U16*>(m_scratch.data()));
        len = w * h * 2;
    }
    // Z_FILTERED suits data made mostly of small differences. Stream 3 is used for gradient data
    // alone.
    return CompressData(3, m_scratch.data(), len, m_conf[m_compressLevel].gradientZlibLevel, Z_FILTERED);
}

bool vncEncodeTight::DetectSmoothImage(int w, int h) {
    if (m_bytesPerPixel == 1 || w < 8 || h < 8) return false;
    if (m_qualityLevel != -1) {
        if (w * h < kJpegMinRectSize) return false;
    } else if (w * h < m_conf[m_compressLevel].gradientMinRectSize) {
        return false;
    }
    // Keeps the row index valid when no quality level is set; the -1 case then reads its
    // thresholds from the compression level's row.
    const int q = std::min(std::max(m_qualityLevel, 0), 9);
    if (m_usePixelFormat24) {
        const unsigned long err = DetectSmoothImage24(w, h);
        return m_qualityLevel != -1 ? err < unsigned(m_conf[q].jpegThreshold24)
                                    : err < unsigned(m_conf[m_compressLevel].gradientThreshold24);
    }
    const unsigned long err = m_bytesPerPixel == 4 ? DetectSmoothImageT<rdr::U32>(w, h)
                                                   : DetectSmoothImageT<rdr::U16>(w, h);
    return m_qualityLevel != -1 ? err < unsigned(m_conf[q].jpegThreshold)
                                : err < unsigned(m_conf[m_compressLevel].gradientThreshold);
}

// Samples short horizontal runs along diagonals and builds a histogram of the differences between
// neighbouring pixels, one count per channel. The piece is covered by squares laid along its
// longer side: for 200x64 they start at x = 0, 64, 128 and 192.
unsigned long vncEncodeTight::DetectSmoothImage24(int w, int h) {
    // Picks the three colour bytes out of four: bytes 0 to 2 for a little-endian client, 1 to 3
    // for a big-endian one. Which channel is which does not matter, as all differences go into one
    // histogram.
    const int off = m_writer->getConnParams()->pf().bigEndian ? 1 : 0;
    const rdr::U8* buf = m_piece.data();
    unsigned long stats[256] = {};
    unsigned long pixelCount = 0;
    int x = 0, y = 0;
    while (y < h && x < w) {
        // The second condition keeps the last neighbour, x + d + 7, inside the row.
        for (int d = 0; d < h - y && d < w - x - kDetectSubrowWidth; d++) {
            int left[3];
            for (int c = 0; c < 3; c++) left[c] = buf[((size_t(y + d) * size_t(w)) + size_t(x + d)) * 4 + size_t(off + c)];
            for (int dx = 1; dx <= kDetectSubrowWidth; dx++) {
                for (int c = 0; c < 3; c++) {
                    const int pix = buf[((size_t(y + d) * size_t(w)) + size_t(x + d + dx)) * 4 + size_t(off + c)];
                    stats[std::abs(pix - left[c])]++;
                    left[c] = pix;
                }
                pixelCount++;
            }
        }
        if (w > h)
            x += h;
        else
            y += w;
    }
    if (pixelCount == 0 || stats[0] * 33 / pixelCount >= 95) return 0;
    unsigned long avgError = 0;
    for (int c = 1; c < 8; c++) {
        avgError += stats[c] * unsigned(c * c);
        if (stats[c] == 0 || stats[c] > stats[c - 1] * 2) return 0;
    }
    for (int c = 8; c < 256; c++) avgError += stats[c] * unsigned(c * c);
    // Mean square of the differences that are not zero. The test on stats[0] above has already
    // returned when all are zero, so the divisor is at least 1.
    return avgError / (pixelCount * 3 - stats[0]);
}

// Same sampling for other formats, but with one count per pixel: the absolute differences of the
// three channels are summed. The scale therefore differs from the 24-bit version, which is why the
// two have separate thresholds.
template <class T>
unsigned long vncEncodeTight::DetectSmoothImageT(int w, int h) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    const int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    const rdr::U32 max[3] = {rdr::U32(pf.redMax), rdr::U32(pf.greenMax), rdr::U32(pf.blueMax)};
    const T* buf = reinterpret_cast<const T*>(m_piece.data());
    unsigned long stats[256] = {};
    unsigned long pixelCount = 0;
    int x = 0, y = 0;
    while (y < h && x < w) {
        for (int d = 0; d < h - y && d < w - x - kDetectSubrowWidth; d++) {
            rdr::U32 v = value(buf[size_t(y + d) * size_t(w) + size_t(x + d)]);
            int left[3];
            for (int c = 0; c < 3; c++) left[c] = int((v >> shift[c]) & max[c]);
            for (int dx = 1; dx <= kDetectSubrowWidth; dx++) {
                v = value(buf[size_t(y + d) * size_t(w) + size_t(x + d + dx)]);
                int sum = 0;
                for (int c = 0; c < 3; c++) {
                    const int now = int((v >> shift[c]) & max[c]);
                    sum += std::abs(now - left[c]);
                    left[c] = now;
                }
                // Channels may be wider than 8 bits and three are summed, so the value is capped
                // to the last slot.
                stats[std::min(sum, 255)]++;
                pixelCount++;
            }
        }
        if (w > h)
            x += h;
        else
            y += w;
    }
    if (pixelCount == 0 || (stats[0] + stats[1]) * 100 / pixelCount >= 90) return 0;
    unsigned long avgError = 0;
    for (int c = 1; c < 8; c++) {
        avgError += stats[c] * unsigned(c * c);
        if (stats[c] == 0 || stats[c] > stats[c - 1] * 2) return 0;
    }
    for (int c = 8; c < 256; c++) avgError += stats[c] * unsigned(c * c);
    return avgError / (pixelCount - stats[0]);
}

// Converts one row to the 8-bit red, green, blue triples given to the JPEG compressor. Narrower
// channels are scaled to the full range: 16 of 31 becomes 16 * 255 / 31 = 131. Pixels must be 2 or
// 4 bytes wide. The lower bound of 1 on each maximum avoids a division by zero for an absent
// channel.
void vncEncodeTight::PrepareRowForJpeg(const rdr::U8* src, int w, rdr::U8* dst) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    for (int x = 0; x < w; x++) {
        rdr::U32 raw = 0;
        if (m_bytesPerPixel == 4) {
            std::memcpy(&raw, src + size_t(x) * 4, 4);
        } else {
            rdr::U16 s;
            std::memcpy(&s, src + size_t(x) * 2, 2);
            raw = s;
        }
        const rdr::U32 v = value(raw);
        if (m_usePixelFormat24) {
            *dst++ = rdr::U8(v >> pf.redShift);
            *dst++ = rdr::U8(v >> pf.greenShift);
            *dst++ = rdr::U8(v >> pf.blueShift);
        } else {
            *dst++ = rdr::U8(((v >> pf.redShift) & rdr::U32(pf.redMax)) * 255 / rdr::U32(std::max(pf.redMax, 1)));
            *dst++ = rdr::U8(((v >> pf.greenShift) & rdr::U32(pf.greenMax)) * 255 /
                             rdr::U32(std::max(pf.greenMax, 1)));
            *dst++ = rdr::U8(((v >> pf.blueShift) & rdr::U32(pf.blueMax)) * 255 / rdr::U32(std::max(pf.blueMax, 1)));
        }
    }
}

// Compresses straight into m_dest, asking for rows one at a time. The capacity is the raw size of
// the piece, so a JPEG that saves nothing is not used.
int vncEncodeTight::SendJpegRect(int w, int h, int quality) {
    if (m_bytesPerPixel == 1) return SendFullColorRect(w, h);
    const size_t capacity = size_t(w) * size_t(h) * size_t(m_bytesPerPixel);
    std::vector<rdr::U8> row(size_t(w) * 3);
    const size_t rowBytes = size_t(w) * size_t(m_bytesPerPixel);
    const long jpegLen = tightJpegCompress(w, h, quality, m_dest.data(), capacity, [&](int y, rdr::U8* out) {
        PrepareRowForJpeg(m_piece.data() + size_t(y) * rowBytes, w, out);
    });
    // Larger than the raw piece (or failed): full colour instead.
    if (jpegLen < 0) return SendFullColorRect(w, h);
    // Added after compression has succeeded, since the fallback above writes its own control byte.
    SendTightHeader(0x90);
    SendCompressedData(int(jpegLen));
    return int(jpegLen);
}

// Compresses data into m_dest and appends the length to m_header, so the control and filter bytes
// must already be there. Each stream is opened on first use and then continues across rectangles.
// The control bytes sent here never ask the viewer to reset a stream, so the encoder must not
// restart one either.
int vncEncodeTight::CompressData(int streamId, const rdr::U8* data, int dataLen, int zlibLevel, int zlibStrategy) {
    // Tight sends data shorter than 12 bytes uncompressed and without a length; the viewer knows
    // the size from the rectangle and the filter.
    if (dataLen < 12) {
        std::memcpy(m_dest.data(), data, size_t(dataLen));
        return dataLen;
    }
    z_stream* zs = &m_zs[streamId];
    if (!m_zsActive[streamId]) {
        if (deflateInit2(zs, zlibLevel, Z_DEFLATED, 15, 9, zlibStrategy) != Z_OK) return -1;
        m_zsActive[streamId] = true;
        m_zsLevel[streamId] = zlibLevel;
        m_zsStrategy[streamId] = zlibStrategy;
    }
    const size_t window = size_t(dataLen) + size_t(dataLen) / 100 + 16;
    if (m_dest.size() < window) m_dest.resize(window);
    // Input and output are set before deflateParams, because it may compress input with the old
    // settings and write the result.
    zs->next_in = const_cast<Bytef*>(data);
    zs->avail_in = uInt(dataLen);
    zs->next_out = m_dest.data();
    zs->avail_out = uInt(window);
    zs->data_type = Z_BINARY;
    if (m_zsLevel[streamId] != zlibLevel || m_zsStrategy[streamId] != zlibStrategy) {
        if (deflateParams(zs, zlibLevel, zlibStrategy) != Z_OK) return -1;
        m_zsLevel[streamId] = zlibLevel;
        m_zsStrategy[streamId] = zlibStrategy;
    }
    // The flush ends on a byte boundary, so the viewer can decode this piece without waiting for
    // the next. A full output buffer counts as failure, as more output could still be pending.
    if (deflate(zs, Z_FULL_FLUSH) != Z_OK || zs->avail_in != 0 || zs->avail_out == 0) return -1;
    const int compressed = int(window - zs->avail_out);
    SendCompressedData(compressed);
    return compressed;
}

// Writes the length in one to three bytes, low bits first: 7, 7 and 8 bits, with the top bit of
// the first two marking that another follows. 10000 becomes 0x90 0x4E, as 16 + 78 * 128. The
// largest length that fits is 4194303.
void vncEncodeTight::SendCompressedData(int compressedLen) {
    SendTightHeader(rdr::U8(compressedLen & 0x7F));
    if (compressedLen > 0x7F) {
        m_header.back() |= 0x80;
        SendTightHeader(rdr::U8(compressedLen >> 7 & 0x7F));
        if (compressedLen > 0x3FFF) {
            m_header.back() |= 0x80;
            SendTightHeader(rdr::U8(compressedLen >> 14 & 0xFF));
        }
    }
}

}  // namespace rfb
