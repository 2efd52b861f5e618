/*
 * Encodes outgoing file-transfer messages at fixed byte offsets and decodes incoming ones into
 * calls on two reader objects. The writers end in Send, which needs the session manager handed to
 * Init, so Init has to come first. Received packets enter through ProcessMsg, which checks the
 * length before it reads a message's fields and then calls the control or the data reader. The
 * base readers answer 0, so a transfer overrides just the messages it handles. Result codes reach
 * the readers raw, and FileResultToError turns them into local error codes.
 */
#include "file/filemp/FileMsgProcessor.h"

#include <cstring>
#include <string>

#include "file/filemp/IFileMP2.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

// Writes the low byte first whatever the host's own byte order: 0x1402 becomes 02 14.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// Each byte is widened before its shift, because a plain int shifted by 24 would overflow for a
// top byte of 0x80 or more.
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The first three fields go out little-endian and Data4 in its stored order: 4 + 2 + 2 + 8 = 16
// bytes.
void putGuid(uint8_t* p, const _GUID& g) {
    put32(p, g.Data1);
    put16(p + 4, g.Data2);
    put16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

// The one send buffer of the process and its lock, made on first use.
struct SharedSendBuffer {
    WBASELIB::WLock lock;
    uint8_t bytes[kFileSendBufferBytes];
};
// The object is never deleted, so a thread still sending while the process exits finds the lock
// and the bytes intact.
SharedSendBuffer& sendBuffer() {
    static SharedSendBuffer* buffer = new SharedSendBuffer();
    return *buffer;
}

// The UTF-8 form of `text` in `out` (kFileTextMaxBytes), zero included; its length, 0 for null.
uint16_t writeText(const wchar_t* text, uint8_t* out) {
    if (!text) return 0;
    char* s = reinterpret_cast<char*>(out);
    // The cleared field and the forced zero at its end keep strlen inside the 512 bytes, whatever
    // the conversion leaves there.
    std::memset(s, 0, kFileTextMaxBytes);
    WBASELIB::ConvertUnicodeToUtf8(text, s, kFileTextMaxBytes - 1);
    s[kFileTextMaxBytes - 1] = 0;
    // The zero counts as part of the text: "abc" gives 4. The largest result is 511 + 1 = 512,
    // which fits the 16-bit length field.
    return uint16_t(std::strlen(s) + 1);
}

// The `n` bytes of a received text (its last byte taken as the zero) as wide text in `out`
// (kFileNameChars); false when it could not be taken whole: an embedded zero, a text that is
// not UTF-8, or one longer than the field. What did convert stays in `out`.
bool readText(const uint8_t* text, uint16_t n, wchar_t* out) {
    std::memset(out, 0, sizeof(wchar_t) * kFileNameChars);
    // Length 0 is a valid empty text, and it must leave here because n - 1 below would wrap
    // around.
    if (n == 0) return true;
    const std::string s(reinterpret_cast<const char*>(text), size_t(n - 1));
    // The conversion takes a C string and so stops at the first zero. Without this test the bytes
    // "a", 0, "b" would pass as the complete name "a".
    const bool zeroInside = s.find('\0') != std::string::npos;
    const int converted = WBASELIB::ConvertUtf8ToUnicode(s.c_str(), out, kFileNameChars - 1);
    out[kFileNameChars - 1] = 0;
    return !zeroInside && converted > 0;
}

}  // namespace

int8_t CFileControlMsgReader::OnBye(uint32_t, uint32_t, uint16_t) {
    return 0;
}
int8_t CFileControlMsgReader::OnSendLoginRep(uint32_t, uint32_t, uint16_t, wchar_t*, uint16_t) {
    return 0;
}
int8_t CFileControlMsgReader::OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, wchar_t*,
                                             uint16_t) {
    return 0;
}
int8_t CFileControlMsgReader::OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t,
                                        uint16_t) {
    return 0;
}
int8_t CFileControlMsgReader::OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem&, uint16_t,
                                        uint16_t) {
    return 0;
}
int8_t CFileDataMsgReader::OnSendOK(uint32_t, uint16_t) {
    return 0;
}
int8_t CFileDataMsgReader::OnRecvOK(uint32_t, uint16_t) {
    return 0;
}
int8_t CFileDataMsgReader::OnSeek(uint32_t, uint32_t, uint16_t) {
    return 0;
}
int8_t CFileDataMsgReader::OnFileData(uint32_t, uint32_t, uint8_t*, uint32_t, uint16_t) {
    return 0;
}

