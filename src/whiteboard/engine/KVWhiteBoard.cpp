/*
 * Runs the set of open boards, each a container view with its document, found by board id. Local
 * edits come in as notify messages, are dispatched as soon as they are posted, and leave as
 * network requests; the Response methods apply what the network reports to the same views without
 * sending a request themselves, which would echo it back. Tool, pen and access mode are kept here
 * as well as in the views, so that boards opened later start with the current settings.
 * Initialized has to supply the platform delegate before a board can be opened. Views are referred
 * to by plain pointers and are not deleted here.
 */
#include "whiteboard/engine/KVWhiteBoard.h"

#include <iterator>

#include "keystone/framework/FrameLog.h"
#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVAbsContainerView.h"
#include "whiteboard/engine/KVDoc.h"

namespace {

constexpr int kFirstPageWidth = 800;
constexpr int kFirstPageHeight = 1024;
constexpr int kDefaultLineWidth = 2;
constexpr int kDefaultFontSize = 12;
const wchar_t kNewBoardTitle[] = L"NewWhiteBoard";

}  // namespace

CKVWhiteBoard::CKVWhiteBoard(const KVWhiteBoardSettings& settings)
    : CKVPenRelay(kDefaultLineWidth, kDefaultFontSize), m_settings(settings) {}

// The views may outlive the board. m_opened also holds the views of boards already closed, which
// m_boards has dropped, so detaching goes through m_opened.
CKVWhiteBoard::~CKVWhiteBoard() {
    for (auto& entry : m_opened) entry.second->DetachBoard();
    m_opened.clear();
    m_boards.clear();
}

// Walks m_boards directly, so `f` must not open or close a board.
template <class F>
void CKVWhiteBoard::ForEachView(F&& f) {
    for (auto& entry : m_boards) f(*entry.second);
}

// Reaches the open boards only; a board opened later gets the pen through ApplyPen.
void CKVWhiteBoard::ForEachPenTarget(const std::function<void(korvani::IPenProperty&)>& f) {
    for (auto& entry : m_boards) f(*entry.second);
}

void CKVWhiteBoard::Initialized(korvani::IWhiteBoardPlatformDelegate* delegate, void* parent, int width,
                                int height) {
    m_parent = parent;
    m_width = width;
    m_height = height;
    m_delegate = delegate;
}

void CKVWhiteBoard::SetRequestNetWork(korvani::INetWorkRequest* request) {
    m_network = request;
}

korvani::IWhiteBoardPlatformDelegate* CKVWhiteBoard::GetPlatformDelegate() {
    return m_delegate;
}

void CKVWhiteBoard::SetBackgroundColor(korvani::Color_t color) {
    ForEachView([&](korvani::IContainerView& v) { v.SetBackgroundColor(color); });
}

void CKVWhiteBoard::SetWBSaveDir(const wchar_t* dir) {
    // A std::wstring cannot be built from a null pointer, so null is turned into an empty
    // directory.
    m_saveDir = dir ? dir : L"";
}

korvani::IContainerView* CKVWhiteBoard::FindView(int wbId) const {
    auto it = m_boards.find(wbId);
    return it == m_boards.end() ? nullptr : it->second;
}

// `view` is written only when the board is open and has a document. Callers test the returned page
// before they use either.
korvani::IPage* CKVWhiteBoard::FindPage(int wbId, int pageIndex, korvani::IContainerView** view) const {
    korvani::IContainerView* v = FindView(wbId);
    if (!v || !v->GetDoc()) return nullptr;
    *view = v;
    return v->GetDoc()->GetPage(pageIndex);
}

// Brings a view up to the board's current tool and pen, since the pen setters reach only the
// boards that were open when they were called.
void CKVWhiteBoard::ApplyPen(korvani::IContainerView* view) {
    const korvani::Pen_t& pen = Pen();
    view->SetDrawTool(m_toolId);
    view->SetLineStyle(pen.lineStyle);
    view->SetColorRgba(pen.r, pen.g, pen.b, pen.a);
    view->SetLineWidth(pen.lineWidth);
    view->SetFontSize(pen.fontSize);
    view->SetFillMode(false);
}

