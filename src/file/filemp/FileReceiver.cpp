/*
 * Downloads the sub-files of a transfer in turn. The login reply builds the list, RecvNextFile
 * chooses and requests a sub-file, OnRecvRep opens its channel, and OnChannelFinished reports it
 * or queues it for unpacking before choosing again. m_dwPendingIndex names the request whose
 * answer is awaited; while it is set or a channel is open, nothing new is chosen. An accepted
 * answer for another index is stored in the list and used when that sub-file's turn comes. The
 * transfer completes once the whole list is finished and m_dwUnpacking is back at 0.
 */
#include "file/filemp/FileReceiver.h"

#include <unistd.h>

#include <cwchar>
#include <vector>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/FilePaths.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WTime.h"
#include "platform/Paths.h"

// Reads m_Settings, which therefore has to be constructed before m_DecryptThread.
CFileReceiver::CFileReceiver() : m_DecryptThread(m_Settings.maxUnpackedBytes) {}

CFileReceiver::~CFileReceiver() {
    // Runs while the members and the base still exist; the qualified name shows that no derived
    // override is called from here.
    CFileReceiver::Stop();
}

HRESULT CFileReceiver::Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                             uint16_t serverAppId, const char* serverAddrLink, const wchar_t* saveFolder,
                             const wchar_t* saveAsName, int8_t skipExisting, const WBASE_NOTIFY& notify) {
    if (!saveFolder) return E_POINTER;
    if (saveAsName) {
        m_strSaveAsName = saveAsName;
        m_bHasSaveAsName = true;
    }
    m_bSkipExisting = skipExisting ? 1 : 0;
    return CFileTransfer::Start(fileGuid, transferId, userId, checkCode, serverAppId, serverAddrLink,
                                saveFolder, notify);
}

void CFileReceiver::Stop() {
    // The unpacking thread was given this transfer's queue and allocator, so it ends before the
    // base stops.
    m_DecryptThread.Stop();
    CFileTransfer::Stop();
    std::string folder;
    // rmdir removes an empty folder only, so the folder stays when a file is left in it.
    if (!m_strTempFilePath.empty() && WideToUtf8(m_strTempFilePath, folder)) rmdir(folder.c_str());
}

bool CFileReceiver::LocalName(const SubFileItem& s, std::wstring& name) const {
    const bool serverNameSafe = !s.bBadName && IsSafeSubFileName(s.wszFileName);
    // A packed sub-file is received under the server's name in the temporary folder.
    if (s.bCompressed && !serverNameSafe) return false;
    // The save-as name applies to a list of exactly one sub-file; with more, they would all be
    // written to the same path.
    if (m_bHasSaveAsName && m_SubFiles.size() == 1) {
        name = m_strSaveAsName;
        return IsSafeSubFileName(name.c_str());
    }
    name = s.wszFileName;
    return serverNameSafe;
}

// Adds the full size to the total, so a second call for the same sub-file would count it twice.
void CFileReceiver::Complete(SubFileItem& s) {
    s.dwTransferred = s.dwSize;
    s.bComplete = 1;
    m_dwCompletedSize += s.dwSize;
}

void CFileReceiver::WriteRequest(uint32_t index) {
    // Only a full send window marks the request as blocked, and OnSend then repeats it. Other
    // failures are not repeated from there.
    m_bRequestBlocked = m_MsgProcessor.WriteRecvReq(uint16_t(index), m_wControlSessionId) == E_PENDING;
}

int8_t CFileReceiver::OnSend(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId || !m_bRequestBlocked || m_dwPendingIndex == kFileNoIndex) return 0;
    WriteRequest(m_dwPendingIndex);
    return 1;
}

int8_t CFileReceiver::OnSessionCreated(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId) return 0;
    m_MsgProcessor.WriteRecvLoginReq(m_dwUserId, m_dwCheckCode, m_FileGuid, sessionId);
    return 1;
}

