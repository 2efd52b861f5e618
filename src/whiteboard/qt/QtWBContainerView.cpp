#include "whiteboard/qt/QtWBContainerView.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/WBImageBudget.h"
#include "whiteboard/qt/QtWBView.h"
#include "whiteboard/qt/WBQtDebug.h"

namespace {

// Scroll positions cross the network in ten-thousandths of the range.
constexpr int kScrollUnits = 10000;
// Below this access mode the local user's scrolling is not sent.
constexpr int kScrollSendAccess = 2;

Qt::CursorShape CursorForTool(int toolId) {
    switch (toolId) {
        case KVToolPen:
        case KVToolMarker:
            return Qt::CrossCursor;
        case KVToolDrag:
            return Qt::ClosedHandCursor;
        default:
            return Qt::ArrowCursor;
    }
}

int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A page view of w x h pixels scaled down, in proportion, until its image fits in `budget`
// bytes; no side beyond what a widget may have.
QSize WithinImageBudget(int64_t w, int64_t h, uint64_t budget) {
    const int64_t pixels = int64_t(budget / korvani::kImageBytesPerPixel);
    auto widgetSide = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, QWIDGETSIZE_MAX)); };
    if (double(w) * double(h) <= double(pixels)) return QSize(widgetSide(w), widgetSide(h));
    const double s = std::sqrt(double(pixels) / (double(w) * double(h)));
    int64_t bw = std::max<int64_t>(1, int64_t(double(w) * s));
    int64_t bh = std::max<int64_t>(1, int64_t(double(h) * s));
    // Rounding, or a side held at one pixel, may leave it above: the longer side gives way.
    if (double(bw) * double(bh) > double(pixels)) {
        if (bw >= bh) {
            bw = std::max<int64_t>(1, pixels / bh);
        } else {
            bh = std::max<int64_t>(1, pixels / bw);
        }
    }
    return QSize(widgetSide(bw), widgetSide(bh));
}

// Position in ten-thousandths to pixels of a scroll bar, within its range: the smallest
// position that the sender's rule (ScrollUnits) turns into these units again, so that a view
// with the sender's range lands on the sender's pixel instead of one below it.
void ScrollTo(QScrollBar* bar, int units) {
    const int maximum = bar->maximum();
    if (maximum < 1 || units <= 0) {
        bar->setValue(0);
        return;
    }
    if (units >= kScrollUnits) {
        bar->setValue(maximum);
        return;
    }
    bar->setValue(int((int64_t(units) * maximum + kScrollUnits - 1) / kScrollUnits));
}

// Pixels of a scroll bar to ten-thousandths of its range.
int64_t ScrollUnits(const QScrollBar* bar) {
    const int maximum = bar->maximum();
    return maximum < 1 ? 0 : int64_t(bar->value()) * kScrollUnits / maximum;
}

}  // namespace

CQtWBContainerView::CQtWBContainerView(int scrollPostDelayMs, uint64_t maxPageImageBytes)
    : m_scrollPostDelayMs(scrollPostDelayMs), m_maxPageImageBytes(maxPageImageBytes) {
    wbqt::Debug() << "CQtWBContainerView::CQtWBContainerView()";
    setObjectName(QStringLiteral("WBContainerView"));
}

CQtWBContainerView::~CQtWBContainerView() {
    wbqt::Debug() << "CQtWBContainerView::~CQtWBContainerView()";
}

void CQtWBContainerView::Initialized(korvani::IWhiteBoard* board, void* parent, int width, int height) {
    CKVAbsContainerView::Initialized(board, parent, width, height);
    auto* parentWidget = static_cast<QWidget*>(parent);
    const QRect area = parentWidget ? QRect(0, 0, parentWidget->width(), parentWidget->height()) : geometry();
    setGeometry(area);
    if (!m_scrollArea) {
        m_scrollArea = new QScrollArea(this);
        const korvani::Color_t bg = BackgroundColor();
        m_scrollArea->setStyleSheet(
            QStringLiteral("background-color:rgb(%1,%2,%3)").arg(bg.r).arg(bg.g).arg(bg.b));
        m_scrollArea->setGeometry(area);
        m_scrollArea->setAlignment(Qt::AlignCenter);
        connect(m_scrollArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &CQtWBContainerView::slot_OnScrollValueChanged);
        connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &CQtWBContainerView::slot_OnScrollValueChanged);
    }
    setParent(parentWidget);
}

korvani::IView* CQtWBContainerView::CreateView(int w, int h) {
    auto* view = new CQtWBView();
    view->setStyleSheet(QStringLiteral("background-color:rgb(255,255,255)"));
    return AddNewPageView(view, w, h);
}

void CQtWBContainerView::ShowCurView() {
    auto* view = dynamic_cast<QWidget*>(GetCurView());
    if (!m_scrollArea || !view || m_scrollArea->widget() == view) return;
    // The scroll area would destroy the view it shows; the container keeps it, hidden.
    if (QWidget* shown = m_scrollArea->takeWidget()) {
        shown->hide();
        shown->setParent(this);
    }
    m_scrollArea->setWidget(view);
    view->show();
}

void CQtWBContainerView::SetCurView(int index) {
    CKVAbsContainerView::SetCurView(index);
    ShowCurView();
    UpdateCursorForCurPage();
}

