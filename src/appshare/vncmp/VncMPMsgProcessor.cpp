/*
 * Encodes and decodes the messages of one session: fixed-size login and bye messages, and data
 * chunks cut into numbered fragments. WriteData sends fragments directly until the session reports
 * E_PENDING, then queues copies, which SendData later drains in order. ProcessMsg checks each
 * incoming packet, hands login messages to the reader and passes data to Reassemble, which
 * delivers whole chunks only. Init must succeed first, since it binds the session, allocator and
 * reader and resets the numbering; Release drops buffers and the sequence state.
 */
#include "appshare/vncmp/VncMPMsgProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMpLog.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

// Lengths of the login and bye messages.
constexpr uint32_t kHostReqSize = 28;
constexpr uint32_t kHostByeSize = 24;
// The 20-byte head and three 32-bit values: 20 + 12 = 32.
constexpr uint32_t kViewReqSize = 32;
constexpr uint32_t kViewByeSize = 28;
// Replies carry a 16-bit result before the GUID, so one id gives 2 + 2 + 2 + 16 + 4 = 26.
constexpr uint32_t kHostRepSize = 26;
constexpr uint32_t kViewRepSize = 30;

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Lowest byte first on any machine: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t get32(const uint8_t* p) {
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putGuid(uint8_t* p, const _GUID& g) {
    put32(p, g.Data1);
    put16(p + 4, g.Data2);
    put16(p + 6, g.Data3);
    // The last eight bytes are a byte array already and have no byte order to convert.
    std::memcpy(p + 8, g.Data4, 8);
}
_GUID getGuid(const uint8_t* p) {
    _GUID g;
    g.Data1 = get32(p);
    g.Data2 = get16(p + 4);
    g.Data3 = get16(p + 6);
    std::memcpy(g.Data4, p + 8, 8);
    return g;
}

// Type and reserved word, then the GUID: the start every login and bye message shares.
uint8_t* putHead(uint8_t* p, uint16_t type, const _GUID& serverGuid) {
    put16(p, type);
    put16(p + 2, 0);
    putGuid(p + 4, serverGuid);
    // The head takes 2 + 2 + 16 bytes, so the caller's own fields start at offset 20.
    return p + 20;
}

uint8_t* bufferData(IWBuffer* buffer) {
    uint8_t* data = nullptr;
    buffer->GetBuffer(&data);
    return data;
}

}  // namespace

CVncMPMsgProcessor::~CVncMPMsgProcessor() {
    Release();
}

bool CVncMPMsgProcessor::Init(ISessionManager* sessionManager, IMemoryAllocator* allocator,
                              IVncMPMsgReader* reader, uint16_t sessionId, uint32_t reassemblyCapacity) {
    // Arguments are checked before anything is released, so a refused call leaves the current
    // binding and its queue untouched.
    if (!sessionManager || !allocator || !reader || sessionId == 0) return false;
    Release();
    m_pSessionManager = sessionManager;
    m_pAllocator = allocator;
    m_pReader = reader;
    m_wSessionId = sessionId;
    // With capacity 0 there is no reassembly buffer: chunks of one fragment still arrive, while
    // longer ones are discarded at their first fragment.
    if (reassemblyCapacity) m_pRecvBuffer.reset(new uint8_t[reassemblyCapacity]);
    m_nRecvCapacity = reassemblyCapacity;
    return true;
}

// Safe to repeat, as each pointer and list is cleared once released. The session, allocator and
// reader pointers stay set until the next Init.
void CVncMPMsgProcessor::Release() {
    ClearSendingBuffer();
    m_pRecvBuffer.reset();
    if (m_pDirectBuffer) {
        m_pDirectBuffer->Release();
        m_pDirectBuffer = nullptr;
    }
    m_nRecvCapacity = 0;
    m_nRecvLength = 0;
    m_wSendSeq = 0;
    m_wLastSeq = 0;
    m_nLastFragCount = 0;
    m_nLastFragIndex = 0;
    m_bDiscarding = false;
}

// ---- Sending

HRESULT CVncMPMsgProcessor::SendLogin(uint8_t* message, uint32_t length) {
    if (!m_pSessionManager) return E_FAIL;
    // Login messages go around the send queue: an E_PENDING answer is returned to the caller and
    // the message is not kept.
    return m_pSessionManager->Send(m_wSessionId, reinterpret_cast<char*>(message), length);
}

