// The viewer's writer: the version-3 client writer over the session-backed output stream, so
// that each message leaves as one chunk. This viewer sends ClientInit, update requests and,
// where allowed, input and clipboard text; never SetPixelFormat or SetEncodings.
//
// Threads: used on the viewer's connection thread only.
#pragma once

#include "appshare/rfb/connection/CMsgWriterV3.h"

class CVNCClientMsgWriter : public rfb::CMsgWriterV3 {
public:
    // Both are borrowed and outlive the writer.
    CVNCClientMsgWriter(rfb::ConnParams* cp, rdr::OutStream* os);
    ~CVNCClientMsgWriter() override = default;
};
