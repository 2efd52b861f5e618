// The AV server's two message families: XML commands 8701 to 8709 on the control session,
// and binary media-channel messages (first byte the kind) on the media sessions. Lengths are
// those of the session data; channel ids and check codes travel big-endian.
#pragma once

#include <cstdint>

namespace WMultiAVMP {

// Command ids.
enum : uint16_t {
    MEDIA_CMD_LOGIN_REQ = 8701,
    MEDIA_CMD_LOGIN_REP = 8702,
    MEDIA_CMD_RECV_REQ = 8703,
    MEDIA_CMD_RECV_REP = 8704,
    MEDIA_CMD_SEND_ENABLE = 8705,
    MEDIA_CMD_SEND_ENABLE_REP = 8706,
    MEDIA_CMD_PAUSE_REQ = 8707,
    MEDIA_CMD_PAUSE_REP = 8708,
    MEDIA_CMD_BYE = 8709,
};

// Media-channel kinds (byte 0).
enum : uint8_t {
    MEDIA_MSG_SEND_LOGIN = 1,
    MEDIA_MSG_RECV_LOGIN = 2,
    MEDIA_MSG_SEND_BYE = 3,  // never sent by this system
    MEDIA_MSG_BYE = 4,
    MEDIA_MSG_AV_DATA = 5,
    MEDIA_MSG_QOS_DATA = 6,
    MEDIA_MSG_SEND_LOGIN_REP = 17,
    MEDIA_MSG_RECV_LOGIN_REP = 18,
};

// A channel login: kind, 0, channel id (4), check code (4).
constexpr uint32_t kChannelLoginLen = 10;
// A bye: kind, 0.
constexpr uint32_t kChannelByeLen = 2;
// A channel login reply: kind, result, 4 bytes not read.
constexpr uint32_t kChannelLoginRepLen = 6;
// The longest media-channel message: a kind byte and an AV data unit or QoS message of at
// most 1429 bytes, so that it fits one session packet of the AV server.
constexpr uint32_t kMaxChannelMsgLen = 1430;
constexpr uint32_t kMaxChannelPayload = kMaxChannelMsgLen - 1;
// Shorter data is no message of either family.
constexpr uint32_t kMinMsgLen = 3;

}  // namespace WMultiAVMP
