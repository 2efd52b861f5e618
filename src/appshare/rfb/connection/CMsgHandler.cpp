/*
 * Stores size, format and name in the connection parameters, where CMsgReader looks up its bounds
 * and pixel size; the two calls that have no sensible default throw unless a subclass overrides
 * them.
 */
#include "appshare/rfb/connection/CMsgHandler.h"

#include "appshare/rdr/Exception.h"

namespace rfb {

void CMsgHandler::setDesktopSize(int width, int height) {
    cp_.width = width;
    cp_.height = height;
}

void CMsgHandler::setPixelFormat(const PixelFormat& pf) {
    cp_.setPF(pf);
}

void CMsgHandler::setName(const char* name) {
    cp_.setName(name);
}

void CMsgHandler::serverInit() {
    throw rdr::Exception("CMsgHandler::serverInit called");
}

void CMsgHandler::setColourMapEntries(int, int, rdr::U16*) {
    throw rdr::Exception("CMsgHandler::setColourMapEntries called");
}

}  // namespace rfb
