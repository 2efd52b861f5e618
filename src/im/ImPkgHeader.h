// The 38-byte header in front of every contact-protocol packet, both ways, and the helper that
// builds, writes and reads it. All fields are little-endian two's complement, without padding:
//   0 version(2) 2 command(2) 4 packetId(4) 8 length(4) 12 fromUserId(8) 20 toUserId(8)
//   28 sessionId(4) 32 serverId(4) 36 status(2)
#pragma once

#include <QByteArray>

#include <cstdint>

namespace Im {

// The header in memory: the wire fields in wire order, widths and signedness. Callers treat
// the command as unsigned 16-bit and the packet id and length as unsigned 32-bit.
struct ImPkgHeader {
    static constexpr int kSize = 38;

    int16_t version = 0;
    int16_t command = 0;
    int32_t packetId = 0;
    int32_t length = 0;
    int64_t fromUserId = 0;
    int64_t toUserId = 0;
    int32_t sessionId = 0;
    int32_t serverId = 0;
    int16_t status = 0;
};

// Process-wide, created on first use and never destroyed. Main thread only.
class ImPkgHeaderHelper {
public:
    static ImPkgHeaderHelper* instance();

    // Every header built from now on carries `userId` as its to-user id, until the next call.
    void setToUserId(uint64_t userId);

    // A request header: version 1, the command, the packet id, the body's length, the
    // signed-in account's user id (0 before the web sign-in, or without a shell), the current
    // to-user id, and 0 for session, server and status.
    ImPkgHeader init(const uint32_t& packetId, const uint16_t& command, const QByteArray& body) const;

    // Writes the 38 header bytes over the beginning of `out`, growing it when it is shorter;
    // bytes beyond the header stay as they were.
    void serialize(const ImPkgHeader& header, QByteArray& out) const;

    // Reads the header from the beginning of `in`. `in` comes from the wire: nothing past its
    // end is read, and a field that `in` does not hold whole reads as 0.
    void deserialize(ImPkgHeader& header, const QByteArray& in) const;

private:
    ImPkgHeaderHelper() = default;

    uint64_t toUserId_ = 0;
};

}  // namespace Im
