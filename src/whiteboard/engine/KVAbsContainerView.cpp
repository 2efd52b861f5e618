/*
 * Holds one board's document and page views together and routes what reaches them. Pen, tool and
 * access mode go to the document, which hands them to its pages; drag steps arrive as notify
 * messages and end in the scroll values. Initialized has to come before AddNewPageView, because a
 * new view gets its driver and image through the stored board. Deleted views and replaced
 * documents are set aside, not destroyed, so pointers to them hold until the container goes.
 */
#include "whiteboard/engine/KVAbsContainerView.h"

#include <cstddef>

#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/IView.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVAbsView.h"

namespace {

constexpr int kDefaultLineWidth = 10;
constexpr int kDefaultFontSize = 12;

// Position plus step, within 0..maximum.
int ClampedScroll(int position, int64_t step, int maximum) {
    // With a maximum of 100, position 90 and step 25 give 115, hence 100; position 3 and step -5
    // give -2, hence 0.
    const int64_t v = int64_t(position) + step;
    if (v < 0) return 0;
    if (v > maximum) return maximum;
    return int(v);
}

}  // namespace

CKVAbsContainerView::CKVAbsContainerView() : CKVPenRelay(kDefaultLineWidth, kDefaultFontSize) {
    Pen().a = 0;
}

CKVAbsContainerView::~CKVAbsContainerView() {
    // After DetachBoard the pointer is null, so a board that is already gone is not called here.
    if (m_board) m_board->UnRegNotifyMessage(this);
    // Views first: they refer to the document's pages.
    m_curView = nullptr;
    m_views.clear();
    m_deletedViews.clear();
    m_doc.reset();
    m_replacedDocs.clear();
}

void CKVAbsContainerView::ForEachPenTarget(const std::function<void(korvani::IPenProperty&)>& f) {
    if (m_doc) f(*m_doc);
}

void CKVAbsContainerView::Initialized(korvani::IWhiteBoard* board, void*, int, int) {
    m_board = board;
    if (m_board) m_board->RegNotifyMessage(this);
}

void CKVAbsContainerView::SetZoom(int zoom) {
    m_zoom = zoom;
}
int CKVAbsContainerView::GetZoom() {
    return m_zoom;
}

void CKVAbsContainerView::SetBackgroundColor(korvani::Color_t color) {
    m_backgroundColor = color;
}

void CKVAbsContainerView::SetDoc(korvani::IDoc* doc) {
    // Giving the current document again must stop here: it would otherwise land in m_replacedDocs
    // and in m_doc, and be deleted twice.
    if (doc == m_doc.get()) return;
    if (m_doc) m_replacedDocs.push_back(std::move(m_doc));
    m_doc.reset(doc);
}
korvani::IDoc* CKVAbsContainerView::GetDoc() {
    return m_doc.get();
}

void CKVAbsContainerView::SetAccessMode(korvani::WBAccessMode mode) {
    m_accessMode = mode;
    if (m_doc) m_doc->SetAccessMode(mode);
}

void CKVAbsContainerView::SetDrawTool(int toolId) {
    if (m_doc) m_doc->SetDrawTool(toolId);
}

void CKVAbsContainerView::AddView(korvani::IView* view) {
    if (view) m_views.emplace_back(view);
}

void CKVAbsContainerView::InValidate() {
    if (m_curView) m_curView->InValidate();
}

void CKVAbsContainerView::SetCurView(int index) {
    if (index < 0 || size_t(index) >= m_views.size()) return;
    m_curView = m_views[size_t(index)].get();
}
korvani::IView* CKVAbsContainerView::GetCurView() {
    return m_curView;
}

void CKVAbsContainerView::DelView(int index) {
    if (index < 0 || size_t(index) >= m_views.size()) return;
    auto it = m_views.begin() + index;
    // Kept, as every deleted item is, but without its image: a board document loaded anew
    // replaces all its views, and their images would add up.
    if (auto* view = dynamic_cast<CKVAbsView*>(it->get())) view->ReleaseImage();
    // m_curView is left as it is: if it points to this view it stays valid, because the view lives
    // on here. Views behind it move down by one index.
    m_deletedViews.push_back(std::move(*it));
    m_views.erase(it);
}

int CKVAbsContainerView::GetViewsCount() {
    return int(m_views.size());
}

bool CKVAbsContainerView::OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) {
    if (!m_doc || type != korvani::WBNotifyDragStep || m_doc->GetWBId() != wbId) return false;
    const int h = ClampedScroll(GetHorizontalValue(), p1, GetHorizontalMaxValue());
    const int v = ClampedScroll(GetVerticalValue(), p2, GetVerticalMaxValue());
    SetHorizontalValue(h);
    SetVerticalValue(v);
    return false;
}

korvani::IView* CKVAbsContainerView::AddNewPageView(korvani::IView* view, int w, int h) {
    // The board comes first, since SetWidthHeight makes the image through it; the page is set
    // before the size, so that it learns the view size too.
    view->Initialized(m_board);
    if (m_doc) {
        korvani::IPage* page = m_doc->CreatePage(w, h);
        page->Initialized(m_board);
        view->SetPage(page);
    }
    view->SetWidthHeight(w, h);
    AddView(view);
    SetCurView(GetViewsCount() - 1);
    return view;
}

void CKVAbsContainerView::DetachBoard() {
    m_board = nullptr;
    for (auto& view : m_views) view->Initialized(nullptr);
    for (auto& view : m_deletedViews) view->Initialized(nullptr);
    if (!m_doc) return;
    // CKVDoc only stores this pointer and does not pass it on, so the loop below clears each page
    // itself.
    m_doc->Initialized(nullptr);
    for (int i = 0; i < m_doc->GetPageCount(); ++i) {
        korvani::IPage* page = m_doc->GetPage(i);
        page->Initialized(nullptr);
        // The current tool takes the page's board again, now none.
        page->SetDrawTool(page->GetCurDrawTool());
    }
}
