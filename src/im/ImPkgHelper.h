// Encodes one protocol message into a packet body, and decodes a received body into one.
#pragma once

#include <QByteArray>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

class ImPkgHelper {
public:
    // Replaces `out` with the message's encoding, sized exactly by the message's own measure
    // taken just before writing; required fields are not checked. False, with `out` empty,
    // when there is no message or it cannot be encoded.
    static bool serializePkgReqBody(google::protobuf::MessageLite* message, QByteArray& out);

    // Decodes the whole of `body` into `message`. False when the bytes are not a valid encoding
    // or a required field is missing; `message` then keeps what was decoded.
    static bool parsePkgRspBody(google::protobuf::MessageLite& message, const QByteArray& body);
};
