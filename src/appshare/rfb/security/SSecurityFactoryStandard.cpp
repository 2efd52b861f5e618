/*
 * Offers the None and VNC Authentication types and creates their handlers. The configured names
 * are parsed and filtered to give the offer, and the type then chosen comes back to getSSecurity
 * for a handler.
 */
#include "appshare/rfb/security/SSecurityFactoryStandard.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/params/util.h"
#include "appshare/rfb/security/SSecurityNone.h"
#include "appshare/rfb/security/SSecurityVncAuth.h"
#include "appshare/rfb/security/SecTypes.h"

namespace rfb {

namespace {

// Registered so that the "Log" parameter can name it; the factory has nothing to report yet.
LogWriter vlog("SSecurityFactoryStandard");

}  // namespace

// Makes a new handler per call, which the caller owns. The type is not compared with the
// configured list here, only with the cases below.
SSecurity* SSecurityFactoryStandard::getSSecurity(rdr::U8 secType, bool /*reverseConnection*/) {
    switch (secType) {
        case secTypeNone:
            return new SSecurityNone();
        case secTypeVncAuth:
            return new SSecurityVncAuth(&params::password);
        default:
            throw rdr::Exception("Security type not supported");
    }
}

void SSecurityFactoryStandard::getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) {
    char* names =
        reverseConnection ? params::reverseSecurityTypes.getValueStr() : params::securityTypes.getValueStr();
    const std::list<rdr::U8> parsed = parseSecTypes(names);
    // The text can be freed now because the parsed list holds type numbers.
    strFree(names);
    // Configured order is kept as the order of preference; if no type is supported, nothing is
    // appended.
    for (rdr::U8 type : parsed)
        if (isSecTypeSupported(type)) secTypes->push_back(type);
}

bool SSecurityFactoryStandard::isSecTypeSupported(rdr::U8 secType) {
    // Must agree with the switch in getSSecurity, otherwise a type could be offered for which no
    // handler can be made.
    return secType == secTypeNone || secType == secTypeVncAuth;
}

SSecurityFactoryStandard* SSecurityFactoryStandard::instance() {
    // Built on the first call and shared by later callers, who must not delete it.
    static SSecurityFactoryStandard standard;
    return &standard;
}

}  // namespace rfb
