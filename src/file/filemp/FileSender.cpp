/*
 * Turns one file or a folder tree into an indexed list of sub-files and hands them to the server
 * through short-lived channels. CreateSession fills the list before the login request goes out,
 * because that request carries its count and total. After login SendNextFile drives everything: it
 * puts one index in m_dwPendingIndex, the server's reply turns that into a channel, and the end of
 * a channel or of a compression task calls the scheduler again. With compression on, a sub-file
 * can be requested only once its packed copy exists and dwSize holds the size of that copy.
 */
#include "file/filemp/FileSender.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/FilePaths.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WTime.h"
#include "platform/Paths.h"

namespace {

// Sizes are 32-bit on the wire: a file, or a list, of 4 GiB or more cannot be described.
constexpr uint64_t kMaxDescribableBytes = 0xFFFFFFFFull;

// Orders by length, then by wcscmp, on the names as sent: "b.txt" comes before "aa.txt", and
// "aa.txt" before "ab.txt". The order matters because positions in the final list become the
// sub-file indexes.
bool shorterFirst(const SubFileItem& a, const SubFileItem& b) {
    const size_t la = std::wcslen(a.wszFileName), lb = std::wcslen(b.wszFileName);
    if (la != lb) return la < lb;
    return std::wcscmp(a.wszFileName, b.wszFileName) < 0;
}

// The name SendReq carries fits the record and the writer's text: refused otherwise, never cut.
bool fitsOnTheWire(const std::wstring& name) {
    // The strict comparison keeps one place for the terminator, which makeItem copies along with
    // the name.
    std::string utf8;
    return name.size() < size_t(kFileNameChars) && WideToUtf8(name, utf8) &&
           utf8.size() < size_t(kFileTextMaxBytes);
}

// One sub-file for the list: `relName` on disk, `wireName` as sent.
bool makeItem(const std::wstring& relName, const std::wstring& wireName, uint64_t size, uint8_t compress,
              const std::wstring& mainName, SubFileItem& item) {
    // Tested before the cast below, which would otherwise drop the high bits: 4294967295 bytes
    // pass, 4294967296 are refused.
    if (size > kMaxDescribableBytes || !fitsOnTheWire(wireName)) return false;
    item = SubFileItem{};
    item.dwSize = uint32_t(size);
    item.bCompressed = compress;
    // The main file is matched on its path relative to the top folder, ignoring case, so a file in
    // a sub-folder matches only as "docs/a.txt", not as "a.txt". An empty main name marks nothing.
    item.bMainFile = !mainName.empty() && wcscasecmp(relName.c_str(), mainName.c_str()) == 0 ? 1 : 0;
    std::wmemcpy(item.wszFileName, wireName.c_str(), wireName.size() + 1);
    item.strLocalName = relName;
    return true;
}

// Depth-first listing whose items and total run on through all levels of the recursion, while each
// level sorts its own entries first. MakeSubFileList fills it with a braced list, so the order of
// the fields must stay in step with that call. The stop flag is borrowed and must outlive the
// walk.
struct FolderWalk {
    uint8_t compress;
    std::wstring mainName;
    std::vector<SubFileItem> items;
    uint64_t total = 0;
    const std::atomic<bool>* stop;

