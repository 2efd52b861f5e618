/*
 * Writes the simple messages and drives a framebuffer update: copied rectangles first, then
 * changed ones, each of these through the encoder kept for its encoding number. The derived writer
 * supplies the framing through startMsg, endMsg, startRect and endRect. Its startRect and endRect
 * are expected to call noteRectStart and noteRectEnd, which gather the statistics that the
 * destructor logs.
 */
#include "appshare/rfb/connection/SMsgWriter.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/msgTypes.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/pixels/ColourMap.h"
#include "appshare/rfb/pixels/Region.h"
#include "appshare/rfb/pixels/UpdateTracker.h"

#include <algorithm>
#include <vector>

namespace rfb {

namespace {

LogWriter vlog("SMsgWriter");

}  // namespace

SMsgWriter::SMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

SMsgWriter::~SMsgWriter() {
    vlog.info("framebuffer updates %d", updatesSent_);
    int64_t bytes = 0;
    for (int i = 0; i <= encodingMax; i++) {
        if (rectsSent_[i]) {
            vlog.info("  %s rects %lld, bytes %lld", encodingName(i), static_cast<long long>(rectsSent_[i]),
                      static_cast<long long>(bytesSent_[i]));
        }
        // CopyRect bytes stay out of the sum because noteRectStart adds no raw equivalent for
        // them; counting them on one side only would distort the ratio.
        if (i != encodingCopyRect) bytes += bytesSent_[i];
    }
    vlog.info("  raw bytes equivalent %lld, compression ratio %f",
              static_cast<long long>(rawBytesEquivalent_),
              bytes ? double(rawBytesEquivalent_) / double(bytes) : 0.0);
    for (Encoder*& e : encoders) {
        delete e;
        e = nullptr;
    }
}

void SMsgWriter::writeSetColourMapEntries(int first, int n, ColourMap* cm) {
    // The body is a padding byte, two 16-bit fields and 6 bytes per entry, so 256 entries make 1 +
    // 1 + 4 + 1536 = 1542 bytes with the type.
    startMsg(msgTypeSetColourMapEntries);
    os->pad(1);
    os->writeU16(rdr::U16(first));
    os->writeU16(rdr::U16(n));
    for (int i = first; i < first + n; i++) {
        int r = 0, g = 0, b = 0;
        cm->lookup(i, &r, &g, &b);
        os->writeU16(rdr::U16(r));
        os->writeU16(rdr::U16(g));
        os->writeU16(rdr::U16(b));
    }
    endMsg();
}

void SMsgWriter::writeBell() {
    startMsg(msgTypeBell);
    endMsg();
}

void SMsgWriter::writeServerCutText(const char* text, int length) {
    startMsg(msgTypeServerCutText);
    writeCutText(os, text, length);
    endMsg();
}

bool SMsgWriter::needFakeUpdate() {
    return false;
}

void SMsgWriter::writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updatedRegion) {
    // The announced count allows one rectangle on the wire for each one in the two regions; the
    // version-3 countRect throws when more are started.
    writeFramebufferUpdateStart(ui.copied.numRects() + ui.changed.numRects());
    writeRects(ui, ig, updatedRegion);
    writeFramebufferUpdateEnd();
}

void SMsgWriter::writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updatedRegion) {
    std::vector<Rect> rects;
    // Starts from everything requested; the loop over the changed rectangles below corrects it
    // where an encoder wrote less.
    updatedRegion->copyFrom(ui.changed);
    updatedRegion->assign_union(ui.copied);

    // Copies go first because the client takes their pixels from its own framebuffer, where
    // changed pixels sent earlier could already have overwritten a source. The signs of the delta
    // choose the order, so that one copy does not destroy the source of a later one.
    ui.copied.get_rects(&rects, ui.copy_delta.x <= 0, ui.copy_delta.y <= 0);
    // The source is the destination minus the delta: a rectangle now at x = 100 with a delta of 30
    // is copied from x = 70.
    for (const Rect& r : rects) writeCopyRect(r, r.tl.x - ui.copy_delta.x, r.tl.y - ui.copy_delta.y);

    rects.clear();
    ui.changed.get_rects(&rects);
    for (const Rect& r : rects) {
        Rect actual;
        if (!writeRect(r, ig, &actual)) {
            // The whole rectangle is taken out before the written part is put back, so the unsent
            // rest does not count as updated.
            updatedRegion->assign_subtract(Region(r));
            updatedRegion->assign_union(Region(actual));
        }
    }
}

bool SMsgWriter::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    return writeRect(r, unsigned(cp->currentEncoding()), ig, actual);
}

bool SMsgWriter::writeRect(const Rect& r, unsigned int encoding, ImageGetter* ig, Rect* actual) {
    // A negative current encoding arrives here as a huge unsigned number, so this one test guards
    // both ends of the array.
    if (encoding > unsigned(encodingMax))
        throw rdr::Exception("SMsgWriter::writeRect: no encoder for encoding");
    if (!encoders[encoding]) {
        encoders[encoding] = Encoder::createEncoder(encoding, this);
        if (!encoders[encoding]) throw rdr::Exception("SMsgWriter::writeRect: no encoder for encoding");
    }
    return encoders[encoding]->writeRect(r, ig, actual);
}

void SMsgWriter::forgetEncoder(unsigned int encoding) {
    if (encoding > unsigned(encodingMax)) return;
    // Deleting a null entry does nothing, so an encoding that was never used may be passed.
    // Clearing the slot makes writeRect create a fresh encoder.
    delete encoders[encoding];
    encoders[encoding] = nullptr;
}

void SMsgWriter::writeCopyRect(const Rect& r, int srcX, int srcY) {
    startRect(r, encodingCopyRect);
    os->writeU16(rdr::U16(srcX));
    os->writeU16(rdr::U16(srcY));
    endRect();
}

rdr::U8* SMsgWriter::getImageBuf(int required, int requested, int* nPixels) {
    return imageBuf.get(required, requested, imageBufIdealSize, bpp() / 8, nPixels);
}

int SMsgWriter::bpp() const {
    return cp->pf().bpp;
}

void SMsgWriter::noteRectStart(const Rect& r, unsigned int encoding) {
    currentEncoding = encoding;
    lenBeforeRect = os->length();
    // The raw equivalent is the 12-byte rectangle header plus the plain pixels: 10 x 10 at 32 bits
    // per pixel adds 12 + 400 = 412. Widening the first factor keeps the product from overflowing
    // an int.
    if (encoding != unsigned(encodingCopyRect))
        rawBytesEquivalent_ += 12 + int64_t(r.width()) * r.height() * (bpp() / 8);
}

void SMsgWriter::noteRectEnd() {
    if (currentEncoding <= unsigned(encodingMax)) {
        bytesSent_[currentEncoding] += os->length() - lenBeforeRect;
        rectsSent_[currentEncoding]++;
    }
}

}  // namespace rfb
