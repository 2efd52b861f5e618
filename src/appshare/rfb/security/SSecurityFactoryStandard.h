// The security factory of every server that is given no other: it offers the types named by
// "SecurityTypes" (ordinary connections) or "ReverseSecurityTypes" (reverse connections, such
// as the sharer's), of those that can run here: None and VncAuth.
#pragma once

#include "appshare/rfb/security/SSecurity.h"

namespace rfb {

class SSecurityFactoryStandard : public SSecurityFactory {
public:
    // VncAuth gets the "Password" parameter as its password getter.
    SSecurity* getSSecurity(rdr::U8 secType, bool reverseConnection) override;
    void getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) override;
    bool isSecTypeSupported(rdr::U8 secType) override;

    // The one instance servers share.
    static SSecurityFactoryStandard* instance();
};

}  // namespace rfb
