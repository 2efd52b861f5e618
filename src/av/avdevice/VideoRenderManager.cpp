/*
 * Exposes a render set of the video library as a component, for pictures that callers supply
 * themselves. The constructor creates the set and the destructor tears it down; in between, a
 * caller gets an id from AddRender and names the render by it in later calls. Data enters through
 * Write, and the shown picture can be saved, read back or observed through callbacks. The methods
 * take no lock and keep no state besides the library handle, so an unknown id is left for the
 * library to judge.
 */
#include "av/avdevice/VideoRenderManager.h"

#include <new>

#include "av/avdevice/AVDeviceLog.h"
#include "keystone/framework/ComponentInstance.h"

namespace WAVDevice {
namespace {

// Local to this file through the unnamed namespace, so it does not clash with the helper of the
// same name in VideoDevice.cpp.
HRESULT Result(bool ok) {
    return ok ? S_OK : E_FAIL;
}

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CVideoRenderManager::CreateInstance(IUnknown* outer,
                                                                         IComponentFactory* factory,
                                                                         HRESULT* result) {
    WLogPrintA("Call Interface CVideoRenderManager::CreateInstance\n");
    // The factory helper builds the object, and the constructor reports through the same result
    // pointer.
    return FRAMEWORKSDK::CreateComponentInstance<CVideoRenderManager>(outer, factory, result);
}

CVideoRenderManager::CVideoRenderManager(IUnknown* outer, IComponentFactory* factory, HRESULT* result)
    : CFrameUnknown("VideoRenderManager", outer, factory) {
    WLogPrintA("Enter fun CVideoRenderManager::CVideoRenderManager\n");
    // The handle is the object's one resource. If the library returns none, *result is
    // E_OUTOFMEMORY and the object must not be used.
    m_hManager = WVideo_Render_CreateManager();
    *result = m_hManager ? S_OK : E_OUTOFMEMORY;
}

CVideoRenderManager::~CVideoRenderManager() {
    WLogPrintA("Enter fun CVideoRenderManager::~CVideoRenderManager\n");
    // The renders are cleared while their manager still exists; after the destroy call the handle
    // is no longer valid.
    WVideo_Render_Clear(m_hManager);
    WVideo_Render_DestroyManager(m_hManager);
}

// Answers two interfaces of its own and leaves the rest to the base class.
// IID_IVideoRenderPictures is extra here; CVideoDevice does not list it, so a caller that handles
// both kinds should ask for it and expect a refusal.
HRESULT CVideoRenderManager::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IVideoRenderManager)
        return GetComponentInterface(static_cast<IVideoRenderManager*>(this), out);
    if (iid == IID_IVideoRenderPictures)
        return GetComponentInterface(static_cast<IVideoRenderPictures*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CVideoRenderManager::AddRender(void* view, WBASE_NOTIFY* notify) {
    WLogPrintA("Call Interface CVideoRenderManager::AddRender hWnd[%p] pNotify[%p]\n", view,
               static_cast<void*>(notify));
    // Without a notification target no render is made, and the caller sees 0.
    if (!notify) return 0;
    return WVideo_Render_AddRender(m_hManager, view, *notify);
}

HRESULT CVideoRenderManager::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    WLogPrintA("Call Interface CVideoRenderManager::SetSyncTime dwRenderID[%d]\n", int(id));
    // Supported here, unlike in the camera preview of CVideoDevice, which returns E_NOTIMPL.
    return Result(WVideo_Render_SetSyncTime(m_hManager, id, clock));
}

HRESULT CVideoRenderManager::RemoveRender(uint32_t id) {
    WLogPrintA("Call Interface CVideoRenderManager::RemoveRender dwRenderID[%d]\n", int(id));
    // Passes the library's answer on, so an id it rejects gives E_FAIL. No camera depends on these
    // renders, so there is nothing to stop afterwards.
    return Result(WVideo_Render_RemoveRender(m_hManager, id));
}

// The entry for data, called once per buffer, so it writes no log line. Pointer and length go to
// the library unchecked.
HRESULT CVideoRenderManager::Write(uint32_t id, uint8_t* data, uint32_t length) {
    return Result(WVideo_Render_Write(m_hManager, id, data, length));
}

HRESULT CVideoRenderManager::SetRenderPos(uint32_t id, tagRECT* rect) {
    WLogPrintA("Call Interface CVideoRenderManager::SetRenderPos dwRenderID[%d]\n", int(id));
    // Checked because the library gets the rectangle itself and not the pointer; the same guard
    // stands before the other calls that dereference an argument.
    if (!rect) return E_POINTER;
    return Result(WVideo_Render_SetRenderPos(m_hManager, id, *rect));
}

HRESULT CVideoRenderManager::Show(uint32_t id, int8_t show) {
    WLogPrintA("Call Interface CVideoRenderManager::Show dwRenderID[%d] bShow[%d]\n", int(id), int(show));
    return Result(WVideo_Render_Show(m_hManager, id, show));
}

HRESULT CVideoRenderManager::ShowText(uint32_t id, const wchar_t* text) {
    return Result(WVideo_Render_ShowText(m_hManager, id, text));
}

HRESULT CVideoRenderManager::OnDraw(uint32_t id) {
    return Result(WVideo_Render_OnDraw(m_hManager, id));
}

HRESULT CVideoRenderManager::SavePicture(uint32_t id, const wchar_t* path) {
    WLogPrintA("Call Interface CVideoRenderManager::SavePicture dwRenderID[%d]\n", int(id));
    return Result(WVideo_Render_SavePicture(m_hManager, id, path));
}

HRESULT CVideoRenderManager::GetState(uint32_t id, VideoRender_State* state) {
    WLogPrintA("Call Interface CVideoRenderManager::GetState dwRenderID[%d]\n", int(id));
    // The log line comes first, so a call with a null state still leaves a trace.
    if (!state) return E_POINTER;
    return Result(WVideo_Render_GetState(m_hManager, id, *state));
}

HRESULT CVideoRenderManager::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                       int d) {
    // The four numbers are handed on in the order received; nothing here checks or limits them.
    return Result(WVideo_Render_ShowText2(m_hManager, id, text, colour, a, b, c, d));
}

