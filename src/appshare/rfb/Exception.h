// Failures of the RFB code beyond the stream failures of rdr: each carries only its text.
#pragma once

#include "appshare/rdr/Exception.h"

namespace rfb {

// Authentication failed; the handshake reports the text to the client and ends the
// connection.
class AuthFailureException : public rdr::Exception {
public:
    explicit AuthFailureException(const char* text = "Authentication failure") : rdr::Exception(text) {}
};

}  // namespace rfb
