// The sharing side's writer of its messages: one method per message, and the framebuffer
// update as a start, rectangles and an end. The encoders are created through the encoder
// registry on first use, one per encoding number, and write their rectangles through the
// writer's startRect and endRect. Per-encoding counts are logged when the writer goes.
// The version-3 and host forms decide how an update's header and rectangles are framed.
//
// Threads: used on the sharer's connection thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/ImageBuf.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/ColourMapWriter.h"
#include "appshare/rfb/pixels/Rect.h"

#include <cstdint>

namespace rdr {
class OutStream;
}

namespace rfb {

class ColourMap;
class ConnParams;
class Encoder;
class ImageGetter;
class PixelFormat;
class Region;
class WriteSetCursorCallback;
struct UpdateInfo;

class SMsgWriter : public ColourMapWriter {
public:
    virtual ~SMsgWriter();
    SMsgWriter(const SMsgWriter&) = delete;
    SMsgWriter& operator=(const SMsgWriter&) = delete;

    // Size, pixel format and name from the connection parameters.
    virtual void writeServerInit() = 0;
    // Entries first ... first + n - 1 of `cm`.
    void writeSetColourMapEntries(int first, int n, ColourMap* cm) override;
    virtual void writeBell();
    virtual void writeServerCutText(const char* text, int length);
    // Marks a desktop-size rectangle for the next update; false when the client cannot take
    // one.
    virtual bool writeSetDesktopSize() = 0;
    // The next update writes the cursor through `cb` (borrowed).
    virtual void cursorChange(WriteSetCursorCallback* cb) = 0;
    // The Cursor pseudo-rectangle: width x height pixels from `data` and the mask from `mask`;
    // nothing without a pending cursor change.
    virtual void writeSetCursor(int width, int height, const Point& hotspot, void* data, void* mask) = 0;
    // Something is pending that must go out even without changed pixels.
    virtual bool needFakeUpdate();
    // A whole update with a counted header.
    virtual void writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updatedRegion);
    // The copied rectangles (in the order that keeps overlapping copies right), then the
    // changed ones; `*updatedRegion` ends up holding exactly what was sent.
    virtual void writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updatedRegion);
    // Starts an update announcing `nRects` rectangles (0xFFFF: uncounted, ended by LastRect).
    virtual void writeFramebufferUpdateStart(int nRects) = 0;
    // Starts an update whose count is known only at its end.
    virtual void writeFramebufferUpdateStart() = 0;
    virtual void writeFramebufferUpdateEnd() = 0;
    // `r` in the connection's current encoding.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual);
    // `r` through the encoder of `encoding`; false when only `*actual` was written. An
    // encoding without an encoder throws rdr::Exception.
    virtual bool writeRect(const Rect& r, unsigned int encoding, ImageGetter* ig, Rect* actual);
    virtual void writeCopyRect(const Rect& r, int srcX, int srcY);

    // The rectangle framing that encoders use around their payload.
    virtual void startRect(const Rect& r, unsigned int encoding) = 0;
    virtual void endRect() = 0;
    virtual void writeLastRect() = 0;

    // A scratch buffer of at least `required` pixels (towards `requested`, cut to the ideal
    // size), kept and grown, never shrunk; its size in pixels goes to `*nPixels`.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    int bpp() const;

    rdr::OutStream* getOutStream() const { return os; }
    ConnParams* getConnParams() const { return cp; }

    // Statistics of what was sent.
    int updatesSent() const { return updatesSent_; }
    int64_t rectsSent(unsigned int encoding) const {
        return encoding <= encodingMax ? rectsSent_[encoding] : 0;
    }
    int64_t bytesSent(unsigned int encoding) const {
        return encoding <= encodingMax ? bytesSent_[encoding] : 0;
    }
    int64_t rawBytesEquivalent() const { return rawBytesEquivalent_; }

protected:
    // Both are borrowed and outlive the writer.
    SMsgWriter(ConnParams* cp, rdr::OutStream* os);

    // The type byte of a message; the version-3 form refuses it inside a buffered update.
    virtual void startMsg(int type) = 0;
    // Ends a message: the stream is flushed, so that the message leaves as one chunk.
    virtual void endMsg() = 0;

    // Statistics of one rectangle: the raw-bytes equivalent at its start, its bytes and count
    // at its end.
    void noteRectStart(const Rect& r, unsigned int encoding);
    void noteRectEnd();
    void noteUpdateSent() { updatesSent_++; }
    // Destroys the encoder of `encoding`, so that the next rectangle gets a new one.
    void forgetEncoder(unsigned int encoding);

    int imageBufIdealSize = 0;
    ConnParams* cp;
    rdr::OutStream* os;

private:
    Encoder* encoders[encodingMax + 1] = {};
    int lenBeforeRect = 0;
    unsigned int currentEncoding = 0;
    int updatesSent_ = 0;
    // 64 bits: a long session sends more than 2 GiB of one encoding.
    int64_t bytesSent_[encodingMax + 1] = {};
    int64_t rectsSent_[encodingMax + 1] = {};
    int64_t rawBytesEquivalent_ = 0;
    ImageBuf imageBuf;
};

}  // namespace rfb
