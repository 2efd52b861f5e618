// The 30-byte header that starts every packet of the device relay protocol, the operations
// that build, encode and decode it, and the status handed to result callbacks.
#pragma once

#include <cstdint>

class QByteArray;
class QDebug;

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace T5 {

// Fields in wire order, little-endian, packed without gaps; `length` body bytes follow.
struct T5PkgHeader {
    int16_t version = 0;  // 1 in every packet the client sends
    uint16_t command = 0;
    uint32_t packetid = 0;  // a request's number, echoed by its response; 0 in a server call
    uint32_t length = 0;
    uint64_t t5id = 0;
    uint32_t sessionid = 0;
    uint32_t serverid = 0;
    int16_t status = 0;  // of a response; 0 in requests
};

constexpr int kT5PkgHeaderSize = 30;

// What a result callback receives: 0 success, 1 failure (also a time-out), 2 kicked; a
// header status above 2 arrives as 1, negative ones as they are.
using T5ResponeStatus = int16_t;
constexpr T5ResponeStatus kT5StatusOk = 0;
constexpr T5ResponeStatus kT5StatusFailed = 1;
constexpr T5ResponeStatus kT5StatusKicked = 2;

class T5PkgHeaderHelper {
public:
    // version 1, command 0xFFFF (for the caller to overwrite), sessionid, serverid and status
    // 0; the other fields stay as they are.
    static void defaultInit(T5PkgHeader* header);
    // The header of a packet without body.
    static void init(T5PkgHeader* header, uint64_t t5id);
    // Encodes `msg` into `body` (resized to its encoded size) and sets `length` to that size.
    // Required fields are not checked.
    static void init(T5PkgHeader* header, const google::protobuf::MessageLite* msg, uint64_t t5id,
                     QByteArray* body);
    static void init(T5PkgHeader* header, const QByteArray& body, uint64_t t5id);
    // Writes the 30 header bytes over the start of `out`, which grows to 30 bytes if shorter.
    static void serialize(const T5PkgHeader& header, QByteArray* out);
    // Reads the header from the start of `in`; a field that `in` does not wholly cover reads
    // as 0. Never reads past `in`.
    static void deserialize(const QByteArray& in, T5PkgHeader* header);
};

// The labelled multi-line form in which headers are logged.
QDebug operator<<(QDebug dbg, const T5PkgHeader& header);

}  // namespace T5
