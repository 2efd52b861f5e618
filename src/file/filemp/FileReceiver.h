// A download: logs in with RecvLoginReq, learns the number of sub-files, and asks for them one
// at a time (the focused one and its window first) into the transfer's folder; sub-files that
// travel as gzip streams are received into a temporary folder and unpacked by its
// decompression thread. Everything runs on the main thread (see CFileTransfer).
//
// A name from the server, and the save-as name, becomes a path only when IsSafeSubFileName
// accepts it; otherwise the download ends with error 4 and nothing is written.
#pragma once

#include <string>

#include "file/filemp/FileTaskThread.h"
#include "file/filemp/FileTransfer.h"

class CFileReceiver final : public CFileTransfer {
public:
    CFileReceiver();
    ~CFileReceiver() override;

    // 0x80004003 without a save folder; `saveAsName` may be null.
    HRESULT Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                  uint16_t serverAppId, const char* serverAddrLink, const wchar_t* saveFolder,
                  const wchar_t* saveAsName, int8_t skipExisting, const WBASE_NOTIFY& notify);
    void Stop() override;

protected:
    int8_t OnRecvLoginRep(uint32_t userData2, uint32_t userData1, uint32_t totalSize, uint16_t result,
                          uint16_t subFileCount, wchar_t* url, uint16_t sessionId) override;
    int8_t OnRecvRep(uint32_t userData2, uint32_t userData1, uint32_t fileId, uint32_t channelKey,
                     SubFileItem& item, uint16_t result, uint16_t sessionId) override;
    int8_t OnSessionCreated(uint16_t sessionId) override;
    int8_t OnSend(uint16_t sessionId) override;
    int8_t OnChannelFinished(uint32_t fileId) override;
    int8_t OnChannelError(uint32_t fileId) override;
    int8_t OnFileTaskComplete(uint32_t index) override;
    int8_t InternalTransferSubFile(uint32_t index) override;
    int8_t OnRetryDue(uint32_t index) override;

private:
    // The common start takes the transfer's folder; callers give what this side needs.
    using CFileTransfer::Start;
    // The scheduler: asks for the next sub-file when nothing is pending and no channel is open.
    void RecvNextFile();
    void WriteRequest(uint32_t index);
    bool Finished(const SubFileItem& s) const { return s.bComplete != 0; }
    // The local name of a sub-file (the save-as name for a file of one sub-file); false when
    // it may not become a path.
    bool LocalName(const SubFileItem& s, std::wstring& name) const;
    void Complete(SubFileItem& s);

    uint8_t m_bSkipExisting = 0;
    std::wstring m_strSaveAsName;
    bool m_bHasSaveAsName = false;
    CFileDecryptThread m_DecryptThread;
    // Packed sub-files handed to the unpacking thread whose end this thread has yet to take:
    // the thread's own list empties before its message arrives.
    uint32_t m_dwUnpacking = 0;
    uint32_t m_dwPendingIndex = kFileNoIndex;
    // The pending RecvReq was refused by a full session and goes out when it is writable.
    bool m_bRequestBlocked = false;
};