HRESULT CVncMPMsgProcessor::WriteHostReq(const _GUID& serverGuid, uint32_t userId, uint32_t checkCode) {
    uint8_t m[kHostReqSize];
    uint8_t* p = putHead(m, VNCMP_HOSTREQ, serverGuid);
    put32(p, userId);
    put32(p + 4, checkCode);
    return SendLogin(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteHostBye(const _GUID& serverGuid, uint32_t userId) {
    uint8_t m[kHostByeSize];
    put32(putHead(m, VNCMP_HOSTBYE, serverGuid), userId);
    return SendLogin(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteViewReq(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId,
                                         uint32_t checkCode) {
    uint8_t m[kViewReqSize];
    uint8_t* p = putHead(m, VNCMP_VIEWREQ, serverGuid);
    put32(p, localUserId);
    put32(p + 4, remoteUserId);
    put32(p + 8, checkCode);
    return SendLogin(m, sizeof m);
}

HRESULT CVncMPMsgProcessor::WriteViewBye(const _GUID& serverGuid, uint32_t localUserId,
                                         uint32_t remoteUserId) {
    uint8_t m[kViewByeSize];
    uint8_t* p = putHead(m, VNCMP_VIEWBYE, serverGuid);
    put32(p, localUserId);
    put32(p + 4, remoteUserId);
    return SendLogin(m, sizeof m);
}

bool CVncMPMsgProcessor::AllocSendBuffer() {
    // The direct buffer is allocated on first use and then reused for each packet sent at once. A
    // failure resets the pointer, so the next call tries again.
    if (!m_pDirectBuffer && m_pAllocator && FAILED(m_pAllocator->Alloc(kDirectBufferSize, &m_pDirectBuffer)))
        m_pDirectBuffer = nullptr;
    return m_pDirectBuffer != nullptr;
}

IWBuffer* CVncMPMsgProcessor::CopyToPooled(const uint8_t* packet, uint32_t length) {
    IWBuffer* buffer = nullptr;
    uint32_t capacity = 0;
    // Only the most recently returned spare is tried. It may have been allocated for a short last
    // fragment, hence the capacity check; if it is too small it stays in the list and a new buffer
    // is allocated.
    if (!m_SpareBuffers.empty() && SUCCEEDED(m_SpareBuffers.back()->GetBufferLen(&capacity)) &&
        capacity >= length) {
        buffer = m_SpareBuffers.back();
        m_SpareBuffers.pop_back();
    } else if (!m_pAllocator || FAILED(m_pAllocator->Alloc(length, &buffer)) || !buffer) {
        return nullptr;
    }
    // A null packet asks for an empty buffer of the right length, which WriteData then fills
    // itself.
    if (packet) std::memcpy(bufferData(buffer), packet, length);
    buffer->SetDataLen(length);
    return buffer;
}

void CVncMPMsgProcessor::WriteData(const uint8_t* data, uint32_t length) {
    if (length >= kMaxChunk) {
        VncMpLogPrint("Write data too big.\n");
        return;
    }
    // Rounds up: a chunk of exactly kFragmentPayload bytes needs one fragment, one byte more needs
    // two. The count travels in a single byte, so kMaxChunk has to keep it at 255 or less.
    const uint32_t fragCount = (length + kFragmentPayload - 1) / kFragmentPayload;
    // The number is taken after the size check, so a refused chunk uses none. It wraps from 65535
    // to 0.
    const uint16_t seq = m_wSendSeq++;
    if (fragCount == 0 || !m_pSessionManager) return;

    // While older packets wait, new ones must join the queue behind them; sending directly would
    // let them overtake and break the fragment order.
    bool queuing = !m_SendQueue.empty();
    uint32_t remaining = length;
    for (uint32_t i = 0; i < fragCount; ++i) {
        const uint32_t s = std::min(remaining, kFragmentPayload);
        const uint32_t packetSize = s + kDataHeaderSize;
        IWBuffer* buffer =
            queuing ? CopyToPooled(nullptr, packetSize) : (AllocSendBuffer() ? m_pDirectBuffer : nullptr);
        if (!buffer) return;
        uint8_t* packet = bufferData(buffer);
        put16(packet, VNCMP_VNCDATA);
        put16(packet + 2, seq);
        packet[4] = uint8_t(fragCount);
        packet[5] = uint8_t(i);
        std::memcpy(packet + kDataHeaderSize, data, s);

        if (queuing) {
            m_SendQueue.push_back(buffer);
        } else {
            const HRESULT hr =
                m_pSessionManager->Send(m_wSessionId, reinterpret_cast<char*>(packet), packetSize);
            if (hr == E_PENDING) {
                // The direct buffer will be overwritten by a later packet, so the pending one is
                // copied before it is queued. The remaining fragments of this chunk then go
                // straight to the queue.
                IWBuffer* held = CopyToPooled(packet, packetSize);
                if (!held) {
                    VncMpLogPrint("Write data failed,out of memoey,datalen = %d\n", int(length));
                    return;
                }
                m_SendQueue.push_back(held);
                queuing = true;
            } else if (FAILED(hr)) {
                VncMpLogPrint("Write data failed,hr = %x,datalen = %d\n", unsigned(hr), int(length));
                // Gives up the rest of the chunk. Its number is spent, so the next chunk starts
                // under a new one.
                return;
            }
        }
        data += s;
        remaining -= s;
    }
}

HRESULT CVncMPMsgProcessor::SendData() {
    while (!m_SendQueue.empty()) {
        IWBuffer* buffer = m_SendQueue.front();
        uint32_t length = 0;
        buffer->GetDataLen(&length);
        const HRESULT hr =
            m_pSessionManager->Send(m_wSessionId, reinterpret_cast<char*>(bufferData(buffer)), length);
        // The packet leaves the queue only after S_OK; on E_PENDING or an error it stays in front
        // and the next call starts with it again.
        if (hr != S_OK) return hr;
        m_SendQueue.pop_front();
        // Sent buffers are kept for CopyToPooled up to a fixed number, so a long backlog does not
        // hold its memory afterwards.
        if (m_SpareBuffers.size() < kMaxSpareBuffers)
            m_SpareBuffers.push_back(buffer);
        else
            buffer->Release();
    }
    return S_OK;
}

// A buffer is in one of the two lists at a time, so each is released once.
void CVncMPMsgProcessor::ClearSendingBuffer() {
    for (IWBuffer* buffer : m_SendQueue) buffer->Release();
    m_SendQueue.clear();
    for (IWBuffer* buffer : m_SpareBuffers) buffer->Release();
    m_SpareBuffers.clear();
}

// ---- Receiving

int CVncMPMsgProcessor::ProcessMsg(uint8_t* data, uint32_t length) {
    // The type needs two bytes; each case then checks the full length before reading its fields.
    if (!data || length < 3 || !m_pReader) return 0;
    const uint8_t* p = data;
    switch (get16(p)) {
        case VNCMP_HOSTREQ:
            if (length != kHostReqSize) return 0;
            return m_pReader->OnHostReq(getGuid(p + 4), get32(p + 20), get32(p + 24));
        case VNCMP_HOSTBYE:
            if (length != kHostByeSize) return 0;
            return m_pReader->OnHostBye(getGuid(p + 4), get32(p + 20));
        case VNCMP_VIEWREQ:
            if (length != kViewReqSize) return 0;
            return m_pReader->OnViewReq(getGuid(p + 4), get32(p + 20), get32(p + 24), get32(p + 28));
        case VNCMP_VIEWBYE:
            if (length != kViewByeSize) return 0;
            return m_pReader->OnViewBye(getGuid(p + 4), get32(p + 20), get32(p + 24));
        case VNCMP_HOSTREP:
            if (length != kHostRepSize) return 0;
            // In replies the result sits at offset 4 and moves the GUID to 6, unlike the requests,
            // where the GUID starts at 4.
            return m_pReader->OnHostRep(getGuid(p + 6), get32(p + 22), get16(p + 4));
        case VNCMP_VIEWREP:
            if (length != kViewRepSize) return 0;
            return m_pReader->OnViewRep(getGuid(p + 6), get32(p + 22), get32(p + 26), get16(p + 4));
        case VNCMP_VNCDATA: {
            // The first test rejects empty payloads and also keeps the subtraction in the second
            // from wrapping below zero.
            if (length <= kDataHeaderSize || length - kDataHeaderSize > kFragmentPayload) return 0;
            const uint8_t fragCount = p[4], fragIndex = p[5];
            // A header outside its own ranges is as malformed as a wrong length.
            if (fragCount == 0 || fragIndex >= fragCount) return 0;
            return Reassemble(get16(p + 2), fragCount, fragIndex, data + kDataHeaderSize,
                              length - kDataHeaderSize);
        }
        default:
            return 0;
    }
}

int CVncMPMsgProcessor::Reassemble(uint16_t seq, uint8_t fragCount, uint8_t fragIndex, uint8_t* payload,
                                   uint32_t length) {
    // A count of 0 marks that no chunk has started since Init; ProcessMsg refuses packets with
    // that count, so it cannot come from the wire.
    const bool chunkOpen = m_nLastFragCount != 0;
    uint8_t expectedPrevious = 0;
    bool broken = false;
    if (chunkOpen && seq == m_wLastSeq) {
        // The rest of a chunk whose start was taken.
        if (m_bDiscarding) {
            // Later fragments of a spoiled chunk are swallowed without a log line each, until a
            // first fragment with another number arrives.
            m_nLastFragIndex = fragIndex;
            return 0;
        }
        expectedPrevious = m_nLastFragIndex;
        // Another fragment count, or a second start, belongs to no chunk being collected.
        broken = fragCount != m_nLastFragCount || fragIndex == 0;
    } else {
        // A new number must begin with fragment 0. Otherwise the start was lost, and the packet is
        // dropped without changing the state.
        if (fragIndex != 0) {
            VncMpLogPrint(
                "Invalid vnc begin data,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,sub "
                "count = "
                "%d,datalen = %d.\n",
                int(m_wLastSeq), int(seq), int(fragIndex), int(fragCount), int(length));
            return 0;
        }
        // The cast makes 0 the successor of 65535. A gap is only logged: the new chunk is complete
        // in itself and is still collected.
        if (seq != uint16_t(m_wLastSeq + 1) && m_nLastFragCount != 0)
            VncMpLogPrint(
                "Lost frame,last recv seqnum = %d,current data seqnum = %d,sub seqnum = %d,sub count = "
                "%d,datalen = "
                "%d.\n",
                int(m_wLastSeq), int(seq), int(fragIndex), int(fragCount), int(length));
        m_wLastSeq = seq;
        m_nLastFragCount = fragCount;
        m_nLastFragIndex = 0;
        m_nRecvLength = 0;
        m_bDiscarding = false;
    }

    int result = 0;
    if (!broken && fragCount == 1) {
        // Delivered from the packet itself, without a copy and without regard to the reassembly
        // capacity.
        result = m_pReader->OnData(payload, length);
    } else if (broken || uint64_t(m_nRecvLength) + length > m_nRecvCapacity ||
               (fragIndex != 0 && fragIndex != expectedPrevious + 1)) {
        // Reached by a mismatched or repeated start, a chunk beyond the capacity (summed in 64
        // bits so it cannot wrap) or a skipped or repeated fragment. With count 3, receiving 0 and
        // then 2 fails because 2 is not 0 + 1; the whole chunk is given up.
        VncMpLogPrint(
            "Invalid vnc frame data,seqnum = %d,sub seqnum = %d,sub count = %d,datalen = %d;last sub seqnum "
            "= %d,sub "
            "count = %d,recved len = %d.\n",
            int(seq), int(fragIndex), int(fragCount), int(length), int(expectedPrevious),
            int(m_nLastFragCount), int(m_nRecvLength));
        m_nRecvLength = 0;
        m_bDiscarding = true;
    } else {
        std::memcpy(m_pRecvBuffer.get() + m_nRecvLength, payload, length);
        m_nRecvLength += length;
        // Indexes have run 0, 1, 2 without a gap to get here, so for count 3 index 2 means the
        // buffer holds the whole chunk.
        if (fragIndex == fragCount - 1) {
            result = m_pReader->OnData(m_pRecvBuffer.get(), m_nRecvLength);
            m_nRecvLength = 0;
        }
    }
    // Remembered for the next packet: its index must be one higher and its count the same.
    m_nLastFragCount = fragCount;
    m_nLastFragIndex = fragIndex;
    return result;
}
