/*
 * Builds outgoing messages and passes them all to Send, which hands them to the session manager.
 * Commands are assembled as an XML element and serialised to text; channel messages are binary,
 * with the kind in the first byte. AV and QoS data share one member buffer, so its lock is held
 * from the copy until Send returns. The Write methods return nothing, so a caller learns of a
 * failed send only from the log.
 */
#include "av/multiavmp/MsgWriter.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

#include "av/multiavmp/AVNetLog.h"
#include "keystone/baselib/WXmlParser.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace WMultiAVMP {

namespace {

// Most significant byte first, whatever the host's byte order: 258 is written as 00 00 01 02.
void putBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Integers go out as the decimal text of the value taken as a signed 32-bit number.
int asSigned(uint32_t v) {
    // For example, 4294967295 goes out as -1, and 2147483647 stays as it is.
    return int(int32_t(v));
}

}  // namespace

bool CMsgWriter::Send(uint16_t sessionId, uint8_t* data, uint32_t length) {
    // The pointer is loaded once, so the null check and the call see the same session manager even
    // if another thread replaces it in between.
    ISessionManager2* sm = m_pSessionManager.load();
    if (!sm) {
        AVNetLog("ERR:CMsgWriter::Send no session manager.\n");
        return false;
    }
    const HRESULT hr = sm->Send(sessionId, reinterpret_cast<char*>(data), length);
    if (hr != S_OK) {
        AVNetLog("ERR:CMsgWriter::Send Fail[0x%x].\n", unsigned(hr));
        return false;
    }
    return true;
}

namespace {

// Serialises a command in the compact form of the XML library and sends it, without a flag
// byte and without a terminating NUL.
void sendCommand(CMsgWriter& writer, TiXmlElement& command, uint16_t sessionId) {
    std::string text;
    text << command;
    // Send takes a writable byte pointer, hence &text[0] rather than c_str(). An empty text goes
    // as null with length 0. The result is dropped here because Send has already logged any
    // failure.
    writer.Send(sessionId, reinterpret_cast<uint8_t*>(text.empty() ? nullptr : &text[0]), uint32_t(text.size()));
}

}  // namespace

// The element is local and the shared buffer is not used, so no lock is taken here.
void CMsgWriter::WriteLoginReq(const _GUID& meeting, uint32_t FrontUserID, uint32_t CheckCode,
                               uint16_t sessionId) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, MEDIA_CMD_LOGIN_REQ);
    WXmlParser_AddFieldValue(&cmd, "Guid", meeting);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", asSigned(FrontUserID));
    WXmlParser_AddFieldValue(&cmd, "CheckCode", asSigned(CheckCode));
    sendCommand(*this, cmd, sessionId);
}

void CMsgWriter::WriteRecvReq(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting, uint32_t FrontUserID,
                              int8_t recv, uint32_t SrcUserID, uint32_t /*CheckCode*/, uint16_t sessionId) {
    // Held across the send as well, so receive requests leave one at a time and do not interleave
    // with AV or QoS data from this writer. Send itself does not take this lock.
    WBASELIB::WAutoLock guard(&m_Lock);
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, MEDIA_CMD_RECV_REQ);
    WXmlParser_AddFieldValue(&cmd, "Recv", int(recv));
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "Guid", meeting);
    WXmlParser_AddFieldValue(&cmd, "MediaID", int(mediaId));
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", asSigned(FrontUserID));
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", asSigned(SrcUserID));
    sendCommand(*this, cmd, sessionId);
}

// Answers a server command by echoing its stream address and the send state; Result is a constant
// 0, so this message cannot report a refusal.
void CMsgWriter::WriteSendEnableRep(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting,
                                    uint32_t FrontUserID, int8_t send, uint16_t sessionId) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, MEDIA_CMD_SEND_ENABLE_REP);
    WXmlParser_AddFieldValue(&cmd, "Send", int(send));
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", int(mediaId));
    WXmlParser_AddFieldValue(&cmd, "Result", 0);
    WXmlParser_AddFieldValue(&cmd, "Guid", meeting);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", asSigned(FrontUserID));
    sendCommand(*this, cmd, sessionId);
}

// The stream is named by media type, media id and SrcUserID together, while FrontUserID is sent as
// a separate field beside them.
void CMsgWriter::WriteRecvPauseReq(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting, uint32_t FrontUserID,
                                   uint32_t SrcUserID, int8_t pause, uint16_t sessionId) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, MEDIA_CMD_PAUSE_REQ);
    WXmlParser_AddFieldValue(&cmd, "Pause", int(pause));
    WXmlParser_AddFieldValue(&cmd, "MediaType", int(mediaType));
    WXmlParser_AddFieldValue(&cmd, "MediaID", int(mediaId));
    WXmlParser_AddFieldValue(&cmd, "Guid", meeting);
    WXmlParser_AddFieldValue(&cmd, "FrontUserID", asSigned(FrontUserID));
    WXmlParser_AddFieldValue(&cmd, "SrcUserID", asSigned(SrcUserID));
    sendCommand(*this, cmd, sessionId);
}

void CMsgWriter::WriteChannelLogin(uint8_t kind, uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    // Byte 0 is the kind and byte 1 stays zero; the channel id fills bytes 2 to 5 and the check
    // code bytes 6 to 9, so the array must hold at least 10 bytes.
    uint8_t msg[kChannelLoginLen] = {kind, 0};
    putBigEndian32(msg + 2, channelId);
    putBigEndian32(msg + 6, checkCode);
    Send(sessionId, msg, sizeof msg);
}

void CMsgWriter::WriteSendLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    WriteChannelLogin(MEDIA_MSG_SEND_LOGIN, channelId, checkCode, sessionId);
}

void CMsgWriter::WriteRecvLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId) {
    WriteChannelLogin(MEDIA_MSG_RECV_LOGIN, channelId, checkCode, sessionId);
}

void CMsgWriter::WriteRecvBye(uint16_t sessionId) {
    // The initialiser zeroes every byte after the kind, so no stray stack contents are sent.
    uint8_t msg[kChannelByeLen] = {MEDIA_MSG_BYE, 0};
    Send(sessionId, msg, sizeof msg);
}

// Precondition: length is at most kMaxChannelPayload, which both callers check first, since
// nothing here limits the copy. With length 0 the data pointer is not read and only the kind byte
// goes out.
bool CMsgWriter::WriteChannelData(uint8_t kind, uint8_t* data, uint32_t length, uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Buffer[0] = kind;
    if (length) std::memcpy(m_Buffer + 1, data, length);
    return Send(sessionId, m_Buffer, length + 1);
}

void CMsgWriter::WriteAVData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    // The kind byte takes one place in the buffer: a payload of 1429 bytes makes a message of
    // 1430, which is also the longest that ReadChannelMsg accepts.
    if (length > kMaxChannelPayload) {
        AVNetLog("ERR:CMsgWriter::WriteAVData data too long[%d].\n", int(length));
        return;
    }
    // The logged size includes the kind byte, so a failed unit of 1000 bytes shows as 1001.
    if (!WriteChannelData(MEDIA_MSG_AV_DATA, data, length, sessionId))
        AVNetLog("ERR:CMsgWriter::WriteAVData send data[%d] fail!\n", int(length + 1));
}

void CMsgWriter::WriteQosData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (length > kMaxChannelPayload) return;
    WriteChannelData(MEDIA_MSG_QOS_DATA, data, length, sessionId);
}

}  // namespace WMultiAVMP