HRESULT CVideoRenderManager::ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a,
                                       int b, int c, int d) {
    return Result(WVideo_Render_ShowText3(m_hManager, id, textId, text, colour, a, b, c, d));
}

HRESULT CVideoRenderManager::SetDisplayMode(uint32_t id, int mode) {
    WLogPrintA("Call Interface CVideoRenderManager::SetDisplayMode dwRenderID[%d]\n", int(id));
    return Result(WVideo_Render_SetDisplayMode(m_hManager, id, mode));
}

HRESULT CVideoRenderManager::ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* length) {
    // Just the length pointer is checked, because it is dereferenced below; a null buffer reaches
    // the library as it is.
    if (!length) return E_POINTER;
    return Result(WVideo_Render_ReadLastFrame(m_hManager, id, buffer, *length));
}

HRESULT CVideoRenderManager::SetRawDataCallback(uint32_t id, void* user,
                                                VideoRenderRawDataCallback callback) {
    WLogPrintA("Call Interface CVideoRenderManager::SetRawDataCallback dwRenderID[%d]\n", int(id));
    WVideo_Render_SetRawDataCallback(m_hManager, id, user, callback);
    // The library's outcome is not reported, so S_OK does not prove that the id exists.
    // SetPictureCallback does pass its outcome on.
    return S_OK;
}

HRESULT CVideoRenderManager::SetRenderWnd(uint32_t id, void* view) {
    WLogPrintA("Call Interface CVideoRenderManager::SetRenderWnd dwRenderID[%d] hWnd[%p]\n", int(id), view);
    WVideo_Render_SetRenderWnd(m_hManager, id, view);
    return S_OK;
}

HRESULT CVideoRenderManager::GetRenderPos(uint32_t id, tagRECT* rect) {
    if (!rect) return E_POINTER;
    return Result(WVideo_Render_GetRenderPos(m_hManager, id, *rect));
}

HRESULT CVideoRenderManager::GetRenderWinPos(uint32_t id, tagRECT* rect) {
    if (!rect) return E_POINTER;
    // A separate library query from the one in GetRenderPos, so the two rectangles need not be
    // equal.
    return Result(WVideo_Render_GetRenderWinPos(m_hManager, id, *rect));
}

HRESULT CVideoRenderManager::SetPictureCallback(uint32_t id, void* user,
                                                VideoRenderPictureCallback callback) {
    WLogPrintA("Call Interface CVideoRenderManager::SetPictureCallback dwRenderID[%d]\n", int(id));
    // The user pointer is passed along with the callback and is not owned here, so the caller has
    // to keep its target alive while the callback is set.
    return Result(WVideo_Render_SetPictureCallback(m_hManager, id, user, callback));
}

HRESULT CVideoRenderManager::GetCounts(uint32_t id, VideoRender_Counts* counts) {
    if (!counts) return E_POINTER;
    // On E_POINTER the library was not asked; E_FAIL means that it was asked and refused.
    return Result(WVideo_Render_GetCounts(m_hManager, id, *counts));
}

}  // namespace WAVDevice
