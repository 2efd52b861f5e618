// Security type None on the client side: nothing to exchange.
#pragma once

#include "appshare/rfb/security/CSecurity.h"
#include "appshare/rfb/security/SecTypes.h"

namespace rfb {

class CSecurityNone final : public CSecurity {
public:
    bool runSecurity(CConnection*) override { return true; }
    int securityType() const override { return secTypeNone; }
    const char* securityName() const override { return "No Encryption"; }
};

}  // namespace rfb
