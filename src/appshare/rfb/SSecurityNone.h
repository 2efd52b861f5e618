// Security type None: nothing is exchanged.
#pragma once

#include "appshare/rfb/SSecurity.h"
#include "appshare/rfb/SecTypes.h"

namespace rfb {

class SSecurityNone : public SSecurity {
public:
    bool processMsg(SConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
    const char* getUserName() const override { return nullptr; }
};

}  // namespace rfb
