/*
 * Lets an outline stand in for a dragged window by adding up mouse differences. A derived class
 * calls pressStep first, since it sets the geometry and last_ that moveStep and releaseStep count
 * from.
 */
#include "uikit/DragBoxWidget.h"

#include <QPainter>

#include "platform/qt/WindowFlags.h"

namespace kvuicommon {

DragBoxWidget::DragBoxWidget(QWidget* parent, int penWidth) : QWidget(parent), penWidth_(penWidth) {
    setWindowFlags(platform::windowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint));
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void DragBoxWidget::pressStep(const QRect& target, const QPoint& globalPos) {
    setGeometry(target);
    last_ = globalPos;
}

void DragBoxWidget::moveStep(const QPoint& globalPos) {
    show();
    move(pos() + (globalPos - last_));
    last_ = globalPos;
}

void DragBoxWidget::releaseStep(const QPoint& globalPos) {
    // The position is read before the box is hidden; with the box at (100, 50) and a last
    // difference of (3, 0) the signal carries (103, 50).
    emit moveEndSend(pos() + (globalPos - last_));
    hide();
}

void DragBoxWidget::paintEvent(QPaintEvent*) {
    paintOutline(this, colour_, penWidth_);
}

void DragBoxWidget::paintOutline(QWidget* widget, const QColor& colour, int penWidth) {
    QPainter painter(widget);
    painter.setPen(QPen(colour, penWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, widget->width() - 1, widget->height() - 1);
}

}  // namespace kvuicommon
