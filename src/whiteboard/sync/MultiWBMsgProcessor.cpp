/*
 * Turns whiteboard requests into session packets and received packets into callback calls. A
 * writer lays out a little-endian body; SendBody puts a flag byte before it, deflates it when it
 * is long and hands it to the session manager. In the other direction ProcessMsg has the framer
 * unpack the payload, checks the lengths and calls the callback, while document pieces gather in
 * m_assembly until the announced total is reached. Init must come first, and again for a new
 * session. Requests other than the login are refused until a login reply with result 0 sets
 * m_loggedIn.
 */
#include "whiteboard/sync/MultiWBMsgProcessor.h"

#include <zlib.h>

#include <cstring>

#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "whiteboard/sync/WBSyncLog.h"

namespace {

// The send buffer holds the flag byte and a body or zlib stream of at most 65535 bytes.
constexpr uint32_t kSendBufferSize = 65536;
// Together with the flag byte this fills the send buffer exactly: 1 + 65535 = 65536.
constexpr uint32_t kMaxStreamLength = 65535;
constexpr uint8_t kFlagPlain = 0;
constexpr uint8_t kFlagZlib = 1;

// LoginReq: id, two zero bytes, user id, check code, the GUID as held in memory.
constexpr uint32_t kLoginReqLength = 2 + 2 + 4 + 4 + 16;
// GetDocRep: id, total length, piece flag, piece length, then the piece.
constexpr uint32_t kDocPieceHead = 10;

// Low byte first, whatever the machine's own order: 34 12 reads as 0x1234. The caller has checked
// that the bytes are there.
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // The casts come before the shifts: as an int, a top byte of 0x80 or more would be shifted
    // into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Returns the position after the value, so that calls can be nested to write fields in a row.
uint8_t* Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    return p + 2;
}
uint8_t* Put32(uint8_t* p, uint32_t v) {
    p = Put16(p, uint16_t(v));
    return Put16(p, uint16_t(v >> 16));
}

// Reads `count` counted strings from `offset` on. Each must lie inside the body, count field
// first; a present string is cut at its last byte, which becomes its NUL whatever the peer
// put there. False on any overrun.
bool ReadStrings(uint8_t* body, uint32_t length, uint32_t offset, const char** out, int count) {
    for (int i = 0; i < count; ++i) {
        // The first test keeps the subtraction from wrapping below zero; the same form is used for
        // n, where offset + n is never formed before it is known to fit.
        if (offset > length || length - offset < 2) return false;
        const uint32_t n = U16(body + offset);
        offset += 2;
        if (n > length - offset) return false;
        // A count of 0 means an absent string, while an empty one has a count of 1, its NUL.
        if (n == 0) {
            out[i] = nullptr;
            continue;
        }
        // With the bytes 03 00 'a' 'b' 'x', n is 3, the 'x' becomes the NUL, the result is "ab"
        // and offset moves on by 5 in total.
        body[offset + n - 1] = 0;
        out[i] = reinterpret_cast<const char*>(body + offset);
        offset += n;
    }
    return true;
}

}  // namespace

CMultiWBMsgProcessor::CMultiWBMsgProcessor(const WBSyncSettings& settings) : m_settings(settings) {}

CMultiWBMsgProcessor::~CMultiWBMsgProcessor() {
    DropAssembly();
    if (m_body) m_body->Release();
    m_pack.Release();
    // Frees zlib's inner state, which deleting the z_stream alone would leave behind.
    if (m_deflate) deflateEnd(m_deflate.get());
}

