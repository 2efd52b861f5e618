/*
 * Turns mouse presses into a signal and hover changes into repaints, without passing these events
 * on to QLabel.
 */
#include "uikit/CClickLabel.h"

#include <QMouseEvent>

CClickLabel::CClickLabel(QWidget* parent) : QLabel(parent) {
    // Tool tips then appear even while the window is inactive.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    QLabel::setAlignment(Qt::AlignCenter);
}

void CClickLabel::setAlignment(Qt::Alignment alignment) {
    QLabel::setAlignment(alignment);
}

void CClickLabel::mousePressEvent(QMouseEvent* event) {
    // Other buttons emit nothing, yet their press stays accepted and doesn't reach the parent.
    if (event->button() == Qt::LeftButton) emit clicked();
}

void CClickLabel::mouseReleaseEvent(QMouseEvent*) {
    update();
}

void CClickLabel::enterEvent(QEvent*) {
    update();
}

void CClickLabel::leaveEvent(QEvent*) {
    update();
}
