// The bytes of the session protocol: the 5-byte header every packet starts with, the nine
// packet types and readers of the fixed bodies. Multi-byte fields are big-endian. The readers
// look only at the bytes they are given and answer false for anything they cannot take.
//
// Header: size(2) = whole packet, header included, 5..65535 | destination session id(2) |
//         type(high 4 bits) version(low 4 bits, always 2)
#pragma once

#include <cstdint>

namespace SESSIONMGR {

constexpr uint32_t kSessionHeaderSize = 5;
constexpr uint8_t kSessionVersion = 2;
// A packet's size field is 16 bits wide.
constexpr uint32_t kSessionMaxPacketSize = 65535;

enum SessionPacketType : uint8_t {
    SESSION_PACKET_DATA = 0,
    SESSION_PACKET_REQ = 1,
    SESSION_PACKET_ACK = 2,
    SESSION_PACKET_BYE = 3,
    SESSION_PACKET_REREQ = 4,
    SESSION_PACKET_DATAACK = 5,
    SESSION_PACKET_ACTIVE = 6,
    SESSION_PACKET_PING = 7,
    SESSION_PACKET_PINGREP = 8,
};
// Types from this one up are not session packets.
constexpr uint8_t kSessionPacketTypeCount = 9;

// Fixed lengths of the bodies that have one.
constexpr uint32_t kSessionReqBaseSize = 10;  // plus one byte per offered security type
constexpr uint32_t kSessionAckSize = 10;
constexpr uint32_t kSessionRereqSize = 12;
constexpr uint32_t kSessionDataAckSize = 8;
constexpr uint32_t kSessionPingSize = 13;
// SessionData of a control session carries a sequence number after the header.
constexpr uint32_t kSessionSequencedHeaderSize = 7;

// Low 4 bits of byte 5 of a SessionAck.
constexpr uint8_t kSessionAckAccepted = 0;
constexpr uint8_t kSessionAckRefused = 15;

// Thread messages of the session layer's own threads.
constexpr uint32_t kMsgPingResult = 200;  // lParam: the pinged address
constexpr uint32_t kMsgTcpEvent = 201;    // wParam: event code, lParam: socket id
constexpr uint32_t kMsgUdpEvent = 202;    // wParam: event code, lParam: socket id
constexpr uint32_t kMsgSessionAck = 203;  // wParam: WNET_EVENT*, lParam: IUnknown* to release or 0

inline uint16_t GetBE16(const uint8_t* p) {
    return uint16_t((uint16_t(p[0]) << 8) | p[1]);
}
inline uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Writes the 5 header bytes.
inline void PutSessionHeader(uint8_t* p, uint16_t packetSize, uint16_t dstSessionId, uint8_t type) {
    PutBE16(p, packetSize);
    PutBE16(p + 2, dstSessionId);
    p[4] = uint8_t((type << 4) | kSessionVersion);
}

struct SessionHeader {
    uint16_t packetSize;
    uint16_t dstSessionId;
    uint8_t packetType;
    uint8_t version;
};

// The header fields of the first 5 bytes; false when fewer are given. Nothing is checked.
bool ReadSessionHeader(const uint8_t* data, uint32_t length, SessionHeader& out);
// True when `length` bytes form a whole session packet on their own (a UDP datagram): at
// least a header, a size field equal to the length, version 2 and a known type.
bool IsWholeSessionPacket(const uint8_t* data, uint32_t length);

// SessionReq: size(2) 0(2) 0x12 | offered count(high 4) session type(low 4) | dst app(2) |
// requester's session id(2) | offered security types(count)
struct SessionReqFields {
    uint8_t sessionType;
    uint8_t offeredCount;
    uint16_t dstAppId;
    uint16_t srcSessionId;
    const uint8_t* offered;  // points into the packet
};
// False unless the bytes are one SessionReq whose size field, length and offered count agree.
bool ParseSessionReq(const uint8_t* data, uint32_t length, SessionReqFields& out);

// SessionAck: size(2)=10 | requester's session id(2) | 0x22 | security(high 4) result(low 4) |
// answering side's session id(2) | last sequence number it received(2)
struct SessionAckFields {
    uint16_t dstSessionId;
    uint8_t securityType;
    uint8_t result;
    uint16_t srcSessionId;
    uint16_t lastRecvSeq;
};
// False unless the bytes are exactly 10 long and of type SessionAck.
bool ParseSessionAck(const uint8_t* data, uint32_t length, SessionAckFields& out);

// SessionRereq: size(2)=12 | peer's session id(2) | 0x42 | security(high 4) session type(low 4)
// | dst app(2) | requester's session id(2) | last sequence number it received(2)
struct SessionRereqFields {
    uint16_t dstSessionId;
    uint8_t securityType;
    uint8_t sessionType;
    uint16_t dstAppId;
    uint16_t srcSessionId;
    uint16_t lastRecvSeq;
};
// False unless the bytes are at least 12 long and of type SessionRereq.
bool ParseSessionRereq(const uint8_t* data, uint32_t length, SessionRereqFields& out);

// SessionDataAck: size(2)=8 | dst(2) | 0x52 | 1 | highest sequence number received in order(2)
// False unless the size field and the length are 8 and byte 5 has 1 in its low bits.
bool ParseSessionDataAck(const uint8_t* data, uint32_t length, uint16_t& seq);

// SessionPing / SessionPingRep: size(2)=13 | 0(2) | 0x72 or 0x82 | address(4) | tick(4).
// The address is the sender's 32-bit value (network-order memory bytes) written big-endian.
struct SessionPingFields {
    uint8_t packetType;
    uint32_t address;
    uint32_t tick;
};
// False unless the bytes are exactly 13 long and of type SessionPing or SessionPingRep.
bool ParseSessionPing(const uint8_t* data, uint32_t length, SessionPingFields& out);

}  // namespace SESSIONMGR
