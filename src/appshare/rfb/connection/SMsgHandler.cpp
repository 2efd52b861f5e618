#include "appshare/rfb/connection/SMsgHandler.h"

namespace rfb {

void SMsgHandler::setPixelFormat(const PixelFormat& pf) {
    cp_.setPF(pf);
}

void SMsgHandler::setEncodings(int nEncodings, rdr::U32* encodings) {
    // The list arrives as read from the wire; the parameters take the numbers signed.
    cp_.setEncodings(nEncodings, reinterpret_cast<const rdr::S32*>(encodings));
    supportsLocalCursor();
}

}  // namespace rfb
