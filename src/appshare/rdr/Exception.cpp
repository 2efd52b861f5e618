#include "appshare/rdr/Exception.h"

#include <cstdio>
#include <cstring>

namespace rdr {

Exception::Exception(const char* text) {
    std::snprintf(text_, sizeof(text_), "%s", text ? text : "Exception");
}

SystemException::SystemException(const char* text, int err_) : Exception(), err(err_) {
    char message[128];
    // GNU strerror_r returns the message, which may or may not live in `message`.
    const char* sys = strerror_r(err_, message, sizeof(message));
    std::snprintf(text_, sizeof(text_), "%s: %s (%d)", text ? text : "", sys, err_);
}

}  // namespace rdr
