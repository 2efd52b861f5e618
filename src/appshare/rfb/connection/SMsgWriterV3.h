// The version-3 writer of the sharing side. An update started with a count writes its header
// at once; one started without a count is buffered in an update stream and gets its header,
// with the count of what was written, at its end. Such an update of more rectangles than one
// header can count leaves as several FramebufferUpdate messages. A pending cursor change and
// a pending desktop size ride with the next update.
#pragma once

#include "appshare/rfb/connection/SMsgWriter.h"

#include <memory>

namespace rdr {
class MemOutStream;
}

namespace rfb {

class SMsgWriterV3 : public SMsgWriter {
public:
    // The most rectangles one message of an update started without a count holds: the count
    // field has 16 bits, and 0xFFFF would read as "ended by LastRect".
    static constexpr int kMaxRectsPerMessage = 0xFFFE;

    // Both are borrowed and outlive the writer.
    SMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~SMsgWriterV3() override;

    void writeServerInit() override;
    bool writeSetDesktopSize() override;
    void cursorChange(WriteSetCursorCallback* cb) override;
    void writeSetCursor(int width, int height, const Point& hotspot, void* data, void* mask) override;
    bool needFakeUpdate() override;
    void writeFramebufferUpdateStart(int nRects) override;
    void writeFramebufferUpdateStart() override;
    void writeFramebufferUpdateEnd() override;
    void startRect(const Rect& r, unsigned int encoding) override;
    void endRect() override;
    void writeLastRect() override;

protected:
    // Throws rdr::Exception "startMsg called while writing an update?" while an update is
    // being buffered; otherwise writes the type byte.
    void startMsg(int type) override;
    void endMsg() override;

    // The common end of an update: a pending desktop-size rectangle, the LastRect of an
    // uncounted update, and the check of the announced count.
    void finishUpdateRects();
    // Counts one more rectangle of the current update; more than a non-zero announced count
    // throws rdr::Exception `outOfSync`. In an update started without a count, the rectangle
    // after kMaxRectsPerMessage starts the next message (continueUpdate).
    void countRect(const char* outOfSync);
    // Ends the message of the rectangles written so far and opens the next FramebufferUpdate
    // of the same update; nRectsInUpdate still counts the rectangles of the ended message.
    virtual void continueUpdate();
    // Calls and forgets the pending cursor change, which writes its rectangle.
    void writePendingCursor();

    int nRectsInUpdate = 0;
    int nRectsInHeader = 0;

private:
    // The buffered rectangles to the real stream behind their header; the output stays there.
    void writeBufferedRects();

    std::unique_ptr<rdr::MemOutStream> updateOS;
    rdr::OutStream* realOS;
    WriteSetCursorCallback* wsccb = nullptr;
    bool needSetDesktopSize = false;
};

}  // namespace rfb
