/*
 * Draws the dialog's frame as four lines one pixel inside its width and height, recomputed from
 * the current size at each paint.
 */
#include "uikit/kvWidget.h"

#include <QPainter>

kvWidget::kvWidget(QWidget* parent) : QDialog(parent) {}

void kvWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black));
    const int w = width();
    const int h = height();
    painter.drawLine(0, 0, 0, h - 1);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
}
