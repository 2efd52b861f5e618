/*
 * Moves a box by mouse differences and works out where the dragged window should land. press() has
 * to come first, since it sets last_, the reference point that move() advances and endPoint() only
 * reads.
 */
#include "ui/common/DragBox.h"

#include <QPainter>
#include <QWidget>

namespace kvuicommon {

void DragBox::press(QWidget* box, const QRect& target, const QPoint& globalPos) {
    box->setGeometry(target);
    last_ = globalPos;
}

void DragBox::move(QWidget* box, const QPoint& globalPos) {
    box->show();
    // With last_ at (100, 100) and the mouse at (110, 95), the box shifts by (10, -5).
    box->move(box->pos() + (globalPos - last_));
    last_ = globalPos;
}

QPoint DragBox::endPoint(const QWidget* box, const QPoint& globalPos) const {
    return box->pos() + (globalPos - last_);
}

void DragBox::paintOutline(QWidget* widget, const QColor& colour, int penWidth) {
    QPainter painter(widget);
    painter.setPen(QPen(colour, penWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, widget->width() - 1, widget->height() - 1);
}

}  // namespace kvuicommon
