// Failures of the RFB code beyond the stream failures of rdr: each carries only its text.
#pragma once

#include "appshare/rdr/Exception.h"

namespace rfb {

// The server refused the connection; the text is the reason it gave.
class ConnFailedException : public rdr::Exception {
public:
    explicit ConnFailedException(const char* text = "Connection failed") : rdr::Exception(text) {}
};

// Authentication failed; the handshake reports the text to the client and ends the
// connection.
class AuthFailureException : public rdr::Exception {
public:
    explicit AuthFailureException(const char* text = "Authentication failure") : rdr::Exception(text) {}
};

// Authentication was abandoned by the local side.
class AuthCancelledException : public rdr::Exception {
public:
    explicit AuthCancelledException(const char* text = "Authentication cancelled") : rdr::Exception(text) {}
};

}  // namespace rfb
