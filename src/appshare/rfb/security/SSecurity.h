// The server side of one RFB security type, and the factory that says which types a server
// offers and makes their handlers. A handler lives from the choice of its type until its
// connection ends, and is deleted through destroy().
//
// Threads: handlers and factories are used on the sharer's worker thread.
#pragma once

#include "appshare/rdr/types.h"

#include <list>

namespace rfb {

class SConnection;

class SSecurity {
public:
    virtual ~SSecurity() = default;
    // Runs the exchange as far as the input allows: true when it is complete, false when it
    // needs more input. Failures are rfb::AuthFailureException or rdr::Exception.
    virtual bool processMsg(SConnection* sc) = 0;
    virtual void destroy() { delete this; }
    virtual int getType() const = 0;
    // The authenticated user's name (held by the handler), or none.
    virtual const char* getUserName() const = 0;
};

class SSecurityFactory {
public:
    virtual ~SSecurityFactory() = default;
    // A new handler of `secType`; rdr::Exception "Security type not supported" otherwise.
    virtual SSecurity* getSSecurity(rdr::U8 secType, bool reverseConnection) = 0;
    // Appends the types offered to a connection of that direction, in order of preference.
    virtual void getSecTypes(std::list<rdr::U8>* secTypes, bool reverseConnection) = 0;
    virtual bool isSecTypeSupported(rdr::U8 secType) = 0;
};

}  // namespace rfb
