/*
 * Sends a rectangle's pixels unencoded, fetching and writing them in bands of whole rows when the
 * writer's buffer cannot hold them all.
 */
#include "appshare/rfb/RawEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ImageGetter.h"
#include "appshare/rfb/SMsgWriter.h"

#include <algorithm>

namespace rfb {

Encoder* RawEncoder::create(SMsgWriter* writer) {
    return new RawEncoder(writer);
}

bool RawEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    const int w = r.width();
    const int h = r.height();
    writer->startRect(r, encodingRaw);
    // An empty rectangle still gets its header and end, and a zero width never reaches the
    // division below.
    if (w > 0 && h > 0) {
        int nPixels = 0;
        rdr::U8* buf = writer->getImageBuf(w, w * h, &nPixels);
        // With w = 100, h = 50 and a buffer of 2048 pixels, a band has 20 rows, so the loop sends
        // 20, 20 and 10.
        const int rowsPerBand = std::max(1, nPixels / w);
        const int bytesPerRow = w * (writer->bpp() / 8);
        rdr::OutStream* os = writer->getOutStream();
        for (int y = r.tl.y; y < r.br.y; y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, r.br.y - y);
            ig->getImage(buf, Rect(r.tl.x, y, r.br.x, y + rows));
            os->writeBytes(buf, rows * bytesPerRow);
        }
    }
    writer->endRect();
    return true;
}

}  // namespace rfb