    // Appends the level's files, then walks its sub-folders; false when a file cannot be taken.
    bool Walk(const std::string& folder, const std::wstring& prefix) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            FileMPLogPrint("Open folder failed,folder = %s.\n", folder.c_str());
            // A folder that cannot be opened is logged and left out while the walk goes on. If it
            // is the top folder, the list stays empty and MakeSubFileList reports the error.
            return true;
        }
        std::vector<SubFileItem> files;
        std::vector<std::pair<std::wstring, std::string>> folders;  // wide name, path
        bool ok = true;
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::string path = folder + "/" + e->d_name;
            struct stat st {};
            std::wstring name;
            // lstat describes a link itself, so a link passes neither type test below. With stat,
            // a link to a parent folder would send the recursion round in circles.
            if (lstat(path.c_str(), &st) != 0 || !Utf8ToWide(e->d_name, name)) {
                FileMPLogPrint("Skip entry,path = %s.\n", path.c_str());
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                // Only remembered here and walked after closedir, so one directory handle is open
                // at a time however deep the tree is.
                folders.emplace_back(name, path);
            } else if (S_ISREG(st.st_mode)) {
                const std::wstring relName = prefix + name;
                std::vector<wchar_t> lower(relName.begin(), relName.end());
                // _wcslwr works in place on a terminated string, hence the writable copy with its
                // own zero.
                lower.push_back(0);
                WBASELIB::_wcslwr(lower.data());
                SubFileItem item;
                if (!makeItem(relName, lower.data(), uint64_t(st.st_size), compress, mainName, item)) {
                    FileMPLogPrint("File cannot be sent,path = %s,size = %lld.\n", path.c_str(),
                                   static_cast<long long>(st.st_size));
                    // Leaves the loop instead of returning, so that closedir still runs.
                    ok = false;
                    break;
                }
                total += item.dwSize;
                files.push_back(std::move(item));
            }
        }
        closedir(dir);
        // The total is 64-bit and covers all levels so far, so it can pass the 32-bit limit
        // without wrapping and be refused here.
        if (!ok || total > kMaxDescribableBytes) return false;
        std::sort(files.begin(), files.end(), shorterFirst);
        for (SubFileItem& f : files) items.push_back(std::move(f));
        // The same rule as shorterFirst, but on the folder names as they are on disk, before any
        // lowering.
        std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        for (const auto& f : folders) {
            // A stop is not a file that cannot be taken, so the result stays true although the
            // list is only partial.
            if (stop->load()) return true;
            // The prefix grows by one level per call: "" becomes "docs/", then "docs/old/", which
            // gives relative names such as "docs/old/a.txt".
            if (!Walk(f.second, prefix + f.first + L"/")) return false;
        }
        return true;
    }
};

}  // namespace

CFileSender::CFileSender() = default;

CFileSender::~CFileSender() {
    CFileSender::Stop();
}

HRESULT CFileSender::Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                           uint16_t serverAppId, const char* serverAddrLink, uint8_t compress,
                           const wchar_t* localPath, const wchar_t* mainFileName,
                           const WBASE_NOTIFY& notify) {
    if (!localPath) return E_POINTER;
    std::wstring folder = localPath;
    std::string utf8;
    // A path with a size of zero or more is taken as a single file and split after its last slash:
    // "/data/a.txt" gives the name "a.txt" and the folder "/data/". Otherwise the path is passed
    // on as a folder.
    if (WideToUtf8(localPath, utf8) && platform::getFileSize(utf8) >= 0) {
        const size_t slash = folder.rfind(L'/');
        if (slash == std::wstring::npos) return E_INVALIDARG;
        m_strSingleFileName = folder.substr(slash + 1);
        folder = folder.substr(0, slash + 1);
    }
    if (mainFileName) m_strMainFileName = mainFileName;
    m_bCompress = compress ? 1 : 0;
    // The fields above are set before the common start because MakeSubFileList reads them on the
    // worker thread.
    return CFileTransfer::Start(fileGuid, transferId, userId, checkCode, serverAppId, serverAddrLink,
                                folder.c_str(), notify);
}

void CFileSender::Stop() {
    // This thread posts its results to the transfer's queue through the transfer's allocator, so
    // it is ended before the common part.
    m_EncryptThread.Stop();
    CFileTransfer::Stop();
    // The copies stay; the folder goes only when it is empty.
    std::string folder;
    if (!m_strTempFilePath.empty() && WideToUtf8(m_strTempFilePath, folder)) rmdir(folder.c_str());
}

bool CFileSender::CreateSession() {
    // The list is built only when the common part succeeds, and a list that cannot be built makes
    // the whole session creation fail.
    return CFileTransfer::CreateSession() && MakeSubFileList();
}

