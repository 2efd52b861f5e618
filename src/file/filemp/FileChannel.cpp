/*
 * Drives the upload or download of one sub-file as a state machine held in m_dwState. After Init
 * and Open, the creation of the data session opens the local file, and later messages and session
 * events move the state on, mostly by ending in StateRun, which sends whatever is due. A start,
 * seek or closing message that the session refuses leaves the state alone, so the next OnSend
 * tries it again. An upload waits for the peer's seek before reading and for its RecvOK before
 * finishing; a download sends both of those itself. Fail and Finish report the end, and Close
 * gives back file and session.
 */
#include "file/filemp/FileChannel.h"

#include <algorithm>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/FileMsgProcessor.h"
#include "file/filemp/FilePaths.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

CFileChannel::~CFileChannel() {
    CloseFile();
}

// The pointers are stored even when the answer is false; StateRun uses m_pProcessor without a
// test, so a channel whose Init failed must not be driven.
bool CFileChannel::Init(IMemoryAllocator* pool, ISessionManager* sessionManager,
                        CFileMsgProcessor* processor) {
    m_pPool = pool;
    m_pSessionManager = sessionManager;
    m_pProcessor = processor;
    return pool && sessionManager && processor;
}

// The base handlers answer 0, meaning not taken, so a channel type overrides just what concerns
// it: a send channel leaves OnSendOK and OnFileData here, a receive channel OnSeek and OnRecvOK.
int8_t CFileChannel::OnSeek(uint32_t, uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSendOK(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnRecvOK(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnFileData(uint32_t, uint8_t*, uint32_t, uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSend(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSessionCreated(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSessionCreateFailed(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSessionReconnecting(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSessionReconnected(uint16_t) {
    return 0;
}
int8_t CFileChannel::OnSessionClosed(uint16_t) {
    return 0;
}

bool CFileChannel::OpenFile() {
    if (m_pFile) return true;
    // The whole path: one the platform cannot take is refused by open, never cut to fit.
    std::string path;
    if (!WideToUtf8(m_strPath, path) || path.empty()) return false;
    // Writing mode empties a file that is already there, so a download starts at offset 0. The
    // trailing "e" keeps the descriptor from being inherited by an executed program.
    m_pFile = std::fopen(path.c_str(), m_bOpenExisting ? "rbe" : "wb+e");
    if (!m_pFile) FileMPLogPrint("Open local file failed,fileid = %u,path = %s.\n", m_dwFileId, path.c_str());
    return m_pFile != nullptr;
}

void CFileChannel::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    // Cleared so that a second call, such as the destructor's after Close, does nothing, and so
    // that OpenFile can open again.
    m_pFile = nullptr;
}

// The path must not be null, which both Open methods check first. Position and error are reset
// here rather than in Forget, so their getters still answer after Close.
void CFileChannel::Keep(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path,
                        int8_t openExisting, int8_t keepSession, uint16_t sessionId,
                        const WBASE_NOTIFY& notify) {
    m_dwFileId = fileId;
    m_dwChannelKey = channelKey;
    m_dwSize = size;
    m_strPath = path;
    m_bOpenExisting = openExisting ? 1 : 0;
    m_bKeepSession = keepSession ? 1 : 0;
    m_wSessionId = sessionId;
    m_Notify = notify;
    m_dwPosition = 0;
    m_dwErrorCode = 0;
    m_dwState = FILECHANNEL_OPENED;
}

void CFileChannel::Forget() {
    // Runs before the id is cleared, since the id names the session to close. An id of 0 means
    // there is none left to close.
    if (!m_bKeepSession && m_wSessionId && m_pSessionManager) m_pSessionManager->CloseSession(m_wSessionId);
    m_wSessionId = 0;
    m_dwFileId = 0;
    m_dwChannelKey = 0;
    m_dwSize = 0;
    m_strPath.clear();
    m_Notify = WBASE_NOTIFY{};
}

// The file id and notification record are read here, so a report has to go out before Forget
// clears them.
void CFileChannel::Report(uint64_t what) {
    WBASELIB::DeliverNotify(m_Notify, what, int64_t(m_dwFileId));
}

void CFileChannel::Fail(uint32_t error) {
    // The first error is the one kept and reported; later ones, and those that arrive after Close,
    // change nothing.
    if (m_dwState == FILECHANNEL_FAILED || m_dwState == FILECHANNEL_CLOSED) return;
    FileMPLogPrint("Channel failed,fileid = %u,error = %u,position = %u,size = %u.\n", m_dwFileId, error,
                   m_dwPosition, m_dwSize);
    m_dwErrorCode = error;
    m_dwState = FILECHANNEL_FAILED;
    Report(FILECHANNEL_REPORT_FAILED);
}

void CFileChannel::Finish() {
    m_dwState = FILECHANNEL_DONE;
    Report(FILECHANNEL_REPORT_FINISHED);
}

// --- send channel ------------------------------------------------------------------------

CFileSendChannel::~CFileSendChannel() {
    if (m_pBuffer) m_pBuffer->Release();
}

bool CFileSendChannel::Open(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path,
                            int8_t openExisting, int8_t keepSession, uint16_t sessionId,
                            const WBASE_NOTIFY& notify) {
    if (!path || openExisting != 1) return false;
    Keep(fileId, channelKey, size, path, openExisting, keepSession, sessionId, notify);
    m_bPaused = 1;
    return true;
}

void CFileSendChannel::Close() {
    if (m_pBuffer) m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_bPaused = 1;
    CloseFile();
    // Set before Forget closes the session, so that a Fail reached from then on returns without a
    // report.
    m_dwState = FILECHANNEL_CLOSED;
    Forget();
}

// A non-zero data length in the buffer is the mark of a held chunk; SendFileData sets it on
// refusal and zeroes it once the chunk is out.
bool CFileSendChannel::HoldsChunk() const {
    uint32_t length = 0;
    return m_pBuffer && m_pBuffer->GetDataLen(&length) == S_OK && length != 0;
}

// Sends the one message due in the current state and moves on only if it was accepted. STARTED and
// DONE have nothing to send here: they wait for the peer's seek or RecvOK.
void CFileSendChannel::StateRun() {
    switch (m_dwState) {
        case FILECHANNEL_SENDSTART:
            if (SUCCEEDED(m_pProcessor->WriteSendStart(m_dwFileId, int8_t(m_bKeepSession), m_dwChannelKey,
                                                       m_wSessionId)))
                m_dwState = FILECHANNEL_STARTED;
            break;
        case FILECHANNEL_SENDING:
            SendFileData();
            break;
        case FILECHANNEL_SENDOK:
            if (SUCCEEDED(m_pProcessor->WriteSendOK(m_dwFileId, m_wSessionId))) m_dwState = FILECHANNEL_DONE;
            break;
        default:
            break;
    }
}

int64_t CFileSendChannel::ReadChunk(uint32_t& offset) {
    uint8_t* bytes = nullptr;
    m_pBuffer->GetBuffer(&bytes);
    // A file that grew since its size was taken still sends only the described bytes.
    const size_t want = std::min<uint32_t>(kFileChunkBytes, m_dwSize - std::min(m_dwSize, m_dwPosition));
    const size_t got = want ? std::fread(bytes, 1, want, m_pFile) : 0;
    // A short read without a stream error is returned as it is; SendFileData decides whether the
    // file ended too early.
    if (got < want && std::ferror(m_pFile)) return -1;
    offset = m_dwPosition;
    m_dwPosition += uint32_t(got);
    return int64_t(got);
}

// Sends chunks until the session refuses one, the size is reached or something fails. A pause
// leaves the state at SENDING, so OnSessionReconnected picks up here.
void CFileSendChannel::SendFileData() {
    if (m_bPaused || m_dwState != FILECHANNEL_SENDING) return;
    if (!m_pBuffer && (!m_pPool || m_pPool->Alloc(kFileChunkBytes, &m_pBuffer) != S_OK || !m_pBuffer)) {
        m_pBuffer = nullptr;
        Fail(FILEMP_ERROR_INTERNAL);
        return;
    }
    uint8_t* bytes = nullptr;
    m_pBuffer->GetBuffer(&bytes);
    uint32_t length = 0;
    uint32_t offset = 0;
    m_pBuffer->GetDataLen(&length);
    // A held chunk goes first, with the offset stored beside it: m_dwPosition has already moved
    // past its bytes and can't be used for them.
    if (length != 0) {
        void* held = nullptr;
        m_pBuffer->GetUserData(&held);
        offset = uint32_t(reinterpret_cast<uintptr_t>(held));
    } else {
        const int64_t got = ReadChunk(offset);
        if (got < 0) return Fail(FILEMP_ERROR_READ);
        length = uint32_t(got);
    }
    while (true) {
        if (length > 0) {
            const HRESULT hr = m_pProcessor->WriteFileData(m_dwFileId, offset, bytes, length, m_wSessionId);
            // The session is full for now. Length and offset stay with the buffer, and the next
            // OnSend comes back to this same chunk.
            if (hr == E_PENDING) {
                m_pBuffer->SetDataLen(length);
                m_pBuffer->SetUserData(reinterpret_cast<void*>(uintptr_t(offset)));
                return;
            }
            if (FAILED(hr)) return Fail(FILEMP_ERROR_CLOSED);
        }
        m_pBuffer->SetDataLen(0);
        // Checked after the write, so an empty file, or a seek to the very end, sends no data and
        // goes straight to SendOK.
        if (m_dwPosition == m_dwSize) {
            m_dwState = FILECHANNEL_SENDOK;
            return StateRun();
        }
        // The file ended before its described size.
        if (length < kFileChunkBytes) return Fail(FILEMP_ERROR_READ);
        const int64_t got = ReadChunk(offset);
        if (got < 0) return Fail(FILEMP_ERROR_READ);
        length = uint32_t(got);
    }
}

int8_t CFileSendChannel::OnSessionCreated(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    // A repeated event is taken but ignored, so the file isn't opened twice and a running upload
    // isn't restarted.
    if (m_dwState != FILECHANNEL_OPENED) return 1;
    if (!OpenFile()) {
        Fail(FILEMP_ERROR_LOCAL_FILE);
        return 1;
    }
    m_bPaused = 0;
    m_dwState = FILECHANNEL_SENDSTART;
    StateRun();
    return 1;
}

int8_t CFileSendChannel::OnSeek(uint32_t offset, uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    // The range test relies on the numeric order of the states. DONE is included, so the peer can
    // still ask for bytes again after SendOK went out.
    if (m_dwState < FILECHANNEL_STARTED || m_dwState > FILECHANNEL_DONE) return 1;
    if (offset > m_dwSize || !m_pFile || fseeko(m_pFile, off_t(offset), SEEK_SET) != 0) {
        Fail(FILEMP_ERROR_READ);
        return 1;
    }
    m_dwPosition = offset;
    // A held chunk belongs to the old position; dropping it makes SendFileData read afresh from
    // the new offset.
    if (m_pBuffer) m_pBuffer->SetDataLen(0);
    m_dwState = FILECHANNEL_SENDING;
    StateRun();
    return 1;
}

int8_t CFileSendChannel::OnRecvOK(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    if (m_dwState < FILECHANNEL_STARTED || m_dwState > FILECHANNEL_DONE) return 1;
    // The id is zeroed along with the close, so later events of that session no longer match and
    // Forget doesn't close it a second time.
    if (!m_bKeepSession) {
        m_pSessionManager->CloseSession(m_wSessionId);
        m_wSessionId = 0;
    }
    Finish();
    return 1;
}

int8_t CFileSendChannel::OnSend(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    StateRun();
    return 1;
}

int8_t CFileSendChannel::OnSessionReconnecting(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    m_bPaused = 1;
    return 1;
}

int8_t CFileSendChannel::OnSessionReconnected(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    m_bPaused = 0;
    StateRun();
    return 1;
}

int8_t CFileSendChannel::OnSessionClosed(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    // The session is already gone; clearing the id keeps Forget from closing it again.
    m_wSessionId = 0;
    Fail(FILEMP_ERROR_CLOSED);
    return 1;
}

int8_t CFileSendChannel::OnSessionCreateFailed(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    Fail(FILEMP_ERROR_SESSION);
    return 1;
}

// --- receive channel ---------------------------------------------------------------------

CFileRecvChannel::~CFileRecvChannel() = default;

bool CFileRecvChannel::Open(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path,
                            int8_t openExisting, int8_t keepSession, uint16_t sessionId,
                            const WBASE_NOTIFY& notify) {
    if (!path || openExisting != 0 || !std::wcschr(path, L'/')) return false;
    MakeParentFolders(path);
    Keep(fileId, channelKey, size, path, openExisting, keepSession, sessionId, notify);
    return true;
}

void CFileRecvChannel::Close() {
    CloseFile();
    m_dwState = FILECHANNEL_CLOSED;
    Forget();
}

// Runs through as many steps as the session accepts in one call, returning at the first refusal
// with the state unchanged. For a size of 0 that is RecvStart, a seek to 0, RecvOK and Finish, all
// in one go.
void CFileRecvChannel::StateRun() {
    while (true) {
        switch (m_dwState) {
            case FILECHANNEL_RECVSTART:
                if (FAILED(m_pProcessor->WriteRecvStart(m_dwFileId, int8_t(m_bKeepSession), m_dwChannelKey,
                                                        m_wSessionId)))
                    return;
                m_dwState = FILECHANNEL_STARTED;
                break;
            case FILECHANNEL_STARTED:
                if (FAILED(m_pProcessor->WriteFileSeek(m_dwFileId, m_dwPosition, m_wSessionId))) return;
                // Nothing to receive (a sub-file of size 0): acknowledged at once.
                m_dwState = m_dwPosition == m_dwSize ? FILECHANNEL_RECVOK : FILECHANNEL_RECEIVING;
                break;
            case FILECHANNEL_RECVOK:
                if (FAILED(m_pProcessor->WriteRecvOK(m_dwFileId, m_wSessionId))) return;
                return Finish();
            default:
                return;
        }
    }
}

int8_t CFileRecvChannel::OnSessionCreated(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    if (m_dwState != FILECHANNEL_OPENED) return 1;
    // A file that can't be opened and a position that can't be read both give -1 and end as the
    // same error.
    const off_t length = OpenFile() ? ftello(m_pFile) : -1;
    if (length < 0) {
        Fail(FILEMP_ERROR_LOCAL_FILE);
        return 1;
    }
    m_dwPosition = uint32_t(length);
    m_dwState = FILECHANNEL_RECVSTART;
    StateRun();
    return 1;
}

int8_t CFileRecvChannel::OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    if (m_dwState != FILECHANNEL_RECEIVING && m_dwState != FILECHANNEL_STARTED) return 1;
    // Added in 64 bits because the 32-bit sum could wrap: offset 0xFFFFFFF0 plus length 0x20 would
    // become 0x10 and pass the test.
    if (uint64_t(offset) + length > m_dwSize) return 0;
    // Chunks are written strictly in order. With 300 bytes written, a chunk at offset 200 or 400
    // is dropped and a seek to 300 is sent.
    if (offset != m_dwPosition) {
        // A chunk out of place (again, or early): ask for the bytes from what is written.
        m_dwState = FILECHANNEL_STARTED;
        StateRun();
        return 1;
    }
    if (length && std::fwrite(data, 1, length, m_pFile) != length) {
        Fail(FILEMP_ERROR_WRITE);
        return 1;
    }
    // Moved on only after the whole chunk is written, since this is the offset the next seek asks
    // for.
    m_dwPosition += length;
    if (m_dwPosition == m_dwSize) {
        m_dwState = FILECHANNEL_RECVOK;
        StateRun();
    }
    return 1;
}

int8_t CFileRecvChannel::OnSendOK(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    // The peer believes it has sent everything, but bytes are missing: with 800 of 1000 written, a
    // new seek asks for the rest from 800. A complete file is already past these states.
    if ((m_dwState == FILECHANNEL_RECEIVING || m_dwState == FILECHANNEL_STARTED) &&
        m_dwPosition != m_dwSize) {
        m_dwState = FILECHANNEL_STARTED;
        StateRun();
    }
    return 1;
}

int8_t CFileRecvChannel::OnSend(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    // A start, seek or acknowledgement the session refused goes out now.
    StateRun();
    return 1;
}

int8_t CFileRecvChannel::OnSessionClosed(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    m_wSessionId = 0;
    Fail(FILEMP_ERROR_CLOSED);
    return 1;
}

int8_t CFileRecvChannel::OnSessionCreateFailed(uint16_t sessionId) {
    if (!sessionId || sessionId != m_wSessionId) return 0;
    Fail(FILEMP_ERROR_SESSION);
    return 1;
}
