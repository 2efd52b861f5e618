// Writes the AV server's messages on one session: the XML commands the client sends (8701,
// 8703, 8706, 8707) and the media-channel messages (channel logins, bye, AV and QoS data).
// Every session object owns one writer.
//
// Threads: any. The session manager is set when the session starts. AV and QoS data are
// copied into the writer's one buffer under its lock, as are receive requests; the other
// messages are built on the stack.
#pragma once

#include <atomic>
#include <cstdint>

#include "av/multiavmp/MediaProtocol.h"
#include "keystone/baselib/WLock.h"
#include "keystone/framework/Guid.h"

class ISessionManager2;

namespace WMultiAVMP {

class CMsgWriter {
public:
    CMsgWriter() = default;
    virtual ~CMsgWriter() = default;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    // True when the session manager took the data (its Send answered 0); failures are logged.
    virtual bool Send(uint16_t sessionId, uint8_t* data, uint32_t length);

    // Borrowed; the component keeps it alive while its sessions run.
    void SetSessionManager(ISessionManager2* sessionManager) { m_pSessionManager.store(sessionManager); }

    // 8701.
    void WriteLoginReq(const _GUID& meeting, uint32_t FrontUserID, uint32_t CheckCode, uint16_t sessionId);
    // 8703; the check code is not sent.
    void WriteRecvReq(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting, uint32_t FrontUserID, int8_t recv,
                      uint32_t SrcUserID, uint32_t CheckCode, uint16_t sessionId);
    // 8706, Result always 0.
    void WriteSendEnableRep(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting, uint32_t FrontUserID,
                            int8_t send, uint16_t sessionId);
    // 8707.
    void WriteRecvPauseReq(uint8_t mediaType, uint8_t mediaId, const _GUID& meeting, uint32_t FrontUserID,
                           uint32_t SrcUserID, int8_t pause, uint16_t sessionId);
    // Kinds 1 and 2.
    void WriteSendLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    void WriteRecvLoginReq(uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    // Kind 4.
    void WriteRecvBye(uint16_t sessionId);
    // Kind 5: an AV data unit of at most 1429 bytes; a longer one is logged and not sent.
    void WriteAVData(uint8_t* data, uint32_t length, uint16_t sessionId);
    // Kind 6: a QoS message of at most 1429 bytes; a longer one is dropped without a word.
    void WriteQosData(uint8_t* data, uint32_t length, uint16_t sessionId);

private:
    void WriteChannelLogin(uint8_t kind, uint32_t channelId, uint32_t checkCode, uint16_t sessionId);
    bool WriteChannelData(uint8_t kind, uint8_t* data, uint32_t length, uint16_t sessionId);

    std::atomic<ISessionManager2*> m_pSessionManager{nullptr};
    WBASELIB::WLock m_Lock;
    uint8_t m_Buffer[kMaxChannelMsgLen];
};

}  // namespace WMultiAVMP
