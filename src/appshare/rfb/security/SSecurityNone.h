// Security type None: nothing is exchanged.
#pragma once

#include "appshare/rfb/security/SSecurity.h"
#include "appshare/rfb/security/SecTypes.h"

namespace rfb {

class SSecurityNone : public SSecurity {
public:
    bool processMsg(SConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
    const char* getUserName() const override { return nullptr; }
};

}  // namespace rfb