int8_t CFileReceiver::OnRecvLoginRep(uint32_t, uint32_t, uint32_t totalSize, uint16_t result,
                                     uint16_t subFileCount, wchar_t* url, uint16_t sessionId) {
    // A second login reply is ignored, because it would rebuild the list and lose the progress
    // recorded in it.
    if (sessionId != m_wControlSessionId || m_bLoggedIn) return 0;
    if (!TakeLoginReply(result, url)) return 1;
    m_dwTotalSize = totalSize;
    m_dwSubFileCount = subFileCount;
    m_SubFiles.assign(subFileCount, SubFileItem{});
    for (uint32_t i = 0; i < subFileCount; ++i) m_SubFiles[i].dwIndex = i;
    std::string folder;
    if (WideToUtf8(m_strFilePath, folder)) MakePrivateFolders(folder);
    // Must be set before the call below, which returns at once while not logged in.
    m_bLoggedIn = true;
    RecvNextFile();
    return 1;
}

void CFileReceiver::RecvNextFile() {
    if (m_dwErrorCode || m_dwPendingIndex != kFileNoIndex || m_bDone || !m_Channels.empty() || !m_bLoggedIn)
        return;
    const uint32_t count = uint32_t(m_SubFiles.size());
    uint32_t candidate = kFileNoIndex;
    // The search widens around the focus, the later neighbour first: focus 5 with a window of 2
    // tries 5, 6, 4, 7, 3.
    if (m_dwFocusIndex < count) {
        if (!Finished(m_SubFiles[m_dwFocusIndex])) candidate = m_dwFocusIndex;
        for (uint32_t d = 1; candidate == kFileNoIndex && d <= m_dwWindow; ++d) {
            if (m_dwFocusIndex + d < count && !Finished(m_SubFiles[m_dwFocusIndex + d]))
                candidate = m_dwFocusIndex + d;
            // The test d <= focus keeps the unsigned subtraction from wrapping, as 1 - 2 would.
            if (candidate == kFileNoIndex && d <= m_dwFocusIndex && !Finished(m_SubFiles[m_dwFocusIndex - d]))
                candidate = m_dwFocusIndex - d;
        }
    }
    if (candidate == kFileNoIndex) {
        // Nothing is left around the focus, so it is dropped and the list is scanned from its
        // start. With m_bOnlyFocused set, the scan serves only to find out whether the whole list
        // is finished.
        m_dwFocusIndex = kFileNoIndex;
        for (uint32_t i = 0; i < count && candidate == kFileNoIndex; ++i)
            if (!Finished(m_SubFiles[i])) candidate = i;
        if (candidate == kFileNoIndex) {
            // With tasks still unpacking, completion waits: OnFileTaskComplete lowers the count
            // and comes back here.
            if (m_dwUnpacking == 0) {
                m_bDone = 1;
                Notify(FILEMP_EVENT_COMPLETE, 0);
            }
            return;
        }
        if (m_bOnlyFocused) return;
    }
    // Set before either branch, since OnRecvRep acts only on an answer whose index matches it.
    m_dwPendingIndex = candidate;
    SubFileItem& sub = m_SubFiles[candidate];
    if (sub.dwFileId == 0) {
        WriteRequest(candidate);
    } else {
        // Answered before, while another sub-file was awaited.
        SubFileItem known = sub;
        // The stored answer is replayed with result 0, as if it had just arrived. The copy keeps
        // the argument separate from the list entry that OnRecvRep writes to.
        OnRecvRep(0, 0, known.dwFileId, known.dwChannelKey, known, 0, m_wControlSessionId);
    }
}

