/*
 * Turns raw bytes of the session protocol into field structs. Each reader tests the pointer and
 * the length before it touches a byte, then the packet type, and fills its output last, so a false
 * answer leaves the output as it was. Nothing is copied out of variable-length data: the offered
 * list of a SessionReq stays a pointer into the caller's buffer.
 */
#include "keystone/sessionmanager/SessionPacket.h"

namespace SESSIONMGR {

namespace {

uint8_t TypeOf(const uint8_t* data) {
    // Reads byte 4, so callers test for at least 5 bytes first; the order of the conditions in the
    // parsers below matters for that reason.
    return uint8_t(data[4] >> 4);
}

}  // namespace

bool ReadSessionHeader(const uint8_t* data, uint32_t length, SessionHeader& out) {
    if (!data || length < kSessionHeaderSize) return false;
    out.packetSize = GetBE16(data);
    out.dstSessionId = GetBE16(data + 2);
    out.packetType = TypeOf(data);
    out.version = uint8_t(data[4] & 0x0F);
    return true;
}

bool IsWholeSessionPacket(const uint8_t* data, uint32_t length) {
    SessionHeader h;
    if (!ReadSessionHeader(data, length, h)) return false;
    // Equality matters here: a datagram with trailing bytes is refused as well as a truncated one.
    return h.packetSize == length && h.version == kSessionVersion && h.packetType < kSessionPacketTypeCount;
}

bool ParseSessionReq(const uint8_t* data, uint32_t length, SessionReqFields& out) {
    if (!data || length < kSessionReqBaseSize || TypeOf(data) != SESSION_PACKET_REQ) return false;
    const uint8_t count = uint8_t(data[5] >> 4);
    // Three values have to agree. With byte 5 = 0x21 the count is 2 and the session type 1, so
    // both the size field and the length must be 10 + 2 = 12.
    if (GetBE16(data) != length || length != kSessionReqBaseSize + count) return false;
    out.offeredCount = count;
    out.sessionType = uint8_t(data[5] & 0x0F);
    out.dstAppId = GetBE16(data + 6);
    out.srcSessionId = GetBE16(data + 8);
    // Valid only as long as the caller's packet buffer; with a count of 0 it points just past the
    // end and must not be read.
    out.offered = data + kSessionReqBaseSize;
    return true;
}

bool ParseSessionAck(const uint8_t* data, uint32_t length, SessionAckFields& out) {
    if (!data || length != kSessionAckSize || TypeOf(data) != SESSION_PACKET_ACK) return false;
    out.dstSessionId = GetBE16(data + 2);
    out.securityType = uint8_t(data[5] >> 4);
    out.result = uint8_t(data[5] & 0x0F);
    out.srcSessionId = GetBE16(data + 6);
    out.lastRecvSeq = GetBE16(data + 8);
    return true;
}

bool ParseSessionRereq(const uint8_t* data, uint32_t length, SessionRereqFields& out) {
    // A minimum, not an exact length: bytes after the twelfth are accepted and ignored.
    if (!data || length < kSessionRereqSize || TypeOf(data) != SESSION_PACKET_REREQ) return false;
    out.dstSessionId = GetBE16(data + 2);
    out.securityType = uint8_t(data[5] >> 4);
    out.sessionType = uint8_t(data[5] & 0x0F);
    out.dstAppId = GetBE16(data + 6);
    out.srcSessionId = GetBE16(data + 8);
    out.lastRecvSeq = GetBE16(data + 10);
    return true;
}

bool ParseSessionDataAck(const uint8_t* data, uint32_t length, uint16_t& seq) {
    if (!data || length != kSessionDataAckSize || GetBE16(data) != kSessionDataAckSize) return false;
    // Only the low 4 bits of byte 5 are compared, so 0x01 and 0x31 both pass.
    if (TypeOf(data) != SESSION_PACKET_DATAACK || (data[5] & 0x0F) != 1) return false;
    seq = GetBE16(data + 6);
    return true;
}

bool ParseSessionPing(const uint8_t* data, uint32_t length, SessionPingFields& out) {
    if (!data || length != kSessionPingSize) return false;
    const uint8_t type = TypeOf(data);
    if (type != SESSION_PACKET_PING && type != SESSION_PACKET_PINGREP) return false;
    out.packetType = type;
    // The body follows the 5-byte header directly: address in bytes 5 to 8, tick in 9 to 12, which
    // makes up the 13 bytes.
    out.address = GetBE32(data + 5);
    out.tick = GetBE32(data + 9);
    return true;
}

}  // namespace SESSIONMGR
