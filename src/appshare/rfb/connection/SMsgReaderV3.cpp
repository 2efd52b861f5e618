/*
 * Turns the viewer's byte stream into handler calls. readMsg takes the type byte itself and leaves
 * the body to the inherited read method for that type, so each of those must consume its body
 * exactly; a byte too few or too many would make the next call read its type from the wrong place.
 */
#include "appshare/rfb/connection/SMsgReaderV3.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/msgTypes.h"

#include <cstdio>

namespace rfb {

SMsgReaderV3::SMsgReaderV3(SMsgHandler* handler_, rdr::InStream* is_) : SMsgReader(handler_, is_) {}

void SMsgReaderV3::readClientInit() {
    const bool shared = is->readU8() != 0;
    handler->clientInit(shared);
}

void SMsgReaderV3::readMsg() {
    const int type = is->readU8();
    switch (type) {
        case msgTypeSetPixelFormat:
            readSetPixelFormat();
            break;
        case msgTypeSetEncodings:
            readSetEncodings();
            break;
        case msgTypeFramebufferUpdateRequest:
            readFramebufferUpdateRequest();
            break;
        case msgTypeKeyEvent:
            readKeyEvent();
            break;
        case msgTypePointerEvent:
            readPointerEvent();
            break;
        case msgTypeClientCutText:
            readClientCutText();
            break;
        default:
            // Without a known type the length of the body is unknown too, so the reader cannot
            // skip to the next message and has to throw.
            std::fprintf(stderr, "unknown message type %d\n", type);
            throw rdr::Exception("unknown message type");
    }
}

}  // namespace rfb
