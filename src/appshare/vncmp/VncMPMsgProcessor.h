// VNC-MP: the messages the sharer and the viewer exchange with the sharing server over one
// control session. Login and bye messages go out whole; the RFB byte stream goes out as
// chunks (one flush of an output stream each), every chunk cut into numbered VncData
// fragments of at most 64512 payload bytes. Received packets are decoded, fragments are
// put back together, and everything is handed to an IVncMPMsgReader.
//
// All integers on the wire are little-endian; a GUID is its 16-byte memory form.
//
//   HostReq  28: 00 13 | 0000 | serverGuid(16) | userId(4) | checkCode(4)
//   HostBye  24: 01 13 | 0000 | serverGuid(16) | userId(4)
//   ViewReq  32: 02 13 | 0000 | serverGuid(16) | localUserId(4) | remoteUserId(4) | checkCode(4)
//   ViewBye  28: 03 13 | 0000 | serverGuid(16) | localUserId(4) | remoteUserId(4)
//   VncData   6 + 1..64512: 04 13 | seq(2) | fragCount(1) | fragIndex(1) | payload
//   HostRep  26: 10 13 | 0000 | result(2) | serverGuid(16) | value(4)
//   ViewRep  30: 12 13 | 0000 | result(2) | serverGuid(16) | value1(4) | value2(4)
//
// Threads: a processor has no lock. Everything but the Write*Bye messages runs on the owning
// component's worker thread; the Bye messages touch only the session manager, whose Send may
// be called from any thread, and Release runs after the worker has stopped.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "keystone/baselib/WGuid.h"
#include "keystone/framework/ResultCodes.h"

class ISessionManager;
class IMemoryAllocator;
class IWBuffer;
class IVncMPMsgReader;

// Message types.
enum : uint16_t {
    VNCMP_HOSTREQ = 0x1300,
    VNCMP_HOSTBYE = 0x1301,
    VNCMP_VIEWREQ = 0x1302,
    VNCMP_VIEWBYE = 0x1303,
    VNCMP_VNCDATA = 0x1304,
    VNCMP_HOSTREP = 0x1310,
    VNCMP_VIEWREP = 0x1312,
};

class CVncMPMsgProcessor {
public:
    // Payload bytes of one VncData fragment at most, and its header.
    static constexpr uint32_t kFragmentPayload = 64512;
    static constexpr uint32_t kDataHeaderSize = 6;
    // fragCount is one byte: a chunk has at most 255 fragments, so it holds fewer than
    // 255 * 64512 bytes; larger ones are refused.
    static constexpr uint32_t kMaxChunk = 255 * kFragmentPayload;
    // The buffer that carries fragments which go out at once.
    static constexpr uint32_t kDirectBufferSize = 65536;
    // Reassembly capacities: the sharer receives only short client messages; the viewer a
    // whole update.
    static constexpr uint32_t kHostReassemblyCapacity = 2048;
    static constexpr uint32_t kViewReassemblyCapacity = 4194304;

    CVncMPMsgProcessor() = default;
    ~CVncMPMsgProcessor();
    CVncMPMsgProcessor(const CVncMPMsgProcessor&) = delete;
    CVncMPMsgProcessor& operator=(const CVncMPMsgProcessor&) = delete;

    // Binds the processor to a created session (all borrowed; they outlive the processor's
    // use). False, and nothing changed, for a null pointer or session id 0; otherwise an
    // earlier binding is released first and the reassembly buffer allocated (none for 0).
    bool Init(ISessionManager* sessionManager, IMemoryAllocator* allocator, IVncMPMsgReader* reader,
              uint16_t sessionId, uint32_t reassemblyCapacity);
    // Drops queued fragments and every buffer, and resets the sequence numbers and the
    // reassembly state. The destructor calls it.
    void Release();

    // Login and bye messages: built and passed to Send at once; its result is returned
    // (a session that would block drops the message). E_FAIL before Init.
    HRESULT WriteHostReq(const _GUID& serverGuid, uint32_t userId, uint32_t checkCode);
    HRESULT WriteHostBye(const _GUID& serverGuid, uint32_t userId);
    HRESULT WriteViewReq(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId,
                         uint32_t checkCode);
    HRESULT WriteViewBye(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId);

    // Sends one chunk as its fragments. Fragments the session cannot take now are queued, and
    // so is everything after them until the queue is empty again, so fragments leave in
    // order. A chunk of kMaxChunk bytes or more is refused ("Write data too big.\n"); any
    // other call uses up one sequence number, also when it sends nothing.
    void WriteData(const uint8_t* data, uint32_t length);
    // Sends queued fragments, oldest first, until the queue is empty or Send refuses one
    // (it stays at the front). Called when the session is writable again (event 4103).
    // The result of the Send that stopped it, 0 when the queue is empty.
    HRESULT SendData();
    // Drops every queued fragment.
    void ClearSendingBuffer();
    // Makes sure the direct buffer exists; false when the allocator has none.
    bool AllocSendBuffer();

    // Decodes one received packet and hands it on; the reader's result, or 0 for a packet
    // that is malformed or not handed on.
    int ProcessMsg(uint8_t* data, uint32_t length);

    ISessionManager* GetSessionManager() const { return m_pSessionManager; }
    uint16_t GetSessionId() const { return m_wSessionId; }
    // Fragments waiting for the session.
    size_t GetQueuedCount() const { return m_SendQueue.size(); }

private:
    HRESULT SendLogin(uint8_t* message, uint32_t length);
    int Reassemble(uint16_t seq, uint8_t fragCount, uint8_t fragIndex, uint8_t* payload, uint32_t length);
    // A buffer of `length` bytes for the send queue, holding `packet` when given: a sent one
    // kept for reuse, else a new pooled one; none when the allocator has none.
    IWBuffer* CopyToPooled(const uint8_t* packet, uint32_t length);

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pAllocator = nullptr;
    IVncMPMsgReader* m_pReader = nullptr;
    uint16_t m_wSessionId = 0;
    uint16_t m_wSendSeq = 0;
    std::deque<IWBuffer*> m_SendQueue;
    // Queue buffers that were sent, kept for the next fragments that must wait: a blocked
    // session then costs a copy per fragment, not also an allocation and its zero fill.
    std::vector<IWBuffer*> m_SpareBuffers;
    static constexpr size_t kMaxSpareBuffers = 64;
    IWBuffer* m_pDirectBuffer = nullptr;

    // Header of the last VncData fragment taken; a fragCount of 0 means none yet.
    uint16_t m_wLastSeq = 0;
    uint8_t m_nLastFragCount = 0;
    uint8_t m_nLastFragIndex = 0;
    // Set when the current chunk was found broken: its remaining fragments are dropped, so
    // that no chunk is ever delivered with bytes missing or taken from elsewhere.
    bool m_bDiscarding = false;
    std::unique_ptr<uint8_t[]> m_pRecvBuffer;
    uint32_t m_nRecvCapacity = 0;
    uint32_t m_nRecvLength = 0;
};