uint32_t FileResultToError(uint16_t result) {
    switch (result) {
        case 0:
            return FILEMP_ERROR_NONE;
        case 4099:
            return FILEMP_ERROR_SERVER_4099;
        case 4101:
            return FILEMP_ERROR_SERVER_4101;
        case 4102:
            return FILEMP_ERROR_SERVER_4102;
        case 4103:
            return FILEMP_ERROR_SERVER_4103;
        // Several server codes share one local error, so the original code cannot be recovered
        // from the result.
        case 4100:
        case 4104:
        case 8194:
        case 8195:
        case 8196:
        case 8197:
            return FILEMP_ERROR_INTERNAL;
        case 8193:
            return FILEMP_ERROR_SERVER_8193;
        case 8198:
            return FILEMP_ERROR_SERVER_8198;
        // Codes without a case of their own land here, 8199 among them. A caller that wants to
        // treat "not ready" as a wait must test for it before calling, as CFileReceiver::OnRecvRep
        // does.
        default:
            return FILEMP_ERROR_REFUSED;
    }
}

// Either reader may be null: ProcessMsg then answers 0 to the messages meant for it. The objects
// must stay alive as long as this one is used.
bool CFileMsgProcessor::Init(ISessionManager* sessionManager, CFileControlMsgReader* control,
                             CFileDataMsgReader* data) {
    m_pSessionManager = sessionManager;
    m_pControlReader = control;
    m_pDataReader = data;
    return sessionManager != nullptr;
}

HRESULT CFileMsgProcessor::Send(uint16_t sessionId, const uint8_t* bytes, uint32_t length) {
    if (!m_pSessionManager) return E_FAIL;
    // The session manager takes a non-const char pointer, hence the casts.
    return m_pSessionManager->Send(sessionId, reinterpret_cast<char*>(const_cast<uint8_t*>(bytes)), length);
}

// SendLoginReq (36 + n): id | 0 (2) | user id (4) | check code (4) | GUID (16) | total size (4) |
// sub-file count (2) | n (2) | main-file name (n).
HRESULT CFileMsgProcessor::WriteSendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& fileGuid,
                                             uint32_t totalSize, uint16_t subFileCount,
                                             const wchar_t* mainName, uint16_t sessionId) {
    SharedSendBuffer& b = sendBuffer();
    // The lock has to cover both the filling and the Send, since another writer could otherwise
    // overwrite the message halfway.
    WBASELIB::WAutoLock guard(&b.lock);
    uint8_t* p = b.bytes;
    put16(p, FILEMSG_SENDLOGINREQ);
    put16(p + 2, 0);
    put32(p + 4, userId);
    put32(p + 8, checkCode);
    putGuid(p + 12, fileGuid);
    put32(p + 28, totalSize);
    put16(p + 32, subFileCount);
    // The text is written before its length field because the UTF-8 length is known only after the
    // conversion. For "a.txt" n is 6 and the message is 42 bytes; the longest possible one, 36 +
    // 512 = 548 bytes, is far below the buffer's size.
    const uint16_t n = writeText(mainName, p + 36);
    put16(p + 34, n);
    return Send(sessionId, p, 36u + n);
}

// RecvLoginReq (28): id | 0 (2) | user id (4) | check code (4) | GUID (16).
HRESULT CFileMsgProcessor::WriteRecvLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& fileGuid,
                                             uint16_t sessionId) {
    uint8_t p[28];
    put16(p, FILEMSG_RECVLOGINREQ);
    put16(p + 2, 0);
    put32(p + 4, userId);
    put32(p + 8, checkCode);
    putGuid(p + 12, fileGuid);
    return Send(sessionId, p, sizeof p);
}

// Bye (4): id | 0 (2).
HRESULT CFileMsgProcessor::WriteBye(uint16_t sessionId) {
    uint8_t p[4];
    put16(p, FILEMSG_BYE);
    put16(p + 2, 0);
    return Send(sessionId, p, sizeof p);
}

