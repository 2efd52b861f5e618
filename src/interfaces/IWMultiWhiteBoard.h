// The multi-whiteboard component of a meeting: shared boards drawn inside a parent widget and
// kept in step with the room's whiteboard server. Main thread only. Results are 32-bit codes
// (0 success) unless an operation says otherwise.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

class MsgHandler;
struct CMsgMpNode;
struct WFILELISTITEM;

inline constexpr _GUID CLSID_WMultiWhiteBoard = {
    0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xF4}};
inline constexpr _GUID IID_IWMultiWhiteBoard = {
    0x175FF232, 0xB605, 0x4B66, {0x97, 0x04, 0x57, 0x0B, 0xE7, 0x4D, 0xAF, 0x64}};

// The application's hand-off of a node to the main thread, given to the whiteboard so that its
// session work runs there.
using WBMainThreadPoster = void (*)(MsgHandler* handler, CMsgMpNode* node);

// Implemented, besides MsgHandler, by a handler whose nodes come from a pool of its own: a
// hand-off that does not deliver a node (no meeting window to take it) gives it back here, so
// that it is freed and not lost.
class MsgDropHandler {
public:
    // `onMainThread`: the hand-off runs on the main thread, where the handler may still act on
    // what the node announces; otherwise it runs on the poster's thread (no main thread could
    // be reached) and the handler only frees the node.
    virtual void dropMsg(CMsgMpNode* node, bool onMainThread) = 0;

protected:
    ~MsgDropHandler() = default;
};

// Called when a board is closed: (board id, reason).
using WBSinkSource = void (*)(uint32_t, uint32_t);

// What the local user may do on the boards.
enum : uint32_t {
    WB_ACCESS_VIEW = 0,
    WB_ACCESS_MARK = 1,  // may annotate
    WB_ACCESS_FULL = 0xFFFF,
};

struct WBDocShareSetting {
    int OutType;
    uint8_t SaveNotify;
    uint8_t SaveInServer;
};

class IWMultiWhiteBoard : public IUnknown {
public:
    // `fileManager` may be null; a null poster keeps the one stored before.
    virtual HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify,
                               WBMainThreadPoster poster) = 0;
    // Creates the boards inside `parent` and logs into the whiteboard server.
    virtual HRESULT Create(void* parent, uint32_t kind, const _GUID* document, uint32_t userId,
                           uint32_t checkCode, uint16_t appId, const char* addrLink) = 0;
    // Closes all boards; the component stays usable for a later Create.
    virtual HRESULT Destroy() = 0;
    virtual HRESULT SetMaxCount(uint32_t count) = 0;
    virtual HRESULT Clear() = 0;
    // The new board's id; 0 when not logged in.
    virtual uint32_t Open(const wchar_t* path) = 0;
    virtual HRESULT Open(const WFILELISTITEM& item) = 0;
    virtual HRESULT Save(uint32_t board, uint32_t unused, const wchar_t* path) = 0;
    virtual HRESULT Close(uint32_t board) = 0;
    virtual void* GetHwnd() = 0;
    virtual HRESULT SetAccessMode(uint32_t mode) = 0;
    virtual HRESULT SetLanguage(int language) = 0;
    virtual HRESULT SetParentGuid(_GUID& parent) = 0;
    virtual const wchar_t* GetFileFilter() = 0;
    virtual int IsSupportFileExName(const wchar_t* extension) = 0;
    virtual HRESULT SetDocShareSetting(WBDocShareSetting* setting) = 0;
    virtual HRESULT SetFileFixedFolder(const wchar_t* folder) = 0;
    virtual HRESULT SetDrawTool(uint32_t board, uint32_t tool) = 0;
    virtual uint32_t GetCurDrawTool(uint32_t board) = 0;
    virtual HRESULT SetLineWidth(uint32_t board, uint32_t width) = 0;
    virtual uint32_t GetLineWidth(uint32_t board) = 0;
    virtual HRESULT SetLineStyle(uint32_t board, uint32_t style) = 0;
    virtual uint32_t GetLineStyle(uint32_t board) = 0;
    // Colours are 0x00BBGGRR.
    virtual HRESULT SetDrawColor(uint32_t board, uint32_t colour) = 0;
    virtual uint32_t GetDrawColor(uint32_t board) = 0;
    // 1 saved, 0 not.
    virtual int SaveActiveWB(uint32_t board, const wchar_t* path) = 0;
    virtual HRESULT SetWBZoom(uint32_t board, int zoom) = 0;
    virtual int GetWBZoom(uint32_t board) = 0;
    virtual uint32_t GetActiveWB() = 0;
    virtual HRESULT Active(uint32_t board) = 0;
    virtual HRESULT SetSinkSource(WBSinkSource sink) = 0;
    virtual int GetWBServerStatus() = 0;

protected:
    ~IWMultiWhiteBoard() = default;
};
