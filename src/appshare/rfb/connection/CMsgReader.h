// The viewer's reader of the sharing side's messages: each call reads one message, or one
// rectangle of an update, and delivers it to the handler; the decoders, created through the
// decoder registry on first use (one per encoding number), deliver the pixels. The
// version-3 form adds ServerInit and the dispatch; the viewer's form (CVNCClientMsgReader)
// adds what this system's protocol changes.
//
// Threads: used on the viewer's connection thread only.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/ImageBuf.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/Rect.h"

namespace rdr {
class InStream;
}

namespace rfb {

class CMsgHandler;
class Decoder;

class CMsgReader {
public:
    virtual ~CMsgReader();
    CMsgReader(const CMsgReader&) = delete;
    CMsgReader& operator=(const CMsgReader&) = delete;

    virtual void readServerInit() = 0;
    // One message, or one rectangle of the current update.
    virtual void readMsg() = 0;

    // A scratch buffer for decoders of at least `required` pixels (towards `requested`, cut to
    // the ideal size), kept and grown, never shrunk; its size in pixels goes to `*nPixels`.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    int bpp() const;

    // The stream decoders read from.
    rdr::InStream* getInStream() const { return is; }

protected:
    // Both are borrowed and outlive the reader.
    CMsgReader(CMsgHandler* handler, rdr::InStream* is);

    virtual void readSetColourMapEntries();
    virtual void readBell();
    // A text above 256 KiB is skipped and reported on stderr.
    virtual void readServerCutText();
    virtual void readFramebufferUpdateStart();
    virtual void readFramebufferUpdateEnd();
    // One rectangle whose header was read: bounds checked, then decoded.
    virtual void readRect(const Rect& r, unsigned int encoding);
    // The source point; an area reaching outside the framebuffer throws "Rect too big".
    virtual void readCopyRect(const Rect& r);
    // Pixels and mask of the cursor, checked against what the stream holds before anything
    // is allocated.
    virtual void readSetCursor(int width, int height, const Point& hotspot);

    // Throws "Rect too big" (after a line on stderr) when `r` reaches beyond the framebuffer.
    void checkRectBounds(const Rect& r) const;
    // Decodes `r` with the decoder of `encoding`; "Unknown rect encoding" without one.
    void decodeRect(const Rect& r, unsigned int encoding);
    // Throws when a framebuffer size from the wire is above the "MaxDesktopWidth" x
    // "MaxDesktopHeight" setting.
    static void checkDesktopSize(int width, int height);
    // Destroys the decoder of `encoding`, so that the next rectangle gets a new one.
    void forgetDecoder(unsigned int encoding);
    // Swaps the stream decoders read from (the viewer's reader lends them a view of one
    // payload); returns the previous one.
    rdr::InStream* setInStream(rdr::InStream* stream);

    int imageBufIdealSize = 0;
    CMsgHandler* handler;
    rdr::InStream* is;

private:
    Decoder* decoders[encodingMax + 1] = {};
    ImageBuf imageBuf;
};

}  // namespace rfb