// SendReq (12 + n): id | index (2) | size (4) | compressed (1) | main file (1) | n (2) | name (n).
HRESULT CFileMsgProcessor::WriteSendReq(const SubFileItem& item, uint16_t sessionId) {
    SharedSendBuffer& b = sendBuffer();
    WBASELIB::WAutoLock guard(&b.lock);
    uint8_t* p = b.bytes;
    put16(p, FILEMSG_SENDREQ);
    // The position is 32 bits wide in the item but 16 on the wire, so only positions below 65536
    // arrive unchanged.
    put16(p + 2, uint16_t(item.dwIndex));
    put32(p + 4, item.dwSize);
    p[8] = item.bCompressed;
    p[9] = item.bMainFile;
    const uint16_t n = writeText(item.wszFileName, p + 12);
    put16(p + 10, n);
    return Send(sessionId, p, 12u + n);
}

// RecvReq (4): id | index (2).
HRESULT CFileMsgProcessor::WriteRecvReq(uint16_t subFileIndex, uint16_t sessionId) {
    uint8_t p[4];
    put16(p, FILEMSG_RECVREQ);
    put16(p + 2, subFileIndex);
    return Send(sessionId, p, sizeof p);
}

// SendStart and RecvStart (12): id | keep session (1) | 0 (1) | file id (4) | channel key (4).
HRESULT CFileMsgProcessor::WriteStart(uint16_t id, uint32_t fileId, int8_t keepSession, uint32_t channelKey,
                                      uint16_t sessionId) {
    // The two start messages differ in their id alone, so one layout serves both public writers.
    uint8_t p[12];
    put16(p, id);
    p[2] = uint8_t(keepSession);
    p[3] = 0;
    put32(p + 4, fileId);
    put32(p + 8, channelKey);
    return Send(sessionId, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteSendStart(uint32_t fileId, int8_t keepSession, uint32_t channelKey,
                                          uint16_t sessionId) {
    return WriteStart(FILEMSG_SENDSTART, fileId, keepSession, channelKey, sessionId);
}

HRESULT CFileMsgProcessor::WriteRecvStart(uint32_t fileId, int8_t keepSession, uint32_t channelKey,
                                          uint16_t sessionId) {
    return WriteStart(FILEMSG_RECVSTART, fileId, keepSession, channelKey, sessionId);
}

// FileSeek (10): id | file id (4) | offset (4).
HRESULT CFileMsgProcessor::WriteFileSeek(uint32_t fileId, uint32_t offset, uint16_t sessionId) {
    uint8_t p[10];
    put16(p, FILEMSG_FILESEEK);
    put32(p + 2, fileId);
    put32(p + 6, offset);
    return Send(sessionId, p, sizeof p);
}

// SendOK and RecvOK (6): id | file id (4).
HRESULT CFileMsgProcessor::WriteFileIdOnly(uint16_t id, uint32_t fileId, uint16_t sessionId) {
    uint8_t p[6];
    put16(p, id);
    put32(p + 2, fileId);
    return Send(sessionId, p, sizeof p);
}

HRESULT CFileMsgProcessor::WriteSendOK(uint32_t fileId, uint16_t sessionId) {
    return WriteFileIdOnly(FILEMSG_SENDOK, fileId, sessionId);
}

HRESULT CFileMsgProcessor::WriteRecvOK(uint32_t fileId, uint16_t sessionId) {
    return WriteFileIdOnly(FILEMSG_RECVOK, fileId, sessionId);
}

// FileData (14 + n): id | file id (4) | offset (4) | n (4) | bytes (n).
HRESULT CFileMsgProcessor::WriteFileData(uint32_t fileId, uint32_t offset, const uint8_t* data,
                                         uint32_t length, uint16_t sessionId) {
    // Checked before the lock is taken, and it bounds the memcpy below: at most 65536 - 14 = 65522
    // bytes fit. A full chunk of 0xC000 (49152) bytes makes a message of 49166.
    if (!data || length == 0 || length > kFileSendBufferBytes - 14) return E_INVALIDARG;
    SharedSendBuffer& b = sendBuffer();
    WBASELIB::WAutoLock guard(&b.lock);
    uint8_t* p = b.bytes;
    put16(p, FILEMSG_FILEDATA);
    put32(p + 2, fileId);
    put32(p + 6, offset);
    put32(p + 10, length);
    std::memcpy(p + 14, data, length);
    return Send(sessionId, p, 14 + length);
}

int8_t CFileMsgProcessor::ProcessMsg(uint32_t userData1, uint32_t userData2, const uint8_t* data,
                                     uint32_t length, uint16_t sessionId) {
    // Two bytes are the least that holds an id; the cases below check the rest of the length
    // before they read further.
    if (!m_pSessionManager || !data || length < 2) return 0;
    CFileControlMsgReader* c = m_pControlReader;
    CFileDataMsgReader* d = m_pDataReader;
    // Shared by the two login replies. The reader gets a pointer to this stack buffer, so it must
    // copy a URL it wants to keep.
    wchar_t text[kFileNameChars];
    switch (get16(data)) {
        case FILEMSG_BYE:
            if (length != 4 || !c) return 0;
            return c->OnBye(userData2, userData1, sessionId);
        case FILEMSG_SENDLOGINREP: {
            // result (2) at 2 | n (2) at 4 | URL (n) at 6
            if (length < 6 || !c) return 0;
            const uint16_t n = get16(data + 4);
            // The text must hold at least its zero, and it must end exactly where the packet ends:
            // n = 20 calls for a length of 26. Trailing bytes make the message invalid.
            if (n == 0 || length != 6u + n) return 0;
            readText(data + 6, n, text);
            return c->OnSendLoginRep(userData2, userData1, get16(data + 2), text, sessionId);
        }
        case FILEMSG_RECVLOGINREP: {
            // result (2) at 2 | total size (4) at 4 | count (2) at 8 | n (2) at 10 | URL (n) at 12
            if (length < 12 || !c) return 0;
            const uint16_t n = get16(data + 10);
            if (n == 0 || length != 12u + n) return 0;
            readText(data + 12, n, text);
            return c->OnRecvLoginRep(userData2, userData1, get32(data + 4), get16(data + 2), get16(data + 8),
                                     text, sessionId);
        }
        case FILEMSG_SENDREP:
            // result (2) at 2 | index (2) at 4 | file id (4) at 6 | channel key (4) at 10
            if (length != 14 || !c) return 0;
            return c->OnSendRep(userData2, userData1, get32(data + 6), get32(data + 10), get16(data + 4),
                                get16(data + 2), sessionId);
        case FILEMSG_RECVREP: {
            // result (2) at 2 | index (2) at 4 | file id (4) at 6 | channel key (4) at 10 |
            // size (4) at 14 | compressed (1) at 18 | main file (1) at 19 | n (2) at 20 | name (n) at 22
            if (length < 23 || !c) return 0;
            const uint16_t n = get16(data + 20);
            // The minimum of 23 bytes already excludes n = 0, which would need a length of 22, so
            // no separate test is needed here.
            if (length != 22u + n) return 0;
            // The item lives on the stack for this call only; a reader copies the fields it keeps.
            SubFileItem item;
            item.dwFileId = get32(data + 6);
            item.dwIndex = get16(data + 4);
            item.dwSize = get32(data + 14);
            item.bCompressed = data[18];
            item.bMainFile = data[19];
            // A bad name marks the item instead of dropping the packet, so the reader still sees
            // the result code and decides itself what to do with the name.
            item.bBadName = readText(data + 22, n, item.wszFileName) ? 0 : 1;
            return c->OnRecvRep(userData2, userData1, item.dwFileId, get32(data + 10), item, get16(data + 2),
                                sessionId);
        }
        case FILEMSG_FILESEEK:
            if (length != 10 || !d) return 0;
            return d->OnSeek(get32(data + 2), get32(data + 6), sessionId);
        case FILEMSG_SENDOK:
            if (length != 6 || !d) return 0;
            return d->OnSendOK(get32(data + 2), sessionId);
        case FILEMSG_RECVOK:
            if (length != 6 || !d) return 0;
            return d->OnRecvOK(get32(data + 2), sessionId);
        case FILEMSG_FILEDATA: {
            if (length < 14 || !d) return 0;
            const uint32_t n = get32(data + 10);
            // The sum is made in 64 bits so that a large count cannot wrap: 0xFFFFFFFF gives
            // 4294967309, which no 32-bit length equals. A count of 0 is accepted with a length of
            // 14.
            if (uint64_t(length) != 14u + uint64_t(n)) return 0;
            // The reader receives a pointer into the packet itself, without a copy; the cast only
            // satisfies its non-const parameter.
            return d->OnFileData(get32(data + 2), get32(data + 6), const_cast<uint8_t*>(data + 14), n,
                                 sessionId);
        }
        default:
            return 0;
    }
}
