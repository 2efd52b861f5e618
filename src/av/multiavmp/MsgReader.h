// Reads what the AV server sends: an XML command of the control session into one record, and
// a media-channel message into calls of a handler. Both take outside bytes as they come
// (no NUL termination needed) and check every length before they read.
#pragma once

#include <cstdint>

#include "keystone/framework/Guid.h"

namespace WMultiAVMP {

// The fields of a server command (8702, 8704, 8705, 8708, 8709). A field the command does
// not carry keeps the value below; readers look fields up by name.
struct MediaCommand {
    uint16_t id = 0;
    _GUID Guid{};
    int32_t Result = -1;
    uint32_t FrontUserID = 0;
    uint32_t MixerUserID = 0;
    uint32_t SrcUserID = 0;
    uint8_t MediaType = 0;
    uint8_t MediaID = 0;
    int32_t Recv = 0;
    int32_t Send = 0;
    int32_t Pause = 0;
    uint32_t ChannelID = 0;
    uint32_t ChannelCheckCode = 0;
};

// What a media session does with the messages of its channel.
class IMediaChannelHandler {
public:
    // Kind 17 (send channel) or 18 (receive channel), exactly 6 bytes.
    virtual void OnChannelLoginRep(uint8_t kind, uint8_t result) = 0;
    // Kind 5: an AV data unit (bytes 1..), 1 to 1429 bytes.
    virtual void OnChannelAVData(uint8_t* data, uint32_t length) = 0;
    // Kind 6: a QoS message (bytes 1..), 1 to 1429 bytes.
    virtual void OnChannelQosData(uint8_t* data, uint32_t length) = 0;

protected:
    ~IMediaChannelHandler() = default;
};

class CMsgReader {
public:
    // True with `out` filled when the data is an XML document whose root is "cmd" with an
    // "id"; false for data shorter than 3 bytes and anything else.
    static bool ReadCommand(const uint8_t* data, uint32_t length, MediaCommand& out);
    // Hands one media-channel message to `handler`; false when it was ignored (shorter than
    // 3 bytes, longer than 1430, a login reply not of 6 bytes, or another kind).
    static bool ReadChannelMsg(uint8_t* data, uint32_t length, IMediaChannelHandler& handler);
};

}  // namespace WMultiAVMP