// Builds the list in a local walk, numbers it, publishes it under the lock, and then queues one
// compression task per sub-file if copies are wanted. A list that is already filled means a second
// run and is reported as an internal error.
bool CFileSender::MakeSubFileList() {
    bool listed;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        listed = !m_SubFiles.empty();
    }
    if (listed) {
        Fail(FILEMP_ERROR_INTERNAL);
        return false;
    }
    FolderWalk walk{m_bCompress, m_strMainFileName, {}, 0, &m_bStop};
    bool ok = true;
    std::string folder;
    WideToUtf8(m_strFilePath, folder);
    if (!m_strSingleFileName.empty()) {
        std::string path;
        // The file is measured again, as Start did not keep its size. If it has gone, -1 leaves
        // the list empty and the check below reports a local file error.
        const int64_t size =
            WideToUtf8(m_strFilePath + m_strSingleFileName, path) ? platform::getFileSize(path) : -1;
        SubFileItem item;
        if (size >= 0) {
            // A single file is sent under its real name; only the folder walk lowers names.
            ok = makeItem(m_strSingleFileName, m_strSingleFileName, uint64_t(size), m_bCompress,
                          m_strMainFileName, item);
            if (ok) {
                walk.items.push_back(std::move(item));
                walk.total = uint64_t(size);
            }
        }
    } else {
        // Walk puts its own "/" between folder and entry, so "/data/" is cut to "/data".
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        ok = walk.Walk(folder, L"");
    }
    if (!ok || walk.items.empty()) {
        Fail(FILEMP_ERROR_LOCAL_FILE);
        return false;
    }
    // Without a marked entry the first sub-file serves as the main one. If several entries match
    // when case is ignored, the last one wins.
    std::wstring mainName = walk.items.front().wszFileName;
    for (size_t i = 0; i < walk.items.size(); ++i) {
        walk.items[i].dwIndex = uint32_t(i);
        if (walk.items[i].bMainFile) mainName = walk.items[i].wszFileName;
    }
    std::wstring tempPath;
    if (m_bCompress) {
        wchar_t guidText[64] = {};
        WBASELIB::StringFromGUID2(m_FileGuid, guidText, 64);
        // The tick count sets apart the folders of repeated uploads with the same file id.
        tempPath = m_strTempDirectory + L"/~pmf.tmp/Send" + guidText +
                   std::to_wstring(WBASELIB::GetTickCount()) + L"/";
        std::string tempUtf8;
        if (!WideToUtf8(tempPath, tempUtf8) || !MakePrivateFolders(tempUtf8)) {
            Fail(FILEMP_ERROR_LOCAL_FILE);
            return false;
        }
    }
    {
        // List, count, total and names change together under the lock, so a reader that holds it
        // never sees a count without its list. The casts lose nothing, as the sizes were limited
        // while listing.
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_SubFiles = std::move(walk.items);
        m_dwSubFileCount = uint32_t(m_SubFiles.size());
        m_dwTotalSize = uint32_t(walk.total);
        m_strMainFileName = mainName;
        m_strTempFilePath = tempPath;
    }
    if (!m_bCompress) return true;
    // Allocator and queue are set before the thread starts, since it needs both as soon as its
    // first task ends.
    m_EncryptThread.SetMsgAllocator(&m_MsgAllocator);
    m_EncryptThread.SetMsgQueue(&m_MsgQueue);
    WBASE_NOTIFY none{};
    m_EncryptThread.Start(none);
    for (const SubFileItem& s : m_SubFiles) {
        if (StopRequested()) return false;
        const std::wstring name = s.wszFileName;
        if (!MakeParentFolders(m_strTempFilePath + name)) {
            Fail(FILEMP_ERROR_LOCAL_FILE);
            return false;
        }
        // Reads under the real name and writes under the name as sent, which is where OnSendRep
        // looks for the copy. Priority -1 ranks below the 100 given to a focused sub-file, and
        // equal priorities keep list order.
        m_EncryptThread.AddTask(s.dwIndex, (m_strFilePath + s.strLocalName).c_str(),
                                (m_strTempFilePath + name).c_str(), -1);
    }
    // A focus chosen while tasks were still being added may have found its task not queued yet, so
    // the priorities are applied once more.
    WBASELIB::WAutoLock guard(&m_StateLock);
    if (m_dwFocusIndex < m_dwSubFileCount) AdjustTransferEncryptPriority();
    return true;
}

bool CFileSender::ReadyToSend(const SubFileItem& s) const {
    return !Busy(s) && !Finished(s) && (!m_bCompress || s.bReady);
}

