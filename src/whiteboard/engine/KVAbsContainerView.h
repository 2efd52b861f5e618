// The platform-independent part of a board's container view: it owns the document and the
// page views (shown and deleted), keeps the pen, zoom, access mode and background colour,
// passes pen (line width 10, transparent black), tool and access mode to the document, and scrolls by the
// drag tool's steps. Scroll bars, widgets and page-view creation belong to the front end. GUI thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/INotifyMessageListener.h"
#include "whiteboard/engine/KVPenRelay.h"

class CKVAbsContainerView : public CKVPenRelay<korvani::IContainerView>,
                            public korvani::INotifyMessageListener {
public:
    CKVAbsContainerView();
    CKVAbsContainerView(const CKVAbsContainerView&) = delete;
    CKVAbsContainerView& operator=(const CKVAbsContainerView&) = delete;
    // Unregisters from the board, when there still is one; destroys the views and the document.
    ~CKVAbsContainerView() override;

    void Initialized(korvani::IWhiteBoard* board, void* parent, int width, int height) override;
    void SetZoom(int zoom) override;
    int GetZoom() override;
    void SetBackgroundColor(korvani::Color_t color) override;
    // A document given earlier is kept until the container goes, since its pages may still
    // be shown.
    void SetDoc(korvani::IDoc* doc) override;
    korvani::IDoc* GetDoc() override;
    void SetAccessMode(korvani::WBAccessMode mode) override;
    void SetDrawTool(int toolId) override;
    void AddView(korvani::IView* view) override;
    void InValidate() override;
    void SetCurView(int index) override;
    korvani::IView* GetCurView() override;
    void DelView(int index) override;
    int GetViewsCount() override;

    // A drag step (type 1) of this board's id scrolls by (p1, p2) pixels, clamped to the
    // scroll ranges. Never consumes a message.
    bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) override;

    // Forgets the board everywhere below the container (views, document, pages), without
    // unregistering: called by a board that is being destroyed while the container lives on.
    void DetachBoard();

protected:
    korvani::IWhiteBoard* Board() const { return m_board; }
    korvani::Color_t BackgroundColor() const { return m_backgroundColor; }
    korvani::WBAccessMode AccessMode() const { return m_accessMode; }
    // Completes a new page view made by the front end: the board, a page of w x h in the
    // document, the view's size; then appends it and makes it current. Takes the view.
    korvani::IView* AddNewPageView(korvani::IView* view, int w, int h);
    // The pen goes on to the document, when there is one.
    void ForEachPenTarget(const std::function<void(korvani::IPenProperty&)>& f) override;

private:
    int m_zoom = 100;
    std::unique_ptr<korvani::IDoc> m_doc;
    std::vector<std::unique_ptr<korvani::IDoc>> m_replacedDocs;
    std::deque<std::unique_ptr<korvani::IView>> m_views;
    std::deque<std::unique_ptr<korvani::IView>> m_deletedViews;
    korvani::Color_t m_backgroundColor{230, 230, 230, 255};
    korvani::IWhiteBoard* m_board = nullptr;
    korvani::IView* m_curView = nullptr;
    korvani::WBAccessMode m_accessMode = korvani::WBAccessView;
};
