#include "appshare/rfb/encodings/RawEncoder.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/pixels/ImageGetter.h"

namespace rfb {

Encoder* RawEncoder::create(SMsgWriter* writer) {
    return new RawEncoder(writer);
}

bool RawEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    const int w = r.width();
    const int h = r.height();
    writer->startRect(r, encodingRaw);
    if (w > 0 && h > 0) {
        const int bytesPerRow = w * (writer->bpp() / 8);
        rdr::OutStream* os = writer->getOutStream();
        // The rows go from the image getter straight into the stream, as many as it has room
        // for at a time; there is no buffer between them.
        for (int y = r.tl.y; y < r.br.y;) {
            const int rows = os->check(bytesPerRow, r.br.y - y);
            ig->getImage(os->getptr(), Rect(r.tl.x, y, r.br.x, y + rows));
            os->setptr(os->getptr() + rows * bytesPerRow);
            y += rows;
        }
    }
    writer->endRect();
    return true;
}

}  // namespace rfb