// Picks at most one sub-file per call and returns at once while a request is pending, two channels
// are open, or the transfer has failed, ended or not logged in. Around a focus it searches
// outwards, the later neighbour first: focus 5 with a window of 2 tries 5, 6, 4, 7, 3.
void CFileSender::SendNextFile() {
    if (m_dwErrorCode || m_dwPendingIndex != kFileNoIndex || m_bDone || m_Channels.size() >= 2 ||
        !m_bLoggedIn)
        return;
    const uint32_t count = uint32_t(m_SubFiles.size());
    uint32_t candidate = kFileNoIndex;
    // Leaves out bReady, unlike ReadyToSend: a sub-file near the focus that is still being
    // compressed stays the candidate and is waited for, instead of giving way to one farther off.
    auto free = [&](uint32_t i) { return !Busy(m_SubFiles[i]) && !Finished(m_SubFiles[i]); };
    if (m_dwFocusIndex < count) {
        if (free(m_dwFocusIndex)) candidate = m_dwFocusIndex;
        for (uint32_t d = 1; candidate == kFileNoIndex && d <= m_dwWindow; ++d) {
            if (m_dwFocusIndex + d < count && free(m_dwFocusIndex + d)) candidate = m_dwFocusIndex + d;
            if (candidate == kFileNoIndex && d <= m_dwFocusIndex && free(m_dwFocusIndex - d))
                candidate = m_dwFocusIndex - d;
        }
    }
    if (candidate == kFileNoIndex) {
        // Nothing near the focus is left to send, so the focus is dropped and the first ready
        // sub-file in list order is taken.
        m_dwFocusIndex = kFileNoIndex;
        for (uint32_t i = 0; i < count && candidate == kFileNoIndex; ++i)
            if (ReadyToSend(m_SubFiles[i])) candidate = i;
        if (candidate == kFileNoIndex) {
            if (m_Channels.empty() && m_EncryptThread.GetTaskCount() == 0) {
                bool all = true;
                for (const SubFileItem& s : m_SubFiles) all = all && Finished(s);
                if (all) {
                    // The flag stops later calls at the top, so the completion event goes out
                    // once.
                    m_bDone = 1;
                    Notify(FILEMP_EVENT_COMPLETE, 0);
                }
            }
            return;
        }
        // Comes after the completion test, so a transfer limited to the focus still reports its
        // end.
        if (m_bOnlyFocused) return;
    }
    // OnFileTaskComplete calls the scheduler again when the copy is there.
    if (m_bCompress && !m_SubFiles[candidate].bReady) return;
    m_dwPendingIndex = candidate;
    WritePendingRequest();
}

void CFileSender::WritePendingRequest() {
    const HRESULT hr = m_MsgProcessor.WriteSendReq(m_SubFiles[m_dwPendingIndex], m_wControlSessionId);
    // On E_PENDING the index stays pending, and OnSend writes the same request again.
    m_bRequestBlocked = hr == E_PENDING;
}

int8_t CFileSender::OnSend(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId || !m_bRequestBlocked || m_dwPendingIndex == kFileNoIndex) return 0;
    WritePendingRequest();
    return 1;
}

int8_t CFileSender::OnSessionCreated(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId) return 0;
    // With compression this total is a snapshot, as OnFileTaskComplete still adjusts m_dwTotalSize
    // when copies are finished.
    m_MsgProcessor.WriteSendLoginReq(m_dwUserId, m_dwCheckCode, m_FileGuid, m_dwTotalSize,
                                     uint16_t(m_dwSubFileCount), m_strMainFileName.c_str(), sessionId);
    return 1;
}

int8_t CFileSender::OnSendLoginRep(uint32_t, uint32_t, uint16_t result, wchar_t* url, uint16_t sessionId) {
    // A repeated login reply is ignored, so scheduling starts from here only once.
    if (sessionId != m_wControlSessionId || m_bLoggedIn) return 0;
    if (!TakeLoginReply(result, url)) return 1;
    m_bLoggedIn = true;
    SendNextFile();
    return 1;
}

int8_t CFileSender::OnSendRep(uint32_t, uint32_t, uint32_t fileId, uint32_t channelKey, uint16_t subFileIndex,
                              uint16_t result, uint16_t sessionId) {
    if (sessionId != m_wControlSessionId || subFileIndex != m_dwPendingIndex) return 0;
    if (result != 0) {
        // The pending index stays: nothing more is asked for.
        Fail(FileResultToError(result));
        return 1;
    }
    SubFileItem* sub = nullptr;
    if (!GetSubFile(subFileIndex, sub)) {
        Fail(FILEMP_ERROR_INTERNAL);
        return 1;
    }
    const std::wstring path =
        m_bCompress ? m_strTempFilePath + sub->wszFileName : m_strFilePath + sub->strLocalName;
    auto* channel = new CFileSendChannel();
    // On failure the channel still belongs to this method and is deleted here. dwSize is already
    // that of the file being opened, because a compressed sub-file is requested only when ready.
    if (!InitChannel(channel, fileId, channelKey, sub->dwSize, path.c_str(), 1)) {
        delete channel;
        Fail(FILEMP_ERROR_INTERNAL);
        return 1;
    }
    // A non-zero id marks the sub-file as busy and lets FindByFileId lead from the channel back to
    // it. Clearing the pending index then allows a second request while this channel is running.
    sub->dwFileId = fileId;
    m_dwPendingIndex = kFileNoIndex;
    m_bRequestBlocked = false;
    SendNextFile();
    return 1;
}

