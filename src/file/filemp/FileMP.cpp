/*
 * Hands out transfer ids and routes each call to the upload or download behind the id. Initialize
 * must come first, as it fetches the session manager and allocator that a transfer is given when
 * it starts. Both start methods build a transfer and pass it to Enter, which starts it and files
 * it in m_Transfers; the query methods look it up there through Find, and StopFile stops and
 * removes it. The map and the id counter are shared state, used under m_Lock.
 */
#include "file/filemp/FileMP.h"

#include "keystone/framework/ComponentInstance.h"

#include <functional>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/FileReceiver.h"
#include "file/filemp/FileSender.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

CFileMP::CFileMP(IUnknown* outer, IComponentFactory* factory) : CFrameUnknown("FileMP", outer, factory) {
    FileMPLogAttach(factory);
}

CFileMP::~CFileMP() {
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        // Transfers are stopped and destroyed before the two interfaces are released, because they
        // were handed those pointers in Enter.
        for (auto& t : m_Transfers) t.second->Stop();
        m_Transfers.clear();
        if (m_pSessionManager) m_pSessionManager->Release();
        if (m_pMemoryAllocator) m_pMemoryAllocator->Release();
    }
    // The transfers, and their threads, are gone: nothing of this component logs any more.
    FileMPLogDetach();
}

FRAMEWORKSDK::INonDelegatingUnknown* CFileMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                             HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<CFileMP>(outer, factory, result);
}

HRESULT CFileMP::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IFileMP2) return GetComponentInterface(static_cast<IFileMP2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CFileMP::Initialize(IUnknown* sessionManager) {
    if (!sessionManager) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_Lock);
    // Fetched in this order; if the allocator can't be had, the call fails although the session
    // manager has already been replaced.
    HRESULT hr = FRAMEWORKSDK::ReplaceInterface(sessionManager, IID_ISessionManager, &m_pSessionManager);
    if (FAILED(hr)) return hr;
    hr = FRAMEWORKSDK::ReplaceInterface(GetComponentFactory(), IID_IMemoryAllocator, &m_pMemoryAllocator);
    if (FAILED(hr)) return hr;
    return S_OK;
}

uint32_t CFileMP::Enter(CFileTransfer* transfer, const std::function<HRESULT(uint32_t id)>& start) {
    // Takes ownership at once, so a transfer that fails to start is freed on return. Being
    // declared before the guard, it is destroyed after the lock is released.
    std::unique_ptr<CFileTransfer> owned(transfer);
    WBASELIB::WAutoLock guard(&m_Lock);
    // Without Initialize the transfer refuses to start.
    owned->Init(m_pSessionManager, m_pMemoryAllocator);
    // The id is spent even if the start fails: if transfer 2 doesn't start, the caller gets 0 and
    // the next one is numbered 3.
    const uint32_t id = m_dwNextTransferId++;
    if (FAILED(start(id))) {
        FileMPLogPrint("Start transfer failed,transferid = %u.\n", id);
        owned->Stop();
        return 0;
    }
    // Filed only after a successful start; the lock is held throughout, so no other call can look
    // up the id in between.
    m_Transfers[id] = std::move(owned);
    return id;
}

uint32_t CFileMP::StartSendFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                                const char* serverAddrLink, uint8_t compress, const wchar_t* localPath,
                                const wchar_t* mainFileName, WBASE_NOTIFY* notify, wchar_t* tempDirectory) {
    // A missing required pointer is answered with the error code before any transfer is made,
    // while a failed start gives 0.
    if (!fileGuid || !serverAddrLink || !notify) return uint32_t(E_POINTER);
    auto* sender = new CFileSender();
    if (tempDirectory) sender->SetTempDirectory(tempDirectory);
    // The raw pointer stays valid inside the lambda because Enter owns the transfer while it runs
    // it. Capturing by reference works since Enter calls it before returning.
    return Enter(sender, [&](uint32_t id) {
        return sender->Start(*fileGuid, id, userId, checkCode, serverAppId, serverAddrLink, compress,
                             localPath, mainFileName, *notify);
    });
}

uint32_t CFileMP::StartRecvFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                                const char* serverAddrLink, const wchar_t* saveFolder,
                                const wchar_t* saveAsName, int8_t skipExisting, WBASE_NOTIFY* notify,
                                wchar_t* tempDirectory) {
    if (!fileGuid || !serverAddrLink || !notify) return uint32_t(E_POINTER);
    auto* receiver = new CFileReceiver();
    // Has to precede Enter, which starts the transfer straight away.
    if (tempDirectory) receiver->SetTempDirectory(tempDirectory);
    return Enter(receiver, [&](uint32_t id) {
        return receiver->Start(*fileGuid, id, userId, checkCode, serverAppId, serverAddrLink, saveFolder,
                               saveAsName, skipExisting, *notify);
    });
}

// Call with m_Lock held, and use the result only while it is held: StopFile destroys the transfer
// under the same lock.
CFileTransfer* CFileMP::Find(uint32_t transferId) {
    auto it = m_Transfers.find(transferId);
    return it == m_Transfers.end() ? nullptr : it->second.get();
}

uint32_t CFileMP::GetSubFileCount(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    // An unknown id gives 0, the same answer as a transfer that has no sub-files.
    return t ? t->GetSubFileCount() : 0;
}

HRESULT CFileMP::GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* out) {
    if (!out) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    return t ? t->GetSubFileInfo(index, out) : E_FAIL;
}

HRESULT CFileMP::TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window, int8_t onlyFocused) {
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    return t ? t->TransferSubFile(index, window, onlyFocused) : E_FAIL;
}

HRESULT CFileMP::StopFile(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    auto it = m_Transfers.find(transferId);
    // An unknown id counts as success, so stopping a transfer twice does no harm.
    if (it == m_Transfers.end()) return S_OK;
    it->second->Stop();
    m_Transfers.erase(it);
    return S_OK;
}

HRESULT CFileMP::GetProgress(uint32_t transferId, uint32_t* totalBytes, uint32_t* doneBytes) {
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    if (!t) return E_FAIL;
    t->GetProgress(totalBytes, doneBytes);
    return S_OK;
}

HRESULT CFileMP::GetFileUrl(uint32_t transferId, wchar_t* buffer, uint32_t capacity) {
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    if (!t) return E_FAIL;
    // An unknown id gives E_FAIL, so E_OUTOFMEMORY tells the caller that the transfer exists but
    // could not deliver its address into the buffer.
    return t->GetFileUrl(buffer, capacity) ? S_OK : E_OUTOFMEMORY;
}

uint32_t CFileMP::GetErrorCode(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_Lock);
    CFileTransfer* t = Find(transferId);
    // 0 is also the answer for an id that is unknown or already stopped.
    return t ? t->GetErrorCode() : 0;
}
