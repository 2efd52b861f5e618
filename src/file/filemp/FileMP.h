// The file-transfer component: owns every running transfer (an upload or a download) under
// the id it handed out, and offers them through IFileMP2. Created by class id through the
// framework (FileMPModule.h); any thread may call it, the component lock serialising the calls.
#pragma once

#include <cstdint>
#include "keystone/framework/ComponentInstance.h"
#include <functional>
#include <map>
#include <memory>

#include "file/filemp/FileTransfer.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/framework/FrameUnknown.h"

class IMemoryAllocator;
class ISessionManager;

class CFileMP final : public IFileMP2, public FRAMEWORKSDK::CFrameUnknown {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* sessionManager) override;
    uint32_t StartSendFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                           const char* serverAddrLink, uint8_t compress, const wchar_t* localPath,
                           const wchar_t* mainFileName, WBASE_NOTIFY* notify,
                           wchar_t* tempDirectory) override;
    uint32_t StartRecvFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                           const char* serverAddrLink, const wchar_t* saveFolder, const wchar_t* saveAsName,
                           int8_t skipExisting, WBASE_NOTIFY* notify, wchar_t* tempDirectory) override;
    uint32_t GetSubFileCount(uint32_t transferId) override;
    HRESULT GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* out) override;
    HRESULT TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window,
                            int8_t onlyFocused) override;
    HRESULT StopFile(uint32_t transferId) override;
    HRESULT GetProgress(uint32_t transferId, uint32_t* totalBytes, uint32_t* doneBytes) override;
    HRESULT GetFileUrl(uint32_t transferId, wchar_t* buffer, uint32_t capacity) override;
    uint32_t GetErrorCode(uint32_t transferId) override;

    // Stops and destroys every remaining transfer.
    ~CFileMP() override;
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // The template row's creation function: null for a null `result`; without a factory the
    // component is destroyed and null returned with 0x80004005.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

private:
    CFileMP(IUnknown* outer, IComponentFactory* factory);
    template <class T>
    friend FRAMEWORKSDK::INonDelegatingUnknown* FRAMEWORKSDK::CreateComponentInstance(IUnknown*,
                                                                                      IComponentFactory*,
                                                                                      HRESULT*);
    // Under the lock: the next id is used up, then the transfer starts; 0 when it did not.
    uint32_t Enter(CFileTransfer* transfer, const std::function<HRESULT(uint32_t id)>& start);
    CFileTransfer* Find(uint32_t transferId);

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    uint32_t m_dwNextTransferId = 1;
    std::map<uint32_t, std::unique_ptr<CFileTransfer>> m_Transfers;
    WBASELIB::WLock m_Lock;
};