int8_t CFileReceiver::OnRecvRep(uint32_t, uint32_t, uint32_t fileId, uint32_t channelKey, SubFileItem& item,
                                uint16_t result, uint16_t sessionId) {
    if (sessionId != m_wControlSessionId || !m_bLoggedIn) return 0;
    // "Not ready" has to be excepted here, as FileResultToError would turn it into a refusal.
    if (result != 0 && result != kFileResultNotReady) {
        Fail(FileResultToError(result));
        return 0;
    }
    SubFileItem* sub = nullptr;
    if (!GetSubFile(item.dwIndex, sub)) {
        Fail(FILEMP_ERROR_INTERNAL);
        return 0;
    }
    if (result == 0) {
        sub->dwFileId = fileId;
        sub->dwChannelKey = channelKey;
        sub->bCompressed = item.bCompressed;
        sub->bMainFile = item.bMainFile;
        sub->dwSize = item.dwSize;
        sub->bBadName = item.bBadName;
        sub->bDescribed = 1;
        // wmemcpy must not be given overlapping buffers, so an item that is the list entry itself
        // is left alone.
        if (sub != &item) std::wmemcpy(sub->wszFileName, item.wszFileName, kFileNameChars);
    }
    // A late answer to an abandoned request: what it described is kept above, but no channel is
    // opened for it.
    if (item.dwIndex != m_dwPendingIndex) {
        RecvNextFile();
        return 1;
    }
    if (result == kFileResultNotReady) {
        // The index stays pending during the wait, so no other sub-file is requested until
        // OnRetryDue asks again.
        ArmRetry(m_dwPendingIndex);
        return 1;
    }
    // Cleared here because the RecvNextFile calls below would return at once while an index is
    // pending.
    m_dwPendingIndex = kFileNoIndex;
    m_bRequestBlocked = false;
    std::wstring localName;
    if (!LocalName(*sub, localName)) {
        FileMPLogPrint("Sub-file name refused,transferid = %u,index = %u.\n", m_dwTransferId, sub->dwIndex);
        Fail(FILEMP_ERROR_LOCAL_FILE);
        return 0;
    }
    const std::wstring target = m_strFilePath + localName;
    if (m_bSkipExisting) {
        std::string utf8;
        const int64_t size = WideToUtf8(target, utf8) ? platform::getFileSize(utf8) : -1;
        // The size is -1 when the path does not convert. The sign is tested before the cast, which
        // would turn -1 into a huge number and make the file look present.
        if (size >= 0 && uint64_t(size) >= sub->dwSize) {
            Complete(*sub);
            Notify(FILEMP_EVENT_SUBFILE_DONE, uint16_t(sub->dwIndex));
            RecvNextFile();
            return 1;
        }
    }
    std::wstring path = target;
    if (sub->bCompressed) {
        // The temporary folder is made once, for the first packed sub-file, and later ones share
        // it.
        if (m_strTempFilePath.empty()) {
            wchar_t guidText[64] = {};
            WBASELIB::StringFromGUID2(m_FileGuid, guidText, 64);
            const std::wstring base = m_strTempDirectory.empty() ? m_strFilePath : m_strTempDirectory;
            m_strTempFilePath =
                base + L"/Recv" + guidText + std::to_wstring(int32_t(WBASELIB::GetTickCount())) + L"/";
            std::string utf8;
            if (WideToUtf8(m_strTempFilePath, utf8)) MakePrivateFolders(utf8);
        }
        // Started only when a packed sub-file turns up. The allocator and queue are set before
        // Start, so the thread has them from its first moment.
        if (!m_DecryptThread.IsStarted()) {
            m_DecryptThread.SetMsgAllocator(&m_MsgAllocator);
            m_DecryptThread.SetMsgQueue(&m_MsgQueue);
            WBASE_NOTIFY none{};
            m_DecryptThread.Start(none);
        }
        // Packed data goes under the server's name; the local name, perhaps the save-as one, is
        // applied when OnChannelFinished queues the unpacking.
        path = m_strTempFilePath + sub->wszFileName;
    }
    auto* channel = new CFileRecvChannel();
    if (!InitChannel(channel, fileId, channelKey, sub->dwSize, path.c_str(), 0)) {
        delete channel;
        Fail(FILEMP_ERROR_INTERNAL);
        return 0;
    }
    RecvNextFile();
    return 1;
}

int8_t CFileReceiver::OnRetryDue(uint32_t index) {
    // A retry that comes due after the focus has moved to another sub-file no longer matches the
    // pending index and is dropped.
    if (!m_bLoggedIn || index != m_dwPendingIndex || m_dwErrorCode) return 0;
    WriteRequest(index);
    return 1;
}

