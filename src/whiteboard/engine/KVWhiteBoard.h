// The root of the whiteboard engine: the open boards by id with one container view each, the
// pen, tool and access mode every board receives, the routing of notify messages (the board
// first, then the registered listeners; pen: line width 2, font size 12, opaque black), and the two outside
// parties: the platform delegate and the network. GUI thread only, except posting a notify message.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "whiteboard/engine/INetWork.h"
#include "whiteboard/engine/INotifyMessageListener.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVNotifyMsgDispatch.h"
#include "whiteboard/engine/KVPenRelay.h"

class CKVAbsContainerView;
namespace korvani {
class IPage;
}

struct KVWhiteBoardSettings {
    // A zoom from the network above this percentage is ignored: the page view would allocate
    // an image of page size x zoom / 100, so one message could exhaust memory.
    int maxRemoteZoomPercent = 400;
};

class CKVWhiteBoard : public CKVPenRelay<korvani::IWhiteBoard>,
                      public korvani::INotifyMessageListener,
                      public korvani::INetWorkResponse {
public:
    explicit CKVWhiteBoard(const KVWhiteBoardSettings& settings = KVWhiteBoardSettings());
    CKVWhiteBoard(const CKVWhiteBoard&) = delete;
    CKVWhiteBoard& operator=(const CKVWhiteBoard&) = delete;
    // Detaches every container view it opened that still exists (they stay in the parent
    // widget and would otherwise unregister from a destroyed board), then empties the map.
    ~CKVWhiteBoard();

    void Initialized(korvani::IWhiteBoardPlatformDelegate* delegate, void* parent, int width,
                     int height) override;
    void SetRequestNetWork(korvani::INetWorkRequest* request) override;
    korvani::IWhiteBoardPlatformDelegate* GetPlatformDelegate() override;
    void SetBackgroundColor(korvani::Color_t color) override;
    void SetWBSaveDir(const wchar_t* dir) override;
    // A new board of the local user, with full rights on it; -1 without a delegate (or when
    // the delegate gives no container view).
    int OpenLocalWB(const wchar_t* path) override;
    // A board announced by the network, with the board's access mode; becomes the active id
    // even when it cannot be opened (-1).
    int OpenRemoteWB(int wbId) override;
    void CloseWB(int wbId) override;
    // Forgets every board; no view is deactivated, nothing is sent.
    void CloseAllWB() override;
    // Without a path: save folder + "/" + the document's title.
    bool SaveWB(int wbId, const wchar_t* path) override;
    void SetAccessMode(korvani::WBAccessMode mode) override;
    void SetZoom(int wbId, int zoom) override;
    // -1 for an id that is not open.
    int GetZoom(int wbId) override;
    void SetDrawTool(int toolId) override;
    int GetDrawTool() override;
    bool SaveActiveWB() override;
    void SetActiveWB(int wbId) override;
    int GetActiveWB() override;
    int GetWBPageCount(int wbId) override;
    int GetWBCount() override;
    void DispatchNotifyMessage() override;
    void RegNotifyMessage(korvani::INotifyMessageListener* listener) override;
    // Also forgets a container view of this board that is going away.
    void UnRegNotifyMessage(korvani::INotifyMessageListener* listener) override;
    void PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2) override;

    // With a network, messages 2-6 become requests and are consumed; everything else, and
    // everything without a network, goes on to the listeners.
    bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) override;

    void ResponseActiveWB(int wbId) override;
    void ResponseClearAllWB() override;
    void ResponseCloseWB(int wbId) override;
    void ResponseDelDrawObj(int wbId, int pageIndex, int objectId) override;
    void ResponseAddWB(int wbId, int reserved, const char* name) override;
    // Zoom 0 and zooms above the setting's maximum are ignored.
    void ResponseZoomWB(int wbId, int viewIndex, int zoom) override;
    void ResponseAngleWB(int wbId, int angle) override;
    void ResponseWBBackgroundColor(int wbId, int, int, int) override;
    void ResponseScroll(int wbId, int horizontal, int vertical) override;
    void ResponseIndicatorPos(int wbId, int x, int y) override;
    void ResponseAddDrawObject(int wbId, int pageIndex, int objectId, int objectType, int lineStyle,
                               int lineWidth, int colorRgba, std::deque<korvani::Point_t>& points) override;
    void ResponseModifyDrawObject(int wbId, int pageIndex, int objectId, int objectType, int lineStyle,
                                  int lineWidth, int colorRgba,
                                  std::deque<korvani::Point_t>& points) override;
    void ResponseCloseAllPage(int wbId) override;
    void ResponseAddPage(int wbId, int width, int height, int type) override;

protected:
    // The pen goes on to every board's container view, in board-id order.
    void ForEachPenTarget(const std::function<void(korvani::IPenProperty&)>& f) override;

private:
    korvani::IContainerView* FindView(int wbId) const;
    // A page of an open board (and that board's view), or null.
    korvani::IPage* FindPage(int wbId, int pageIndex, korvani::IContainerView** view) const;
    // Document, view and first page of a board; null when the delegate gives no view.
    korvani::IContainerView* OpenBoard(int wbId, korvani::WBAccessMode viewAccess);
    // Tool and pen of the board, fill always off.
    void ApplyPen(korvani::IContainerView* view);
    // Id, width, colour, style and points (replacing the object's own) of a remote object.
    void FillRemoteObject(korvani::IDrawObject* object, int objectId, int lineStyle, int lineWidth,
                          int colorRgba, const std::deque<korvani::Point_t>& points);
    bool SaveDoc(korvani::IContainerView* view, const wchar_t* path);
    template <class F>
    void ForEachView(F&& f);

    KVWhiteBoardSettings m_settings;
    std::wstring m_saveDir;
    std::map<int, korvani::IContainerView*> m_boards;  // not owned
    int m_activeId = -1;
    void* m_parent = nullptr;
    int m_width = 0;
    int m_height = 0;
    korvani::IWhiteBoardPlatformDelegate* m_delegate = nullptr;
    CKVNotifyMsgDispatch m_dispatch;
    korvani::INetWorkRequest* m_network = nullptr;
    int m_toolId = 0;
    korvani::WBAccessMode m_accessMode = korvani::WBAccessView;
    // Every engine container view opened and not yet destroyed, by its listener identity,
    // so that the destructor can detach it.
    std::map<korvani::INotifyMessageListener*, CKVAbsContainerView*> m_opened;
};
