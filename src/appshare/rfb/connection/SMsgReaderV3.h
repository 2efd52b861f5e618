// The version-3 reader of the viewer's messages: ClientInit, then one message per readMsg.
#pragma once

#include "appshare/rfb/connection/SMsgReader.h"

namespace rfb {

class SMsgReaderV3 : public SMsgReader {
public:
    // Both are borrowed and outlive the reader.
    SMsgReaderV3(SMsgHandler* handler, rdr::InStream* is);
    ~SMsgReaderV3() override = default;

    // The shared flag.
    void readClientInit() override;
    // Types 0, 2, 3, 4, 5 and 6; any other prints "unknown message type %d" on stderr and
    // throws rdr::Exception "unknown message type".
    void readMsg() override;
};

}  // namespace rfb
