/*
 * Shows a frozen picture of the screen and lets the page draw its strokes over it. Show takes the
 * picture, and OnDraw composes background and strokes in an off-screen pixmap before copying that
 * to the widget. The picture stays the same between two calls of Show, however often the view
 * repaints.
 */
#include "whiteboard/annotation/ScreenshotView.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include "platform/screen/ScreenSource.h"
#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/qt/WBQtDebug.h"

namespace {

// The whole primary screen, or a null picture when it cannot be read.
QPixmap GrabPrimaryScreen() {
    platform::ScreenSource* source = platform::screenSource();
    platform::ScreenImage shot;
    if (!source || !source->grab(0, platform::ScreenRect{0, 0, -1, -1}, shot)) {
        wbqt::Debug() << "ScreenshotView: the screen could not be read";
        return QPixmap();
    }
    // Rows are taken as packed, four bytes per pixel: a width of 1920 means 7680 bytes from one
    // row to the next.
    const QImage image(reinterpret_cast<const uchar*>(shot.pixels.data()), shot.width, shot.height,
                       shot.width * 4, QImage::Format_RGB32);
    // The image only borrows the grab's pixels, and a pixmap made from it may keep sharing
    // them: the copy is what outlives this call.
    return QPixmap::fromImage(image.copy());
}

}  // namespace

ScreenshotView::ScreenshotView(QWidget* parent) : CQtWBView(parent) {
    setWindowState(Qt::WindowFullScreen);
    setWindowFlags(Qt::WindowFlags(kWindowFlags));
}

ScreenshotView::~ScreenshotView() = default;

void ScreenshotView::Show(int8_t show) {
    m_shown = show != 0;
    if (m_shown) {
        // The grab comes before the window opens; taken afterwards, it would picture this window
        // instead of the screen beneath. If it fails, the view still opens, on white.
        m_background = GrabPrimaryScreen();
        showFullScreen();
        update();
    } else {
        setWindowState(Qt::WindowNoState);
        hide();
    }
}

void ScreenshotView::setDrawTool(int engineTool) {
    switch (engineTool) {
        case KVToolPen:
        case KVToolMarker:
            setCursor(Qt::CrossCursor);
            break;
        case KVToolDrag:
            setCursor(Qt::ClosedHandCursor);
            break;
        default:
            setCursor(Qt::ArrowCursor);
            break;
    }
    // Key presses go to the active window, so choosing a tool also brings Escape back to this
    // view.
    activateWindow();
}

void ScreenshotView::SetNotify(const WBASE_NOTIFY& notify) {
    m_notify = notify;
}

void ScreenshotView::OnDraw() {
    korvani::IPage* page = GetPage();
    korvani::IImage* image = EnsureImage();
    auto* pixmap = image ? static_cast<QPixmap*>(image->GetImageObj()) : nullptr;
    if (page && pixmap && !pixmap->isNull()) {
        if (korvani::IDrawDriver* driver = Driver()) {
            // The driver must have its target image before page->Draw, since the objects draw
            // through it.
            driver->SetContext(this, image);
            page->SetDrawDriver(driver);
        }
        {
            // The inner block ends this painter before the page draws: Qt allows only one active
            // painter on a pixmap.
            QPainter painter(pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The fill wipes the strokes of the previous pass, and it is what remains visible when
            // m_background is null.
            painter.fillRect(pixmap->rect(), Qt::white);
            painter.drawPixmap(0, 0, m_background);
        }
        // Every object opens its own painter on the same pixmap.
        page->Draw();
    }
    // Tested apart from the page, so without one the pixmap is still copied to the widget as it
    // stands.
    if (pixmap && !pixmap->isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(0, 0, *pixmap);
    }
}

void ScreenshotView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return;
    // The view does not close itself on Escape; it only tells the target, which has to call for
    // the hiding. A record with another mode or a zero target leaves the key without effect.
    if (m_notify.mode == WBASELIB::kNotifyFunction && m_notify.target != 0)
        WBASELIB::DeliverNotify(m_notify, kEscapeKey, 0);
}
