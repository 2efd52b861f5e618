// The codec of the whiteboard session: requests written into session payloads and received
// payloads parsed into IXMLDocMsgReaderCallback calls.
//
// A payload is a flag byte (0 plain, 1 one zlib stream) and a body: a little-endian u16
// message id and that message's fields. Strings are counted: a u16 count of the string's
// bytes with their terminating NUL, 0 for an absent string. Bodies above kCompressAbove bytes
// go out compressed. A fetched document arrives in pieces that are joined here before the
// callback sees it.
//
// No lock: every call runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "framing/XmlMsgIOPack.h"
#include "whiteboard/sync/IXMLDocMsg.h"
#include "whiteboard/sync/WBSyncSettings.h"

struct z_stream_s;
class IMemoryAllocator;
class ISessionManager2;
class IWBuffer;

class CMultiWBMsgProcessor final : public IXMLDocMsgProcessor, public IXMLDocMsgWriter {
public:
    enum MsgId : uint16_t {
        kLoginReq = 0x1500,
        kBye = 0x1501,
        kGetDocReq = 0x1503,
        kClearDoc = 0x1504,
        kInsertDocNode = 0x1505,
        kModifyDocNode = 0x1506,
        kDelDocNode = 0x1507,
        kLoginRep = 0x1510,
        kGetDocRep = 0x1513,
    };
    // The longest body a writer builds.
    static constexpr uint32_t kMaxBodyLength = 65000;
    static constexpr uint32_t kCompressAbove = 256;

    explicit CMultiWBMsgProcessor(const WBSyncSettings& settings = WBSyncSettings());
    ~CMultiWBMsgProcessor() override;
    CMultiWBMsgProcessor(const CMultiWBMsgProcessor&) = delete;
    CMultiWBMsgProcessor& operator=(const CMultiWBMsgProcessor&) = delete;

    // Binds the processor to a session (none of them owned). False for a null session manager
    // or allocator, or when the body buffer cannot be had. Clears the logged-in flag and
    // drops a document still being assembled for an earlier session.
    bool Init(IXMLDocMsgReaderCallback* callback, ISessionManager2* sessionManager, IMemoryAllocator* allocator,
              uint16_t sessionId);
    // Frees the send and receive buffers: nothing is sent or read until the next Init.
    void Release();
    // Set by a LoginRep with result 0, cleared by one with any other result and by Init.
    bool IsLoggedIn() const { return m_loggedIn; }

    bool ProcessMsg(const uint8_t* data, uint32_t length) override;

    // Sent even before login.
    bool WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& document) override;
    // These and the node writers send only after an accepted login.
    bool WriteBye() override;
    bool WriteGetDocReq() override;
    bool WriteClearDoc() override;
    // The second string is carried as given; the client itself never sends one.
    bool WriteInsertDocNode(uint8_t firstFlag, uint8_t secondFlag, const char* path, const char* second,
                            const char* xml) override;
    bool WriteModifyDocNode(const char* path, const char* xml) override;
    bool WriteDelDocNode(const char* path) override;

private:
    bool SendEmpty(uint16_t id);
    // Frames the body in the send buffer, compressed when it is long, and sends it.
    bool SendBody(const uint8_t* body, uint32_t length);
    // Builds a node message of a fixed part and counted strings in the body buffer and sends it.
    bool SendNode(const uint8_t* head, uint32_t headLength, const char* const* strings, int count);
    bool ReadDocPiece(const uint8_t* body, uint32_t length);
    // The zlib stream of `body` into `out` (room for kMaxStreamLength bytes); false when it
    // does not fit or zlib fails.
    bool Compress(const uint8_t* body, uint32_t length, uint8_t* out, uint32_t& outLength);
    void DropAssembly();

    WBSyncSettings m_settings;
    // Its receive buffer takes every received body, plain or inflated.
    CXmlMsgIOPack m_pack;
    std::unique_ptr<uint8_t[]> m_sendBuffer;
    std::unique_ptr<z_stream_s> m_deflate;
    IWBuffer* m_body = nullptr;
    IWBuffer* m_assembly = nullptr;
    ISessionManager2* m_sessionManager = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IXMLDocMsgReaderCallback* m_callback = nullptr;
    uint16_t m_sessionId = 0;
    bool m_loggedIn = false;
};