bool CMultiWBMsgProcessor::Compress(const uint8_t* body, uint32_t length, uint8_t* out, uint32_t& outLength) {
    // One stream for every message, reset in between: compress() would set up (and zero) the
    // deflater's quarter megabyte of state for each one. The bytes are the same.
    if (!m_deflate) {
        // make_unique zeroes the structure, and zlib takes null allocator fields as a request for
        // its default ones. The stream is stored after deflateInit succeeds, so a failure leaves
        // m_deflate null and the next message tries again.
        auto stream = std::make_unique<z_stream>();
        if (deflateInit(stream.get(), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
        m_deflate = std::move(stream);
    } else if (deflateReset(m_deflate.get()) != Z_OK) {
        return false;
    }
    m_deflate->next_in = const_cast<Bytef*>(body);
    m_deflate->avail_in = length;
    m_deflate->next_out = out;
    m_deflate->avail_out = kMaxStreamLength;
    // One call must finish the stream. If the output does not fit in kMaxStreamLength, the result
    // is not Z_STREAM_END, and SendBody sends the body plain instead; the next message resets the
    // stream.
    if (deflate(m_deflate.get(), Z_FINISH) != Z_STREAM_END) return false;
    outLength = uint32_t(m_deflate->total_out);
    return true;
}

void CMultiWBMsgProcessor::DropAssembly() {
    if (!m_assembly) return;
    m_assembly->Release();
    m_assembly = nullptr;
}

bool CMultiWBMsgProcessor::Init(IXMLDocMsgReaderCallback* callback, ISessionManager2* sessionManager,
                                IMemoryAllocator* allocator, uint16_t sessionId) {
    if (!sessionManager || !allocator || !m_pack.Init(sessionManager, 1)) return false;
    if (!m_sendBuffer) m_sendBuffer.reset(new uint8_t[kSendBufferSize]);
    m_callback = callback;
    m_sessionManager = sessionManager;
    m_allocator = allocator;
    m_sessionId = sessionId;
    // A login belongs to its session, so a new one starts with the other requests refused.
    m_loggedIn = false;
    // A document the earlier session never finished would otherwise refuse every later one.
    DropAssembly();
    if (m_body) {
        m_body->Release();
        m_body = nullptr;
    }
    // SendNode builds its bodies in this buffer; the login and the empty requests use the stack
    // and do without it.
    return allocator->Alloc(kMaxBodyLength, &m_body) == S_OK && m_body;
}

void CMultiWBMsgProcessor::Release() {
    // Afterwards SendBody answers false until Init makes the send buffer again.
    m_pack.Release();
    m_sendBuffer.reset();
}

// --- sending -----------------------------------------------------------------------------------

bool CMultiWBMsgProcessor::SendBody(const uint8_t* body, uint32_t length) {
    if (!m_sessionManager || !m_sendBuffer) return false;
    // The payload starts one byte in, so flag and payload go out in a single Send without another
    // copy.
    uint8_t* const payload = m_sendBuffer.get() + 1;
    uint32_t sent = 0;
    if (length > kCompressAbove) {
        uint32_t streamLength = 0;
        if (Compress(body, length, payload, streamLength)) {
            m_sendBuffer[0] = kFlagZlib;
            sent = streamLength;
        }
    }
    // Reached by short bodies and by those Compress failed on. A finished zlib stream has at least
    // its header and trailer, so 0 cannot mean a successful compression.
    if (sent == 0) {
        m_sendBuffer[0] = kFlagPlain;
        std::memcpy(payload, body, length);
        sent = length;
    }
    return m_sessionManager->Send(m_sessionId, reinterpret_cast<char*>(m_sendBuffer.get()), 1 + sent) == S_OK;
}

bool CMultiWBMsgProcessor::SendEmpty(uint16_t id) {
    if (!m_loggedIn) return false;
    uint8_t body[4];
    // The id and two zero bytes make 4 bytes, the length ProcessMsg demands of kBye and kClearDoc.
    Put16(Put16(body, id), 0);
    return SendBody(body, sizeof body);
}

bool CMultiWBMsgProcessor::SendNode(const uint8_t* head, uint32_t headLength, const char* const* strings,
                                    int count) {
    if (!m_loggedIn || !m_body) return false;
    // The size is worked out before anything is written. Checking the limit after each string also
    // keeps the sum from growing until it wraps.
    uint32_t size = headLength;
    for (int i = 0; i < count; ++i) {
        size += 2;
        if (strings[i]) {
            const size_t n = std::strlen(strings[i]) + 1;
            if (n > kMaxBodyLength) return false;
            size += uint32_t(n);
        }
        if (size > kMaxBodyLength) return false;
    }
    uint8_t* body = nullptr;
    uint32_t capacity = 0;
    if (m_body->GetBuffer(&body) != S_OK || m_body->GetBufferLen(&capacity) != S_OK || capacity < size) return false;
    std::memcpy(body, head, headLength);
    uint8_t* p = body + headLength;
    for (int i = 0; i < count; ++i) {
        // Mirrors ReadStrings: the count includes the NUL, and null becomes a bare 0. A modify
        // with path "a" and a null xml takes 2 (id) + 2 + 2 + 2 = 8 bytes.
        const uint16_t n = strings[i] ? uint16_t(std::strlen(strings[i]) + 1) : 0;
        p = Put16(p, n);
        if (n) std::memcpy(p, strings[i], n);
        p += n;
    }
    m_body->SetDataLen(size);
    return SendBody(body, size);
}

bool CMultiWBMsgProcessor::WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& document) {
    wbsync::DebugLine("CMultiWBMsgProcessor::WriteLoginReq()");
    uint8_t body[kLoginReqLength];
    // Goes straight to SendBody, since the m_loggedIn test of the other writers would refuse the
    // very request that leads to the login.
    uint8_t* p = Put16(body, kLoginReq);
    *p++ = 0;
    *p++ = 0;
    // The user id lies at offset 4, the check code at 8 and the GUID at 12, which ends the body at
    // 28 bytes.
    p = Put32(Put32(p, userId), checkCode);
    std::memcpy(p, &document, sizeof document);
    return SendBody(body, sizeof body);
}

bool CMultiWBMsgProcessor::WriteBye() {
    wbsync::DebugLine("CMultiWBMsgProcessor::WriteBye()");
    return SendEmpty(kBye);
}

bool CMultiWBMsgProcessor::WriteGetDocReq() {
    wbsync::DebugLine("CMultiWBMsgProcessor::WriteGetDocReq()");
    return SendEmpty(kGetDocReq);
}

bool CMultiWBMsgProcessor::WriteClearDoc() {
    wbsync::DebugLine("CMultiWBMsgProcessor::WriteClearDoc()");
    return SendEmpty(kClearDoc);
}

bool CMultiWBMsgProcessor::WriteInsertDocNode(uint8_t firstFlag, uint8_t secondFlag, const char* path,
                                              const char* second, const char* xml) {
    wbsync::DebugText("CMultiWBMsgProcessor::WriteInsertDocNode() ", xml);
    uint8_t head[4];
    uint8_t* p = Put16(head, kInsertDocNode);
    p[0] = firstFlag;
    p[1] = secondFlag;
    const char* strings[] = {path, second, xml};
    return SendNode(head, sizeof head, strings, 3);
}

bool CMultiWBMsgProcessor::WriteModifyDocNode(const char* path, const char* xml) {
    uint8_t head[2];
    Put16(head, kModifyDocNode);
    const char* strings[] = {path, xml};
    return SendNode(head, sizeof head, strings, 2);
}

bool CMultiWBMsgProcessor::WriteDelDocNode(const char* path) {
    wbsync::DebugText("CMultiWBMsgProcessor::WriteDelDocNode() ", path);
    uint8_t head[2];
    Put16(head, kDelDocNode);
    const char* strings[] = {path};
    return SendNode(head, sizeof head, strings, 1);
}

// --- reading -----------------------------------------------------------------------------------

bool CMultiWBMsgProcessor::ProcessMsg(const uint8_t* data, uint32_t length) {
    if (!data || length < 3 || !m_callback) return false;
    const char* text = nullptr;
    uint32_t bodyLength = 0;
    // Plain or inflated, the body lands in the framer's receive buffer, which this processor
    // owns; the strings' terminators are written there.
    if (!m_pack.Unpack(data, length, text, bodyLength) || bodyLength < 2) return false;
    uint8_t* body = reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    const char* s[3] = {nullptr, nullptr, nullptr};
    switch (U16(body)) {
        case kBye:
            return bodyLength == 4 && m_callback->OnBye();
        case kClearDoc:
            return bodyLength == 4 && m_callback->OnClearDoc();
        case kInsertDocNode:
            // The two flags sit at offsets 2 and 3, so the strings start at 4. Bytes after the
            // last string are ignored here and for a modify.
            if (bodyLength < 6 || !ReadStrings(body, bodyLength, 4, s, 3)) return false;
            return m_callback->OnInsertDocNode(body[2], body[3], s[0], s[1], s[2]);
        case kModifyDocNode:
            if (bodyLength < 4 || !ReadStrings(body, bodyLength, 2, s, 2)) return false;
            return m_callback->OnModifyDocNode(s[0], s[1]);
        case kDelDocNode:
            // Stricter than the two above: the path must end exactly where the body does.
            if (bodyLength < 4 || bodyLength != 4u + U16(body + 2) || !ReadStrings(body, bodyLength, 2, s, 1))
                return false;
            return m_callback->OnDelDocNode(s[0]);
        case kLoginRep: {
            if (bodyLength != 6) return false;
            const uint16_t result = U16(body + 2);
            // Set before the callback runs, so that OnLoginRep can already send requests. A result
            // other than 0 closes them off again.
            m_loggedIn = result == 0;
            return m_callback->OnLoginRep(result);
        }
        case kGetDocRep:
            return ReadDocPiece(body, bodyLength);
        default:
            return false;
    }
}

bool CMultiWBMsgProcessor::ReadDocPiece(const uint8_t* body, uint32_t length) {
    // The + 1 refuses an empty piece, which would bring the document no further.
    if (length < kDocPieceHead + 1) return false;
    const uint32_t total = U32(body + 2);
    const uint16_t later = U16(body + 6);
    const uint32_t pieceLength = U16(body + 8);
    if (length != kDocPieceHead + pieceLength) return false;
    if (m_assembly) {
        // With a document under way a first piece (flag 0) is refused, and without one a later
        // piece is; the unfinished document stays as it was.
        if (!later) return false;
        uint32_t capacity = 0, held = 0;
        m_assembly->GetBufferLen(&capacity);
        m_assembly->GetDataLen(&held);
        // The total is read from each piece again, so it is checked against the buffer made for
        // the first one. The sums are 64-bit because total + 1 could wrap to 0.
        if (uint64_t(total) + 1 > capacity || uint64_t(held) + pieceLength > total) return false;
    } else {
        if (later || pieceLength > total) return false;
        if (total > m_settings.maxDocumentBytes) {
            wbsync::DebugLine("document of %u bytes dropped: more than %u", total, m_settings.maxDocumentBytes);
            return false;
        }
        // One byte more than the document, for the NUL written at the end.
        if (!m_allocator || m_allocator->Alloc(total + 1, &m_assembly) != S_OK || !m_assembly) {
            m_assembly = nullptr;
            return false;
        }
        m_assembly->SetDataLen(0);
    }
    if (m_assembly->AppendData(body + kDocPieceHead, pieceLength) != S_OK) return false;
    uint32_t held = 0;
    m_assembly->GetDataLen(&held);
    // A document of 10 bytes sent as 6 and 4: after the first piece held is 6 and the call ends
    // here, after the second it is 10 and the document is delivered.
    if (held != total) return true;
    IWBuffer* document = m_assembly;
    // Cleared before the callback, so that an Init called from there finds no assembly to release
    // and a new document can begin.
    m_assembly = nullptr;
    uint8_t* text = nullptr;
    document->GetBuffer(&text);
    text[total] = 0;
    m_callback->OnGetDocRep(reinterpret_cast<const char*>(text), total);
    // The text lies in this buffer, which is let go right after the callback; the callback's
    // answer is not passed on.
    document->SetDataLen(0);
    document->Release();
    return true;
}