// Callers check m_delegate first. The view enters m_boards only after it is set up, so a failed
// creation leaves no entry behind.
korvani::IContainerView* CKVWhiteBoard::OpenBoard(int wbId, korvani::WBAccessMode viewAccess) {
    korvani::IContainerView* view = m_delegate->CreateContainerView();
    if (!view) {
        // The logger pointer is loaded once, so the test and the call use the same value.
        if (IWLog* log = g_pFrameLog.load())
            log->RealPrintA("[whiteboard] board %d not opened: the platform gave no container view\n", wbId);
        return nullptr;
    }
    auto* doc = new CKVDoc();
    // The document gets its board, id and title before the view sees it, and the view gets its
    // document before it is initialized and makes its first page.
    doc->Initialized(this);
    doc->SetWBId(wbId);
    doc->SetTitleName(kNewBoardTitle);
    view->SetDoc(doc);
    view->Initialized(this, m_parent, m_width, m_height);
    if (auto* own = dynamic_cast<CKVAbsContainerView*>(view))
        m_opened[static_cast<korvani::INotifyMessageListener*>(own)] = own;
    view->CreateView(kFirstPageWidth, kFirstPageHeight);
    view->SetAccessMode(viewAccess);
    view->Active(true);
    m_boards[wbId] = view;
    ApplyPen(view);
    return view;
}

// Opens a board made by the local user, who gets full access to it whatever access mode is set for
// the others. Returns -1 without a delegate or a view.
int CKVWhiteBoard::OpenLocalWB(const wchar_t*) {
    if (!m_delegate) return -1;
    // Generated ids are drawn again until one is free among the open boards; a reused id would
    // replace the other board's entry in m_boards.
    int id = m_delegate->GenerateWBID();
    while (m_boards.count(id)) id = m_delegate->GenerateWBID();
    korvani::IContainerView* view = OpenBoard(id, korvani::WBAccessFull);
    if (!view) return -1;
    if (m_network) {
        // The board is announced before it is made active, so the network hears of the id before
        // it is asked to activate it.
        m_network->RequestAddWB(view);
        m_network->RequestActiveWB(id);
    }
    m_activeId = id;
    return id;
}

// Used for a board that the network reports, so no request is sent. The id becomes the active one
// even if opening fails; GetActiveWB can therefore name a board that is not open, and SaveActiveWB
// then returns false.
int CKVWhiteBoard::OpenRemoteWB(int wbId) {
    m_activeId = wbId;
    if (!m_delegate) return -1;
    if (!OpenBoard(wbId, m_accessMode)) return -1;
    return wbId;
}

// The board is only forgotten here. Its view lives on and stays in m_opened until it unregisters,
// so that it can still be detached.
void CKVWhiteBoard::CloseWB(int wbId) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view) return;
    view->Active(false);
    if (m_network) m_network->RequestCloseWB(wbId);
    m_boards.erase(wbId);
}

void CKVWhiteBoard::CloseAllWB() {
    m_boards.clear();
}

bool CKVWhiteBoard::SaveDoc(korvani::IContainerView* view, const wchar_t* path) {
    if (!view) return false;
    korvani::IDoc* doc = view->GetDoc();
    if (!doc) return false;
    if (path) return doc->Save(path);
    // With the save directory /tmp/wb, a board that keeps its first title goes to
    // /tmp/wb/NewWhiteBoard.
    const std::wstring defaultPath = m_saveDir + L"/" + doc->GetTitleName();
    return doc->Save(defaultPath.c_str());
}

bool CKVWhiteBoard::SaveWB(int wbId, const wchar_t* path) {
    return SaveDoc(FindView(wbId), path);
}

bool CKVWhiteBoard::SaveActiveWB() {
    return SaveDoc(FindView(m_activeId), nullptr);
}

// Overrides the full access that OpenLocalWB gave to local boards as well.
void CKVWhiteBoard::SetAccessMode(korvani::WBAccessMode mode) {
    m_accessMode = mode;
    ForEachView([&](korvani::IContainerView& v) { v.SetAccessMode(mode); });
}

// The zoom is sent for view index 0. A board that is not open is neither zoomed nor reported.
void CKVWhiteBoard::SetZoom(int wbId, int zoom) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view) return;
    view->SetZoom(zoom);
    if (m_network) m_network->RequestModifyZoom(wbId, 0, zoom);
}

int CKVWhiteBoard::GetZoom(int wbId) {
    korvani::IContainerView* view = FindView(wbId);
    return view ? view->GetZoom() : -1;
}

void CKVWhiteBoard::SetDrawTool(int toolId) {
    m_toolId = toolId;
    ForEachView([&](korvani::IContainerView& v) { v.SetDrawTool(toolId); });
}

int CKVWhiteBoard::GetDrawTool() {
    return m_toolId;
}

