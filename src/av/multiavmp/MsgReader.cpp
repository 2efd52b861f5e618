/*
 * Turns bytes from the server into typed values. ReadCommand parses XML and copies the known
 * fields into a record, while ReadChannelMsg switches on the first byte and passes pointers into
 * the caller's buffer to the handler, without copying. Neither keeps any state between calls.
 */
#include "av/multiavmp/MsgReader.h"

#include <tinyxml.h>

#include "av/multiavmp/MediaProtocol.h"
#include "keystone/baselib/WXmlParser.h"

namespace WMultiAVMP {

namespace {

// An absent field leaves the output as it was. The text is read as a signed number, so -1 becomes
// 4294967295, which undoes the writer's signed form.
void readUnsigned(TiXmlElement* cmd, const char* name, uint32_t& out) {
    int value = 0;
    if (WXmlParser_GetFieldValue(cmd, name, value)) out = uint32_t(value);
}

// Only the low eight bits are kept: 300 would be stored as 44.
void readByte(TiXmlElement* cmd, const char* name, uint8_t& out) {
    int value = 0;
    if (WXmlParser_GetFieldValue(cmd, name, value)) out = uint8_t(value);
}

void readInt(TiXmlElement* cmd, const char* name, int32_t& out) {
    int value = 0;
    if (WXmlParser_GetFieldValue(cmd, name, value)) out = value;
}

}  // namespace

bool CMsgReader::ReadCommand(const uint8_t* data, uint32_t length, MediaCommand& out) {
    if (!data || length < kMinMsgLen) return false;
    TiXmlElement cmd("cmd");
    if (!WXmlParser_LoadCommand(cmd, reinterpret_cast<const char*>(data), int(length))) return false;
    uint16_t id = 0;
    if (!WXmlParser_GetCommand(&cmd, id)) return false;
    // Reset only after the parse and the id lookup succeed, so a failed read leaves the caller's
    // record untouched and a reused record carries no old fields over.
    out = MediaCommand{};
    out.id = id;
    WXmlParser_GetFieldValue(&cmd, "Guid", out.Guid);
    readInt(&cmd, "Result", out.Result);
    readUnsigned(&cmd, "FrontUserID", out.FrontUserID);
    readUnsigned(&cmd, "MixerUserID", out.MixerUserID);
    readUnsigned(&cmd, "SrcUserID", out.SrcUserID);
    readByte(&cmd, "MediaType", out.MediaType);
    readByte(&cmd, "MediaID", out.MediaID);
    readInt(&cmd, "Recv", out.Recv);
    readInt(&cmd, "Send", out.Send);
    readInt(&cmd, "Pause", out.Pause);
    readUnsigned(&cmd, "ChannelID", out.ChannelID);
    readUnsigned(&cmd, "ChannelCheckCode", out.ChannelCheckCode);
    return true;
}

bool CMsgReader::ReadChannelMsg(uint8_t* data, uint32_t length, IMediaChannelHandler& handler) {
    // The minimum length also covers the reads of the first two bytes below and keeps length - 1
    // from wrapping around.
    if (!data || length < kMinMsgLen || length > kMaxChannelMsgLen) return false;
    switch (data[0]) {
        case MEDIA_MSG_AV_DATA:
            handler.OnChannelAVData(data + 1, length - 1);
            return true;
        case MEDIA_MSG_QOS_DATA:
            handler.OnChannelQosData(data + 1, length - 1);
            return true;
        case MEDIA_MSG_SEND_LOGIN_REP:
        case MEDIA_MSG_RECV_LOGIN_REP:
            if (length != kChannelLoginRepLen) return false;
            handler.OnChannelLoginRep(data[0], data[1]);
            return true;
        default:
            return false;
    }
}

}  // namespace WMultiAVMP
