/*
 * Shows one whiteboard page in a widget and passes mouse input on to the engine. A repaint goes
 * from InValidate through Qt's event loop to paintEvent, where OnDraw fills the off-screen pixmap,
 * lets the page draw into it and copies the result to the widget. Hiding gives the image up, so
 * OnDraw asks for it anew at each paint.
 */
#include "whiteboard/qt/QtWBView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/qt/WBQtDebug.h"

CQtWBView::CQtWBView(QWidget* parent) : QWidget(parent) {
    wbqt::Debug() << "CQtWBView::CQtWBView";
}

CQtWBView::~CQtWBView() {
    wbqt::Debug() << "CQtWBView::~CQtWBView";
}

void CQtWBView::SetWidthHeight(int w, int h) {
    CKVAbsView::SetWidthHeight(w, h);
    // When this changes the size, Qt reports it through resizeEvent, which passes it on to
    // OnResize.
    setGeometry(0, 0, w, h);
}

int CQtWBView::GetViewHeight() {
    return height();
}
int CQtWBView::GetViewWidth() {
    return width();
}
int CQtWBView::GetViewX() {
    return x();
}
int CQtWBView::GetViewY() {
    return y();
}

void CQtWBView::InValidate() {
    // Qt merges several pending updates into one paintEvent, so a burst of changes costs one
    // drawing.
    update();
}

void CQtWBView::OnDraw() {
    korvani::IPage* page = GetPage();
    korvani::IImage* image = EnsureImage();
    auto* pixmap = image ? static_cast<QPixmap*>(image->GetImageObj()) : nullptr;
    if (page && image) {
        if (korvani::IDrawDriver* driver = Driver()) {
            // Set at each paint and before Draw: after a hide the image may be a new one, and the
            // driver must not keep the old.
            driver->SetContext(this, image);
            page->SetDrawDriver(driver);
        }
        if (pixmap && !pixmap->isNull()) {
            QPainter painter(pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.fillRect(0, 0, width(), height(), QColor(255, 255, 255, 255));
        }
        // The fill's painter is closed: every object opens its own on the same pixmap.
        page->Draw();
    }
    // With an image but no page, the pixmap is copied as it stands.
    if (pixmap) {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawPixmap(0, 0, *pixmap);
    }
}

void CQtWBView::paintEvent(QPaintEvent*) {
    OnDraw();
}

void CQtWBView::resizeEvent(QResizeEvent* event) {
    OnResize(event->size().width(), event->size().height());
}

void CQtWBView::showEvent(QShowEvent*) {
    activateWindow();
}

void CQtWBView::hideEvent(QHideEvent*) {
    // Only the pages shown hold pixels; the next paint makes the image again.
    ReleaseImage();
}

void CQtWBView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    OnMouseDown(qRound(event->localPos().x()), qRound(event->localPos().y()));
    m_buttonPressed = true;
}

void CQtWBView::mouseMoveEvent(QMouseEvent* event) {
    // Qt also reports moves made with another button held; the flag lets through those that follow
    // a left press.
    if (!m_buttonPressed) return;
    OnMouseMove(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void CQtWBView::mouseReleaseEvent(QMouseEvent* event) {
    m_buttonPressed = false;
    if (event->button() != Qt::LeftButton) return;
    OnMouseUp(qRound(event->localPos().x()), qRound(event->localPos().y()));
}