void CKVWhiteBoard::SetActiveWB(int wbId) {
    m_activeId = wbId;
    // Every view is told, so the one active before is switched off. The request goes out only if
    // the id is among the open boards; an unknown id switches all of them off.
    for (auto& entry : m_boards) {
        entry.second->Active(entry.first == wbId);
        if (entry.first == wbId && m_network) m_network->RequestActiveWB(wbId);
    }
}

int CKVWhiteBoard::GetActiveWB() {
    return m_activeId;
}

int CKVWhiteBoard::GetWBPageCount(int wbId) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view || !view->GetDoc()) return 0;
    return view->GetDoc()->GetPageCount();
}

int CKVWhiteBoard::GetWBCount() {
    return int(m_boards.size());
}

// The board offers itself first, so messages meant for the network are consumed before a
// registered listener sees them.
void CKVWhiteBoard::DispatchNotifyMessage() {
    m_dispatch.DispatchNotifyMessage(this);
}

void CKVWhiteBoard::RegNotifyMessage(korvani::INotifyMessageListener* listener) {
    m_dispatch.RegNotifyMessage(listener);
}

void CKVWhiteBoard::UnRegNotifyMessage(korvani::INotifyMessageListener* listener) {
    m_dispatch.UnRegNotifyMessage(listener);
    auto it = m_opened.find(listener);
    if (it == m_opened.end()) return;
    // A container view that is being destroyed: no board may call it any more.
    korvani::IContainerView* view = it->second;
    // The view was copied out above because erasing ends `it`.
    m_opened.erase(it);
    // The whole map is searched because it is keyed by board id, not by view. For a board closed
    // earlier nothing matches.
    for (auto b = m_boards.begin(); b != m_boards.end();)
        b = b->second == view ? m_boards.erase(b) : std::next(b);
}

// One message is taken for each one posted, so the list does not build up. The listeners run
// inside this call, which makes it a GUI thread call although the list itself is guarded.
void CKVWhiteBoard::PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2) {
    m_dispatch.PostNotifyMessage(wbId, type, p1, p2);
    DispatchNotifyMessage();
}

// Returns true for what it turned into a request, which ends the dispatch. Other types, such as
// the drag step, return false and go on to the listeners, as does everything while no network is
// set.
bool CKVWhiteBoard::OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) {
    if (!m_network) return false;
    // Reverses the tools' conversion of an IDrawObject* to an integer.
    auto object = [](int64_t p) { return reinterpret_cast<korvani::IDrawObject*>(intptr_t(p)); };
    switch (type) {
        case korvani::WBNotifyObjectAdded:
            m_network->RequestAddDrawObject(wbId, int(p1), object(p2));
            return true;
        case korvani::WBNotifyObjectChanged:
            m_network->RequestModifyDrawObject(wbId, int(p1), object(p2));
            return true;
        case korvani::WBNotifyIndicator:
            m_network->RequestModifyIndicator(wbId, int(p1), int(p2));
            return true;
        case korvani::WBNotifyScroll:
            m_network->RequestModifyScroll(wbId, int(p1), int(p2));
            return true;
        case korvani::WBNotifyObjectErased:
            // The second parameter is an object id here, not a pointer as for added and changed
            // objects.
            m_network->RequestDelDrawObject(wbId, int(p1), int(p2));
            return true;
        default:
            return false;
    }
}

void CKVWhiteBoard::ResponseActiveWB(int wbId) {
    m_activeId = wbId;
    // Unlike SetActiveWB, an id that is not open leaves the views as they are, though it is still
    // remembered as active.
    if (!FindView(wbId)) return;
    for (auto& entry : m_boards) entry.second->Active(entry.first == wbId);
}

void CKVWhiteBoard::ResponseClearAllWB() {
    // The views outlive their entries in the map, so they are switched off while they can still be
    // reached.
    ForEachView([](korvani::IContainerView& v) { v.Active(false); });
    m_boards.clear();
}

void CKVWhiteBoard::ResponseCloseWB(int wbId) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view) return;
    view->Active(false);
    m_boards.erase(wbId);
}

void CKVWhiteBoard::ResponseDelDrawObj(int wbId, int pageIndex, int objectId) {
    korvani::IContainerView* view = nullptr;
    korvani::IPage* page = FindPage(wbId, pageIndex, &view);
    if (!page) return;
    // An id the page does not hold deletes nothing; the view is repainted all the same.
    page->DelDrawObject(objectId);
    view->InValidate();
}

