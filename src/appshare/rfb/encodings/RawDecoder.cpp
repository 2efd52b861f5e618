/*
 * Reads raw pixels band by band, so that a large rectangle does not need a buffer of its full
 * size.
 */
#include "appshare/rfb/encodings/RawDecoder.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/connection/streamUtil.h"

#include <algorithm>

namespace rfb {

Decoder* RawDecoder::create(CMsgReader* reader) {
    return new RawDecoder(reader);
}

void RawDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    const int w = r.width();
    // Also keeps a zero width out of the division below.
    if (r.is_empty()) return;
    int nPixels = 0;
    rdr::U8* buf = reader->getImageBuf(w, w * r.height(), &nPixels);
    // A buffer of 1050 pixels takes 10 rows of width 100 per band; the last band may be lower.
    const int rowsPerBand = std::max(1, nPixels / w);
    const int bytesPerRow = w * (reader->bpp() / 8);
    rdr::InStream* is = reader->getInStream();
    for (int y = r.tl.y; y < r.br.y; y += rowsPerBand) {
        const int rows = std::min(rowsPerBand, r.br.y - y);
        readBytesExact(is, buf, rdr::U32(rows * bytesPerRow));
        handler->imageRect(Rect(r.tl.x, y, r.br.x, y + rows), buf);
    }
}

}  // namespace rfb
