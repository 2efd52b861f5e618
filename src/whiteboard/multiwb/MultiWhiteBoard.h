// The multi-whiteboard component: the shared boards of a meeting, drawn by the Qt front end
// inside the parent widget the core gives, and kept in step with the room's whiteboard server
// by the session client. It is the engine's platform delegate: it makes the Qt views, drivers
// and images, the board ids, and saves boards as PNG and multi-page TIFF.
//
// Main thread only, like the engine; the session client's own threads are described with it.
#pragma once

#include <cstdint>

#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/FrameUnknown.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/qt/QtWBPlatformDelegate.h"
#include "whiteboard/sync/ClientSocket.h"

class IFileManager;
class ISessionManager2;

class CMultiWhiteBoard final : public IWMultiWhiteBoard,
                               public FRAMEWORKSDK::CFrameUnknown,
                               public CQtWBPlatformDelegate {
public:
    // The template row's creation function: 0 with a factory, else 0x80004005 and no object.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    // The page image budget of `syncSettings` bounds both the documents the server sends and
    // the zoom of the page views.
    CMultiWhiteBoard(IUnknown* outer, IComponentFactory* factory, HRESULT* result,
                     const ClientSocketSettings& sessionSettings = ClientSocketSettings(),
                     const WBSyncSettings& syncSettings = WBSyncSettings());
    ~CMultiWhiteBoard() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify,
                       WBMainThreadPoster poster) override;
    HRESULT Create(void* parent, uint32_t kind, const _GUID* document, uint32_t userId, uint32_t checkCode,
                   uint16_t appId, const char* addrLink) override;
    HRESULT Destroy() override;
    HRESULT SetMaxCount(uint32_t count) override;
    HRESULT Clear() override;
    // 0 before the login and when no board could be opened.
    uint32_t Open(const wchar_t* path) override;
    HRESULT Open(const WFILELISTITEM& item) override;
    HRESULT Save(uint32_t board, uint32_t unused, const wchar_t* path) override;
    HRESULT Close(uint32_t board) override;
    void* GetHwnd() override;
    HRESULT SetAccessMode(uint32_t mode) override;
    HRESULT SetLanguage(int language) override;
    HRESULT SetParentGuid(_GUID& parent) override;
    const wchar_t* GetFileFilter() override;
    int IsSupportFileExName(const wchar_t* extension) override;
    HRESULT SetDocShareSetting(WBDocShareSetting* setting) override;
    HRESULT SetFileFixedFolder(const wchar_t* folder) override;
    HRESULT SetDrawTool(uint32_t board, uint32_t tool) override;
    uint32_t GetCurDrawTool(uint32_t board) override;
    // The engine takes twice the width given.
    HRESULT SetLineWidth(uint32_t board, uint32_t width) override;
    uint32_t GetLineWidth(uint32_t board) override;
    HRESULT SetLineStyle(uint32_t board, uint32_t style) override;
    uint32_t GetLineStyle(uint32_t board) override;
    HRESULT SetDrawColor(uint32_t board, uint32_t colour) override;
    uint32_t GetDrawColor(uint32_t board) override;
    int SaveActiveWB(uint32_t board, const wchar_t* path) override;
    HRESULT SetWBZoom(uint32_t board, int zoom) override;
    int GetWBZoom(uint32_t board) override;
    uint32_t GetActiveWB() override;
    HRESULT Active(uint32_t board) override;
    HRESULT SetSinkSource(WBSinkSource sink) override;
    int GetWBServerStatus() override;

    int GenerateWBID() override;
    // PNG of the image's pixmap; false without one or when it could not be written.
    bool SaveWhiteBoard(const wchar_t* path, korvani::IImage* image) override;
    // Every page as one directory of a TIFF; true when the whole file was written.
    bool SaveWhiteBoard(const wchar_t* path, korvani::IDoc* doc) override;

    // For the component's own tests and the programs that host it.
    CKVWhiteBoard& Engine() { return m_engine; }
    ClientSocket& Session() { return m_session; }

private:
    CKVWhiteBoard m_engine;
    ClientSocket m_session;
    ISessionManager2* m_sessionManager = nullptr;  // one reference
    IFileManager* m_fileManager = nullptr;         // one reference
    WBMainThreadPoster m_poster = nullptr;
    WBSinkSource m_sink = nullptr;
};
