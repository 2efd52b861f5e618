// The Qt widget of one board: it fills the parent widget and shows the current page view in
// a scroll area, sizes it by the zoom, sets the cursor of the current tool, and sends the
// local user's scroll position to the other participants at most once per window (800 ms by
// default, WBQtTimings):
// the first change of a burst starts a single-shot timer, which reads the position when it
// fires. A position received from the network is applied and not sent again. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>

#include "whiteboard/engine/KVAbsContainerView.h"
#include "whiteboard/engine/WBImageBudget.h"
#include "whiteboard/qt/QtWBTimings.h"

class QScrollArea;

class CQtWBContainerView : public QWidget, public CKVAbsContainerView {
    Q_OBJECT

public:
    // `scrollPostDelayMs`: the window in which scroll changes make one message, and the delay
    // of that message after the first change. `maxPageImageBytes`: no zoom makes the shown
    // page view larger than an image of this many bytes.
    explicit CQtWBContainerView(int scrollPostDelayMs = WBQtTimings::kScrollPostDelayMs,
                                uint64_t maxPageImageBytes = korvani::kDefaultPageImageBudgetBytes);
    ~CQtWBContainerView() override;

    // Registers with the board, takes the parent's size, creates the scroll area once and
    // becomes a child of `parent` (a QWidget*); width and height are not used.
    void Initialized(korvani::IWhiteBoard* board, void* parent, int width, int height) override;
    korvani::IView* CreateView(int w, int h) override;
    // Also shows the current view in the scroll area; the others stay alive, hidden.
    void SetCurView(int index) override;
    // Applies a position in ten-thousandths of the ranges; it is not sent back.
    void OnNetScroll(int horizontal, int vertical) override;
    void OnResize(int w, int h) override;
    void SetHorizontalValue(int value) override;
    void SetVerticalValue(int value) override;
    int GetHorizontalValue() override;
    int GetVerticalValue() override;
    int GetHorizontalMaxValue() override;
    int GetVerticalMaxValue() override;
    void Active(bool on) override;
    // Gives the shown page view its size: -2 fits the page, -1 fits the width, a percentage
    // scales page 0; other values are only stored. A size beyond the image budget is scaled
    // down to it, in proportion.
    void SetZoom(int zoom) override;
    void SetAccessMode(korvani::WBAccessMode mode) override;
    void SetDrawTool(int toolId) override;

public slots:
    void slot_OnScrollValueChanged(int value);
    void slot_PostScrollEvent();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowCurView();
    void UpdateCurViewCursor(int toolId);
    void UpdateCursorForCurPage();

    QScrollArea* m_scrollArea = nullptr;  // a Qt child of the container
    int m_scrollPostDelayMs;
    uint64_t m_maxPageImageBytes;
    // Monotonic milliseconds of the last accepted scroll change; none before the first.
    int64_t m_lastScrollMs = 0;
    bool m_scrollAccepted = false;
    // Set while a position from the network is applied: those changes are not sent.
    bool m_applyingNetScroll = false;
};
