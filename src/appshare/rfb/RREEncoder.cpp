/*
 * Encodes a rectangle as one background colour plus a list of single-coloured subrectangles.
 * writeRect fetches the pixels into the writer's buffer and encodes them into the side stream mos,
 * and touches the real output only once the result is known to be small enough. Otherwise the
 * whole rectangle goes out as raw.
 */
#include "appshare/rfb/RREEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ImageGetter.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/SubrectSearch.h"

namespace rfb {

namespace {

// Background choice: up to four distinct values are counted, and the scan stops at the first
// pixel of a fifth; the most frequent wins, the earlier one on a tie.
template <class T>
T chooseBackground(const T* data, int n) {
    T values[4] = {};
    int counts[4] = {};
    int kept = 0;
    for (int i = 0; i < n; i++) {
        int j = 0;
        while (j < kept && values[j] != data[i]) j++;
        if (j < kept) {
            counts[j]++;
        } else if (kept < 4) {
            values[kept] = data[i];
            counts[kept++] = 1;
        } else {
            // Stopping early can miss the most frequent value: for 1 2 3 4 5 5 5 the scan ends at
            // the first 5 and 1 wins the tie. That costs size only, since any background gives a
            // correct encoding.
            break;
        }
    }
    int best = 0;
    for (int j = 1; j < kept; j++)
        if (counts[j] > counts[best]) best = j;
    return values[best];
}

template <class T>
int rreEncode(T* data, int w, int h, rdr::OutStream* os) {
    const T bg = chooseBackground(data, w * h);
    const int start = os->length();
    // The budget is w * h bytes at every depth. For 10x10 pixels of 8 bits it is 100: the
    // background takes 1 byte and each subrectangle 9, so 11 of them fit exactly and the twelfth,
    // at 109, gives up with -1.
    const int limit = w * h;
    os->writeBytes(&bg, sizeof(T));
    int nSubrects = 0;
    for (int y = 0; y < h; y++) {
        T* row = data + y * w;
        int x = 0;
        while (x < w) {
            if (row[x] == bg) {
                x++;
                continue;
            }
            const T colour = row[x];
            int sw, sh;
            findSubrect(data, w, h, x, y, colour, &sw, &sh);
            os->writeBytes(&colour, sizeof(T));
            // Positions are relative to the rectangle's own corner, not to the desktop.
            os->writeU16(rdr::U16(x));
            os->writeU16(rdr::U16(y));
            os->writeU16(rdr::U16(sw));
            os->writeU16(rdr::U16(sh));
            nSubrects++;
            if (os->length() - start > limit) return -1;
            // The rows below are still to be scanned, so the pixels just covered become background
            // there, or they would be sent again. In the current row x += sw steps past them. This
            // overwrites the caller's pixels.
            clearSubrectBelowFirstRow(data, w, x, y, sw, sh, bg);
            x += sw;
        }
    }
    return nSubrects;
}

}  // namespace

int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os) {
    return rreEncode(data, w, h, os);
}
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os) {
    return rreEncode(data, w, h, os);
}
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os) {
    return rreEncode(data, w, h, os);
}

Encoder* RREEncoder::create(SMsgWriter* writer) {
    return new RREEncoder(writer);
}

bool RREEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int w = r.width();
    const int h = r.height();
    rdr::U8* buf = writer->getImageBuf(w * h);
    ig->getImage(buf, r);
    mos.clear();
    int nSubrects;
    switch (writer->bpp()) {
        case 8:
            nSubrects = rreEncode8(buf, w, h, &mos);
            break;
        case 16:
            nSubrects = rreEncode16(reinterpret_cast<rdr::U16*>(buf), w, h, &mos);
            break;
        case 32:
            nSubrects = rreEncode32(reinterpret_cast<rdr::U32*>(buf), w, h, &mos);
            break;
        default:
            nSubrects = -1;
            break;
    }
    // The raw path gets ig rather than buf, because encoding has already altered the pixels in
    // buf.
    if (nSubrects < 0) return writer->writeRect(r, encodingRaw, ig, actual);
    writer->startRect(r, encodingRRE);
    rdr::OutStream* os = writer->getOutStream();
    // The count precedes the subrectangles on the wire but is known only after encoding, which is
    // why the body was collected in mos first.
    os->writeU32(rdr::U32(nSubrects));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    return true;
}

}  // namespace rfb
