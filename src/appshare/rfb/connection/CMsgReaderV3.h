// The version-3 reader of the sharing side's messages: ServerInit, then one message or one
// rectangle per readMsg. An update's rectangles are counted down across calls (and chunks);
// a LastRect ends the update at once.
#pragma once

#include "appshare/rfb/connection/CMsgReader.h"

namespace rfb {

class CMsgReaderV3 : public CMsgReader {
public:
    // Both are borrowed and outlive the reader.
    CMsgReaderV3(CMsgHandler* handler, rdr::InStream* is);
    ~CMsgReaderV3() override = default;

    // Size (bounded by the "MaxDesktopWidth" x "MaxDesktopHeight" setting), pixel format
    // (checked), name, then serverInit on the handler.
    void readServerInit() override;
    // Types 0 to 3, or the next rectangle while an update is open; any other type prints
    // "unknown message type %d" on stderr and throws rdr::Exception "unknown message type".
    void readMsg() override;

    // Rectangles still to come in the current update.
    int rectsLeft() const { return nUpdateRectsLeft; }

protected:
    // Reads one rectangle header and the rectangle, and ends the update when it was the last.
    void readUpdateRect();
    // The update header after its type byte.
    void readUpdateHeader();

    int nUpdateRectsLeft = 0;
};

}  // namespace rfb
