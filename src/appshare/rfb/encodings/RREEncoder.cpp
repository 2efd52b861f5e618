/*
 * Codes a rectangle as one background pixel plus solid subrectangles, or hands it to the Raw
 * encoding. writeRect copies the pixels into the writer's image buffer, and rreEncode picks a
 * background and collects the subrectangles in `mos`. Nothing reaches the real stream until the
 * result is known, because the count goes ahead of the subrectangles and because a failed attempt
 * must leave no trace there.
 */
#include "appshare/rfb/encodings/RREEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/encodings/SubrectSearch.h"
#include "appshare/rfb/pixels/ImageGetter.h"

#include <cstring>

namespace rfb {

namespace {

// Background choice: up to four distinct values are counted, and the scan stops at the first
// pixel of a fifth; the most frequent wins, the earlier one on a tie.
template <class T>
T chooseBackground(const T* data, int n) {
    // Zeroed so that an area without pixels yields 0 as its background.
    T values[4] = {};
    int counts[4] = {};
    int kept = 0;
    // By runs of one value: the counts are the same as pixel by pixel, in far fewer steps.
    for (int i = 0; i < n;) {
        const T v = data[i];
        int run = 1;
        while (i + run < n && data[i + run] == v) run++;
        int j = 0;
        while (j < kept && values[j] != v) j++;
        if (j < kept) {
            counts[j] += run;
        } else if (kept < 4) {
            values[kept] = v;
            counts[kept++] = run;
        } else {
            break;
        }
        i += run;
    }
    int best = 0;
    for (int j = 1; j < kept; j++)
        if (counts[j] > counts[best]) best = j;
    return values[best];
}

// One subrectangle: pixel, x, y, width, height.
template <class T>
void writeSubrect(rdr::OutStream* os, T colour, int x, int y, int w, int h) {
    // Room for the whole record is reserved at once, since the bytes are stored through the raw
    // pointer and setptr then commits them.
    os->check(int(sizeof(T)) + 8);
    rdr::U8* p = os->getptr();
    std::memcpy(p, &colour, sizeof(T));
    p += sizeof(T);
    for (int v : {x, y, w, h}) {
        *p++ = rdr::U8(v >> 8);
        *p++ = rdr::U8(v);
    }
    os->setptr(p);
}

// The limit is w * h bytes whatever the pixel size, so at 32 bits RRE is given up at a quarter of
// the raw size. It is tested only after a subrectangle: a solid or empty area returns 0 even when
// its background pixel alone exceeds the limit.
template <class T>
int rreEncode(T* data, int w, int h, rdr::OutStream* os) {
    const T bg = chooseBackground(data, w * h);
    const int limit = w * h;
    os->writeBytes(&bg, sizeof(T));
    int written = int(sizeof(T));
    int nSubrects = 0;
    for (int y = 0; y < h; y++) {
        T* row = data + y * w;
        const T* const rowEnd = row + w;
        int x = 0;
        for (;;) {
            const T* p = row + x;
            while (p != rowEnd && *p == bg) ++p;
            if (p == rowEnd) break;
            x = int(p - row);
            const T colour = row[x];
            int sw, sh;
            findSubrect(data, w, h, x, y, colour, &sw, &sh);
            writeSubrect(os, colour, x, y, sw, sh);
            nSubrects++;
            written += int(sizeof(T)) + 8;
            if (written > limit) return -1;
            // The rest of the scan must see these rows as background, or the same pixels would be
            // sent twice.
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
    // The stream is reused between rectangles, so the bytes of the previous one have to go first.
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
    // The pixels in `buf` may be overwritten by now, so Raw gets the image getter and not the
    // buffer.
    if (nSubrects < 0) return writer->writeRect(r, encodingRaw, ig, actual);
    writer->startRect(r, encodingRRE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(rdr::U32(nSubrects));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    return true;
}

}  // namespace rfb
