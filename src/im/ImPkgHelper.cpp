#include "im/ImPkgHelper.h"

#include <google/protobuf/message_lite.h>

#include <climits>

bool ImPkgHelper::serializePkgReqBody(google::protobuf::MessageLite* message, QByteArray& out) {
    out.clear();
    if (!message) return false;
    const size_t size = message->ByteSizeLong();
    // A QByteArray and the runtime's array writer both count in int.
    if (size > size_t(INT_MAX)) return false;
    out.resize(int(size));
    // Writing never checks required fields (only reading does). Debian's runtime checks them in
    // SerializeToArray and throws, which would end the program over one request; the partial
    // writer produces the same bytes without that check.
    if (message->SerializePartialToArray(out.data(), int(size))) return true;
    out.clear();
    return false;
}

bool ImPkgHelper::parsePkgRspBody(google::protobuf::MessageLite& message, const QByteArray& body) {
    // The partial parser keeps what it decoded and leaves the required-field check to us, so
    // the runtime writes nothing of its own to the console for a body from the wire.
    const bool decoded = message.ParsePartialFromArray(body.constData(), body.size());
    return decoded && message.IsInitialized();
}