void CKVWhiteBoard::ResponseAddWB(int wbId, int, const char*) {
    OpenRemoteWB(wbId);
}

void CKVWhiteBoard::ResponseZoomWB(int wbId, int viewIndex, int zoom) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view || zoom == 0) return;
    // The limit itself is allowed: with a limit of 400, a zoom of 400 is applied and 401 is logged
    // and dropped.
    if (zoom > m_settings.maxRemoteZoomPercent) {
        if (IWLog* log = g_pFrameLog.load())
            log->RealPrintA("[whiteboard] zoom %d for board %d ignored: above the limit of %d\n", zoom, wbId,
                            m_settings.maxRemoteZoomPercent);
        return;
    }
    // The named view is made current before the zoom is set.
    view->SetCurView(viewIndex);
    view->SetZoom(zoom);
}

void CKVWhiteBoard::ResponseAngleWB(int, int) {}
void CKVWhiteBoard::ResponseWBBackgroundColor(int, int, int, int) {}

void CKVWhiteBoard::ResponseScroll(int wbId, int horizontal, int vertical) {
    if (korvani::IContainerView* view = FindView(wbId)) view->OnNetScroll(horizontal, vertical);
}

void CKVWhiteBoard::ResponseIndicatorPos(int, int, int) {}

// Gives a new or existing object the state the network sent. Font size and fill are not part of it
// and keep their values.
void CKVWhiteBoard::FillRemoteObject(korvani::IDrawObject* object, int objectId, int lineStyle, int lineWidth,
                                     int colorRgba, const std::deque<korvani::Point_t>& points) {
    object->SetObjectId(objectId);
    object->SetLineWidth(lineWidth);
    // Unsigned: a signed shift would smear the sign of a red above 127 over the component.
    const korvani::Color_t c = korvani::UnpackRgba(uint32_t(colorRgba));
    object->SetColorRgba(c.r, c.g, c.b, c.a);
    object->SetLineStyle(korvani::LineStyle(lineStyle));
    // The points replace the old ones instead of being added to them, and objects without a point
    // list are passed over.
    if (std::deque<korvani::Point_t>* data = object->GetData()) {
        data->assign(points.begin(), points.end());
    }
    // Must follow the new points: hit tests read the stored body rectangle and would go on using
    // the old outline.
    object->RefreshBodyRect();
}

void CKVWhiteBoard::ResponseAddDrawObject(int wbId, int pageIndex, int objectId, int objectType,
                                          int lineStyle, int lineWidth, int colorRgba,
                                          std::deque<korvani::Point_t>& points) {
    korvani::IContainerView* view = nullptr;
    korvani::IPage* page = FindPage(wbId, pageIndex, &view);
    if (!page) return;
    korvani::IDrawObject* object = page->NewDrawObject(objectType);
    if (!object) return;
    // The object still has the local id from NewDrawObject here. The network's id can be set
    // afterwards because the page reads ids from the objects at each lookup and keeps no index of
    // them.
    page->AddDrawObject(object);
    FillRemoteObject(object, objectId, lineStyle, lineWidth, colorRgba, points);
    view->InValidate();
}

void CKVWhiteBoard::ResponseModifyDrawObject(int wbId, int pageIndex, int objectId, int, int lineStyle,
                                             int lineWidth, int colorRgba,
                                             std::deque<korvani::Point_t>& points) {
    korvani::IContainerView* view = nullptr;
    korvani::IPage* page = FindPage(wbId, pageIndex, &view);
    if (!page) return;
    // An unknown id is ignored; a change never creates an object.
    korvani::IDrawObject* object = page->GetDrawObject(objectId);
    if (!object) return;
    FillRemoteObject(object, objectId, lineStyle, lineWidth, colorRgba, points);
    view->InValidate();
}

void CKVWhiteBoard::ResponseCloseAllPage(int wbId) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view) return;
    while (view->GetViewsCount() > 0) view->DelView(0);
    korvani::IDoc* doc = view->GetDoc();
    if (!doc) return;
    while (doc->GetPageCount() > 0) doc->DelPage(0);
}

void CKVWhiteBoard::ResponseAddPage(int wbId, int width, int height, int) {
    korvani::IContainerView* view = FindView(wbId);
    if (!view) return;
    view->CreateView(width, height);
    view->Active(true);
    // The new page knows neither the access mode nor the pen: a CKVPage starts with view access
    // and line width 10. Both are therefore sent again after the page is created.
    view->SetAccessMode(m_accessMode);
    ApplyPen(view);
}
