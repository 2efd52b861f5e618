// The client side of one RFB security type: made by the connection once the type is chosen,
// run until its exchange is complete, and deleted through release() with the connection.
//
// Threads: the viewer's connection thread only.
#pragma once

namespace rfb {

class CConnection;

class CSecurity {
public:
    virtual ~CSecurity() = default;
    // Runs the exchange as far as the input allows; true once it is complete.
    virtual bool runSecurity(CConnection* cc) = 0;
    virtual void release() { delete this; }
    virtual int securityType() const = 0;
    virtual const char* securityName() const = 0;
};

}  // namespace rfb
