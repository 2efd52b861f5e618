// Framer of XML commands: one command per session payload, a flag byte (0 plain, 1 zlib)
// followed by the compact XML text or its zlib stream. Shared by the conference, document
// library and whiteboard message processors; all framing works in buffers that live as long
// as the framer, so no message allocates a buffer of its own.
// The owner holds GetLock() around every Pack and its Send, and around every Unpack and the
// parsing of its text, because they share the buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WLock.h"

class ISessionManager2;
class TiXmlElement;

class CXmlMsgIOPack {
public:
    // The XML text of one message, plain or inflated, and its zlib stream, are at most this
    // long: a session payload holds 65535 bytes.
    static constexpr uint32_t kMaxTextLength = 65535;
    static constexpr uint32_t kMaxStreamLength = 65535;
    // Texts above this many bytes go out compressed.
    static constexpr uint32_t kCompressAbove = 256;
    static constexpr uint32_t kBufferSize = 65536;

    static constexpr uint8_t kFlagPlain = 0;
    static constexpr uint8_t kFlagZlib = 1;

    CXmlMsgIOPack();
    ~CXmlMsgIOPack();
    CXmlMsgIOPack(const CXmlMsgIOPack&) = delete;
    CXmlMsgIOPack& operator=(const CXmlMsgIOPack&) = delete;

    // The levelled log its lines go to (null: the framework's module-wide logger).
    void SetLog(Plenova::ILogMgr* logMgr, int64_t loggerId);

    // False on a null session manager (nothing changes). Otherwise keeps it (not owned) and,
    // with mode 1, makes the send and receive buffers and turns compression on.
    bool Init(ISessionManager2* sessionManager, int mode);
    // Frees the send and receive buffers; Pack and Unpack fail until Init runs again.
    void Release();

    // Prints the element into the output text and frames it in the send buffer. False (logged)
    // when the text is longer than kMaxTextLength or there are no buffers. `data` points into
    // the framer's send buffer until the next Pack; `length` is 1 + payload bytes.
    bool Pack(TiXmlElement& element, unsigned char*& data, unsigned int& length);

    // Reads one received payload into the receive buffer as a NUL-terminated text: the flag
    // byte, then `length` - 1 bytes of text or zlib stream. False for a payload under 2 bytes,
    // an unknown flag, a zlib error or a text longer than kMaxTextLength. `text` stays valid
    // until the next Unpack or Release.
    bool Unpack(const uint8_t* data, uint32_t length, const char*& text, uint32_t& textLength);

    ISessionManager2* GetSessionManager() const { return m_sessionManager; }
    WBASELIB::WLock& GetLock() { return m_lock; }
    // The text of the last Pack.
    const std::string& GetOutputText() const { return m_outputText; }

private:
    ISessionManager2* m_sessionManager = nullptr;
    WBASELIB::WLock m_lock;
    std::string m_outputText;
    std::unique_ptr<uint8_t[]> m_sendBuffer;
    std::unique_ptr<uint8_t[]> m_recvBuffer;
    int m_mode = 0;
    Plenova::ILogMgr* m_logMgr = nullptr;
    int64_t m_loggerId = 0;
};
