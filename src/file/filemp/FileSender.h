// An upload: builds the sub-file list from one file or a folder (on the worker thread, before
// the first event is handled), logs in with SendLoginReq, and moves at most two sub-files at a
// time, the focused one and its window first, optionally as gzip copies made by its
// compression thread. Everything else runs on the main thread (see CFileTransfer).
//
// The folder walk lists the regular files of each level (hidden ones included; links and
// other entries are skipped and never followed), sorted shorter names first, then equal
// lengths in code-point order, before the level's sub-folders, walked the same way. The
// names SendReq carries are relative, "/" between levels, in lower case; the files are read
// under their real names.
#pragma once

#include <string>

#include "file/filemp/FileTaskThread.h"
#include "file/filemp/FileTransfer.h"

class CFileSender final : public CFileTransfer {
public:
    CFileSender();
    ~CFileSender() override;

    // `localPath` names a regular file (its folder must be given with it) or a folder;
    // `mainFileName` may be null. 0x80070057 for a file path without "/".
    HRESULT Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                  uint16_t serverAppId, const char* serverAddrLink, uint8_t compress,
                  const wchar_t* localPath, const wchar_t* mainFileName, const WBASE_NOTIFY& notify);
    void Stop() override;

protected:
    bool CreateSession() override;
    int8_t OnSendLoginRep(uint32_t userData2, uint32_t userData1, uint16_t result, wchar_t* url,
                          uint16_t sessionId) override;
    int8_t OnSendRep(uint32_t userData2, uint32_t userData1, uint32_t fileId, uint32_t channelKey,
                     uint16_t subFileIndex, uint16_t result, uint16_t sessionId) override;
    int8_t OnSessionCreated(uint16_t sessionId) override;
    int8_t OnSend(uint16_t sessionId) override;
    int8_t OnChannelFinished(uint32_t fileId) override;
    int8_t OnChannelError(uint32_t fileId) override;
    int8_t OnFileTaskComplete(uint32_t index) override;
    int8_t InternalTransferSubFile(uint32_t index) override;

private:
    // The common start takes the transfer's folder; callers give what this side needs.
    using CFileTransfer::Start;
    // Worker thread: the sub-file list; false (with the error reported) when there is nothing
    // that can be sent.
    bool MakeSubFileList();
    // The scheduler: asks for the next sub-file when nothing is pending.
    void SendNextFile();
    void WritePendingRequest();
    void AdjustTransferEncryptPriority();
    bool Busy(const SubFileItem& s) const { return s.dwFileId != 0; }
    bool Finished(const SubFileItem& s) const { return s.dwTransferred == s.dwSize; }
    bool ReadyToSend(const SubFileItem& s) const;

    uint8_t m_bCompress = 0;
    std::wstring m_strSingleFileName;
    std::wstring m_strMainFileName;
    uint32_t m_dwPendingIndex = kFileNoIndex;
    // The pending SendReq was refused by a full session and goes out when it is writable.
    bool m_bRequestBlocked = false;
    CFileEncryptThread m_EncryptThread;
};