void CQtWBContainerView::OnNetScroll(int horizontal, int vertical) {
    if (!m_scrollArea) return;
    // A position from the network is the sender's: sent on, it would come back to the sender
    // and bounce between the participants.
    m_applyingNetScroll = true;
    ScrollTo(m_scrollArea->horizontalScrollBar(), horizontal);
    ScrollTo(m_scrollArea->verticalScrollBar(), vertical);
    m_applyingNetScroll = false;
}

void CQtWBContainerView::OnResize(int w, int h) {
    if (m_scrollArea) m_scrollArea->setGeometry(0, 0, w, h);
    // The fit modes follow the container's size.
    SetZoom(GetZoom());
}

void CQtWBContainerView::SetHorizontalValue(int value) {
    if (m_scrollArea) m_scrollArea->horizontalScrollBar()->setValue(value);
}
void CQtWBContainerView::SetVerticalValue(int value) {
    if (m_scrollArea) m_scrollArea->verticalScrollBar()->setValue(value);
}
int CQtWBContainerView::GetHorizontalValue() {
    return m_scrollArea ? m_scrollArea->horizontalScrollBar()->value() : 0;
}
int CQtWBContainerView::GetVerticalValue() {
    return m_scrollArea ? m_scrollArea->verticalScrollBar()->value() : 0;
}
int CQtWBContainerView::GetHorizontalMaxValue() {
    return m_scrollArea ? m_scrollArea->horizontalScrollBar()->maximum() : 0;
}
int CQtWBContainerView::GetVerticalMaxValue() {
    return m_scrollArea ? m_scrollArea->verticalScrollBar()->maximum() : 0;
}

void CQtWBContainerView::Active(bool on) {
    setVisible(on);
}

void CQtWBContainerView::SetZoom(int zoom) {
    CKVAbsContainerView::SetZoom(zoom);
    korvani::IDoc* doc = GetDoc();
    if (!doc || !m_scrollArea || !m_scrollArea->widget()) return;
    const int w = doc->GetPageWidth(0);
    const int h = doc->GetPageHeight(0);
    if (w <= 0 || h <= 0) return;
    const int areaW = m_scrollArea->width();
    const int areaH = m_scrollArea->height();
    // In 64 bits: a local zoom has no upper limit, and w x zoom may pass the int range.
    int64_t width = 0, height = 0;
    if (zoom == -2) {
        const float s = std::min(float(areaH) / float(h), float(areaW) / float(w));
        width = int64_t(float(w) * s);
        height = int64_t(float(h) * s);
    } else if (zoom == -1) {
        width = areaW;
        height = int64_t(float(areaW) / (float(w) / float(h)));
    } else if (zoom >= 1) {
        width = int64_t(w) * zoom / 100;
        height = int64_t(h) * zoom / 100;
    } else {
        return;
    }
    const QSize size = WithinImageBudget(width, height, m_maxPageImageBytes);
    if (size.width() != width || size.height() != height)
        wbqt::Debug() << "zoom" << zoom << "of board" << doc->GetWBId() << "sizes the page view" << size
                      << "instead of" << width << "x" << height << "within the page image budget";
    m_scrollArea->widget()->setFixedSize(size);
}

void CQtWBContainerView::SetAccessMode(korvani::WBAccessMode mode) {
    CKVAbsContainerView::SetAccessMode(mode);
    UpdateCursorForCurPage();
}

void CQtWBContainerView::SetDrawTool(int toolId) {
    CKVAbsContainerView::SetDrawTool(toolId);
    UpdateCurViewCursor(toolId);
}

void CQtWBContainerView::UpdateCursorForCurPage() {
    korvani::IView* view = GetCurView();
    if (view && view->GetPage()) UpdateCurViewCursor(view->GetPage()->GetCurDrawTool());
}

void CQtWBContainerView::UpdateCurViewCursor(int toolId) {
    if (!m_scrollArea) return;
    if (QWidget* shown = m_scrollArea->widget()) {
        shown->unsetCursor();
        shown->setCursor(Qt::ArrowCursor);
        if (AccessMode() > 0) {
            wbqt::Debug() << "CQtWBContainerView::UpdateCurViewCursor(nTool" << toolId << ")";
            shown->setCursor(CursorForTool(toolId));
        }
        shown->activateWindow();
    }
    m_scrollArea->activateWindow();
}

void CQtWBContainerView::slot_OnScrollValueChanged(int) {
    if (m_applyingNetScroll || AccessMode() < kScrollSendAccess) return;
    const int64_t now = MonotonicMs();
    if (m_scrollAccepted && now - m_lastScrollMs < m_scrollPostDelayMs) return;
    m_scrollAccepted = true;
    m_lastScrollMs = now;
    QTimer::singleShot(m_scrollPostDelayMs, this, &CQtWBContainerView::slot_PostScrollEvent);
}

void CQtWBContainerView::slot_PostScrollEvent() {
    korvani::IDoc* doc = GetDoc();
    if (!Board() || !m_scrollArea || !doc) return;
    const int64_t h = ScrollUnits(m_scrollArea->horizontalScrollBar());
    const int64_t v = ScrollUnits(m_scrollArea->verticalScrollBar());
    Board()->PostNotifyMessage(doc->GetWBId(), korvani::WBNotifyScroll, h, v);
}

void CQtWBContainerView::resizeEvent(QResizeEvent* event) {
    OnResize(event->size().width(), event->size().height());
}