int8_t CFileSender::OnChannelFinished(uint32_t fileId) {
    // Closed before SendNextFile runs, since an open channel counts towards the limit of two.
    CloseChannel(fileId);
    if (SubFileItem* sub = FindByFileId(fileId)) {
        sub->dwFileId = 0;
        sub->dwTransferred = sub->dwSize;
        m_dwCompletedSize += sub->dwSize;
        Notify(FILEMP_EVENT_SUBFILE_DONE, uint16_t(sub->dwIndex));
    }
    SendNextFile();
    return 1;
}

// Serves both failed channels and those InternalTransferSubFile closes for a new focus, which
// carry no error. The error code is read before the channel is closed.
int8_t CFileSender::OnChannelError(uint32_t fileId) {
    CFileChannel* channel = FindChannel(fileId);
    if (!channel) return 0;
    const uint32_t error = channel->GetErrorCode();
    // A channel stopped while it had handed every byte on finishes; one that failed is never
    // taken as done, since the server did not confirm the bytes.
    if (error == 0 && channel->GetPosition() == channel->GetSize() &&
        !static_cast<CFileSendChannel*>(channel)->HoldsChunk())
        return OnChannelFinished(fileId);
    CloseChannel(fileId);
    // Without its id the sub-file is no longer busy, so the scheduler can ask for it again.
    if (SubFileItem* sub = FindByFileId(fileId)) sub->dwFileId = 0;
    // The local file cannot be read: asking again would fail again.
    if (error == FILEMP_ERROR_LOCAL_FILE || error == FILEMP_ERROR_READ) {
        Fail(error);
        return 1;
    }
    SendNextFile();
    return 1;
}

int8_t CFileSender::InternalTransferSubFile(uint32_t index) {
    if (index >= m_SubFiles.size() || index == m_dwFocusIndex) return 0;
    // Set before channels are closed, because OnChannelError calls SendNextFile, which must
    // already see the new focus.
    m_dwFocusIndex = index;
    const SubFileItem& focused = m_SubFiles[index];
    if (m_bLoggedIn && !Busy(focused) && !Finished(focused)) {
        std::vector<uint32_t> open;
        // The ids are copied first, as OnChannelError closes channels and so changes m_Channels
        // during the loop.
        for (const auto& c : m_Channels) open.push_back(c.first);
        for (uint32_t fileId : open) OnChannelError(fileId);
    }
    AdjustTransferEncryptPriority();
    SendNextFile();
    return 1;
}

// Gives compression the same preference as SendNextFile: with focus 7 and a window of 2, sub-file
// 7 gets 100, 8 and 6 get 99, 9 and 5 get 98. Since equal priorities queue in the order they are
// set, 8 stays ahead of 6.
void CFileSender::AdjustTransferEncryptPriority() {
    const uint32_t count = uint32_t(m_SubFiles.size());
    if (m_EncryptThread.GetTaskCount() == 0 || m_dwFocusIndex >= count) return;
    if (!m_SubFiles[m_dwFocusIndex].bReady) m_EncryptThread.SetTaskPriority(m_dwFocusIndex, 100);
    for (uint32_t d = 1; d <= m_dwWindow; ++d) {
        if (m_dwFocusIndex + d < count && !m_SubFiles[m_dwFocusIndex + d].bReady)
            m_EncryptThread.SetTaskPriority(m_dwFocusIndex + d, int(100 - d));
        if (d <= m_dwFocusIndex && !m_SubFiles[m_dwFocusIndex - d].bReady)
            m_EncryptThread.SetTaskPriority(m_dwFocusIndex - d, int(100 - d));
    }
}

int8_t CFileSender::OnFileTaskComplete(uint32_t index) {
    SubFileItem* sub = nullptr;
    if (!GetSubFile(index, sub)) return 0;
    std::string copy;
    const int64_t size =
        WideToUtf8(m_strTempFilePath + sub->wszFileName, copy) ? platform::getFileSize(copy) : -1;
    // Checked again for the copy, since gzip can make data that does not compress slightly larger.
    if (size < 0 || uint64_t(size) > kMaxDescribableBytes) {
        Fail(FILEMP_ERROR_READ);
        return 1;
    }
    // The old size must be taken out before dwSize is overwritten: a total of 1000 with a sub-file
    // shrinking from 400 to 150 becomes 750.
    m_dwTotalSize = m_dwTotalSize - sub->dwSize + uint32_t(size);
    sub->dwSize = uint32_t(size);
    sub->bReady = 1;
    SendNextFile();
    return 1;
}
