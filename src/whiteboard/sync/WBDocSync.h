// The document side of the whiteboard session client: every local change of the engine
// (INetWorkRequest) becomes one node message of the session codec, and every message from
// the whiteboard server (IXMLDocMsgReaderCallback) becomes calls on the engine's
// INetWorkResponse. The session client derives from it and adds the session, its worker and
// the hand-off of session events to the main thread.
//
// The server keeps one XML document per meeting: `Doc` with one `WBItem` per board and a
// `WBSel` naming the active board. Node messages address its elements by path (WBNodePath.h);
// each carries one element in TinyXML's compact print form.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>
#include <string>

#include "interfaces/IWMultiWhiteBoard.h"
#include "whiteboard/engine/INetWork.h"
#include "whiteboard/sync/IXMLDocMsg.h"
#include "whiteboard/sync/MultiWBMsgProcessor.h"
#include "whiteboard/sync/WBDocLoader.h"
#include "whiteboard/sync/WBSyncSettings.h"

class TiXmlElement;

class CWBDocSync : public IXMLDocMsgReaderCallback, public korvani::INetWorkRequest {
public:
    // Server status after an accepted login.
    static constexpr int kStatusLoggedIn = 5;
    // Server events: the session could not be created, the login was refused, the session
    // was closed or the server said Bye.
    enum ServerEvent : int { kEventCreateFailed = 1, kEventLoginRefused = 2, kEventClosed = 3 };
    // The board-closed sink's event for a board the server closed.
    static constexpr uint32_t kSinkBoardClosed = 1;

    // `writer`, when given, takes the messages instead of the own processor (not owned).
    explicit CWBDocSync(const WBSyncSettings& settings = WBSyncSettings(), IXMLDocMsgWriter* writer = nullptr);
    virtual ~CWBDocSync();
    CWBDocSync(const CWBDocSync&) = delete;
    CWBDocSync& operator=(const CWBDocSync&) = delete;

    // Not owned; null detaches the engine.
    void SetNetWorkResponse(korvani::INetWorkResponse* response);
    // Called with (kSinkBoardClosed, board) when the server closes a board.
    void SetWBSinkSource(WBSinkSource sink) { m_sink = sink; }
    bool IsWBLogin() const { return m_loggedIn; }
    // 0 at start, then the last server event, or kStatusLoggedIn after an accepted login.
    int GetWBServerStatus() const { return m_serverStatus; }

    // The session side: binds the own processor to a session (see CMultiWBMsgProcessor::Init),
    // sends the login, reads one received payload, and frees the processor's buffers. Binding
    // and freeing both end the login: a new session logs in anew.
    bool AttachSession(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId);
    bool SendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& document);
    bool ProcessMsg(const uint8_t* data, uint32_t length);
    void ReleaseProcessor();

    bool OnLoginRep(uint16_t result) override;
    bool OnBye() override;
    bool OnGetDocRep(const char* text, uint32_t length) override;
    bool OnClearDoc() override;
    bool OnInsertDocNode(uint8_t firstFlag, uint8_t secondFlag, const char* path, const char* second,
                         const char* xml) override;
    bool OnModifyDocNode(const char* path, const char* xml) override;
    bool OnDelDocNode(const char* path) override;

    // A board without a title is not announced. The first board after a login, a Bye or a
    // ClearDoc also inserts the `WBSel` node.
    int RequestAddWB(korvani::IContainerView* view) override;
    int RequestAddDrawObject(int wbId, int pageIndex, korvani::IDrawObject* object) override;
    int RequestActiveWB(int wbId) override;
    int RequestModifyDrawObject(int wbId, int pageIndex, korvani::IDrawObject* object) override;
    int RequestModifyZoom(int wbId, int viewIndex, int zoom) override;
    int RequestModifyIndicator(int wbId, int x, int y) override;
    int RequestModifyScroll(int wbId, int horizontal, int vertical) override;
    int RequestRotate(int wbId, int angle) override;
    // The colour as a packed RGBA word.
    int RequestBkColor(int wbId, int color) override;
    int RequestCloseWB(int wbId) override;
    int RequestCloseAllWB() override;
    int RequestDelDrawObject(int wbId, int pageIndex, int objectId) override;

protected:
    // Records a server event as the server status; the session client also reports it.
    virtual void SendNotify(int event);

private:
    // Sends the element as a modification of the node at `path`.
    void Modify(const std::string& path, const TiXmlElement& element);

    WBSyncSettings m_settings;
    CMultiWBMsgProcessor m_processor;
    IXMLDocMsgWriter* m_writer;
    CWBDocLoader m_loader;
    korvani::INetWorkResponse* m_response = nullptr;
    WBSinkSource m_sink = nullptr;
    bool m_loggedIn = false;
    bool m_selectionSent = false;
    int m_serverStatus = 0;
    // The print of the element being sent; kept so that its capacity is reused.
    std::string m_xml;
};
