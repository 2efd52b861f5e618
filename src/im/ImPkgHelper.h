// Encodes one protocol message into a packet body.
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
};
