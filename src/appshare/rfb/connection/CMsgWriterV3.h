// The version-3 writer of the viewer: ClientInit, and every message flushed as it ends.
#pragma once

#include "appshare/rfb/connection/CMsgWriter.h"

namespace rfb {

class CMsgWriterV3 : public CMsgWriter {
public:
    // Both are borrowed and outlive the writer.
    CMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~CMsgWriterV3() override = default;

    // The shared flag alone, flushed.
    void writeClientInit(bool shared) override;

protected:
    void startMsg(int type) override;
    void endMsg() override;
};

}  // namespace rfb