int8_t CFileReceiver::OnChannelFinished(uint32_t fileId) {
    // Closed first, because RecvNextFile chooses nothing while a channel is open.
    CloseChannel(fileId);
    SubFileItem* sub = FindByFileId(fileId);
    if (!sub) {
        RecvNextFile();
        return 1;
    }
    sub->dwFileId = 0;
    sub->dwChannelKey = 0;
    Complete(*sub);
    if (!sub->bCompressed) {
        Notify(FILEMP_EVENT_SUBFILE_DONE, uint16_t(sub->dwIndex));
    } else {
        std::wstring localName;
        if (!LocalName(*sub, localName)) {
            Fail(FILEMP_ERROR_LOCAL_FILE);
            return 1;
        }
        const std::wstring finalPath = m_strFilePath + localName;
        MakeParentFolders(finalPath);
        // Counted before RecvNextFile runs below; otherwise the last packed sub-file would let the
        // transfer report completion before it is unpacked.
        ++m_dwUnpacking;
        m_DecryptThread.AddTask(sub->dwIndex, (m_strTempFilePath + sub->wszFileName).c_str(),
                                finalPath.c_str(), -1);
    }
    RecvNextFile();
    return 1;
}

int8_t CFileReceiver::OnChannelError(uint32_t fileId) {
    CFileChannel* channel = FindChannel(fileId);
    if (!channel) return 0;
    // A channel that breaks after its last byte has delivered everything, 1000 of 1000 for
    // example, and counts as finished.
    if (channel->GetPosition() == channel->GetSize()) return OnChannelFinished(fileId);
    const uint32_t error = channel->GetErrorCode();
    if (SubFileItem* sub = FindByFileId(fileId)) {
        // With the id at 0, RecvNextFile sends a new request instead of replaying the answer that
        // belonged to the lost channel.
        sub->dwFileId = 0;
        sub->dwChannelKey = 0;
        sub->dwTransferred = channel->GetPosition();
    }
    CloseChannel(fileId);
    // Local file and write errors end the transfer; after other errors the sub-file stays
    // unfinished and may be requested again.
    if (error == FILEMP_ERROR_LOCAL_FILE || error == FILEMP_ERROR_WRITE) {
        Fail(error);
        return 1;
    }
    RecvNextFile();
    return 1;
}

int8_t CFileReceiver::InternalTransferSubFile(uint32_t index) {
    if (index == m_dwFocusIndex) return 0;
    // Stored even before login, when the list is still empty; the first RecvNextFile after the
    // login reply then starts from it.
    m_dwFocusIndex = index;
    if (index >= m_SubFiles.size()) return 0;
    if (m_bLoggedIn && !Finished(m_SubFiles[index])) {
        // The answer to a request for another sub-file will only be recorded.
        if (m_dwPendingIndex != kFileNoIndex && m_dwPendingIndex != index) m_dwPendingIndex = kFileNoIndex;
        // The ids are collected first because OnChannelError closes channels, which would disturb
        // a loop over m_Channels.
        std::vector<uint32_t> others;
        for (const auto& c : m_Channels) {
            const SubFileItem* sub = FindByFileId(c.first);
            if (!sub || sub->dwIndex != index) others.push_back(c.first);
        }
        // Treats the other channels as broken: their positions are recorded and their ids cleared,
        // or they finish if all their bytes are in.
        for (uint32_t fileId : others) OnChannelError(fileId);
    }
    RecvNextFile();
    return 1;
}

int8_t CFileReceiver::OnFileTaskComplete(uint32_t index) {
    if (index >= m_SubFiles.size()) return 0;
    // The sub-file is reported before RecvNextFile runs, so its event precedes the completion
    // event that a count of 0 may now release.
    if (m_dwUnpacking > 0) --m_dwUnpacking;
    Notify(FILEMP_EVENT_SUBFILE_DONE, uint16_t(index));
    RecvNextFile();
    return 1;
}
