// The sharer's reader of the viewer's messages over the session-backed input stream, which
// holds one received chunk at a time.
//
// Threads: used on the sharer's connection thread only.
#pragma once

#include "appshare/rfb/connection/SMsgReaderV3.h"

namespace VNCHOST {

class CVNCHostInStream;

class CVNCHostMsgReader : public rfb::SMsgReaderV3 {
public:
    // Both are borrowed and outlive the reader.
    CVNCHostMsgReader(rfb::SMsgHandler* handler, CVNCHostInStream* is);
    ~CVNCHostMsgReader() override = default;

    CVNCHostInStream* hostInStream() const { return m_pHostInStream; }

private:
    CVNCHostInStream* m_pHostInStream;
};

}  // namespace VNCHOST
