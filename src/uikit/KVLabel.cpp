/*
 * Keeps a label's state number and a pressed flag; the flag links a left press to the release that
 * emits clicked().
 */
#include "uikit/KVLabel.h"

#include <QMouseEvent>
#include <QStyle>

class KVLabelPrivate {
public:
    explicit KVLabelPrivate(KVLabel* q) : q(q) {}
    KVLabel* q;
    int state = -1;
    bool pressed = false;
};

KVLabel::KVLabel(QWidget* parent) : QLabel(parent), d(std::make_shared<KVLabelPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAlignment(Qt::AlignCenter);
}

KVLabel::~KVLabel() = default;

int KVLabel::getState() const {
    return d->state;
}

void KVLabel::setState(int state) {
    d->state = state;
    // Style sheet rules that select on a property are not matched again when it changes, so
    // without this pair the label would keep its old look.
    style()->unpolish(this);
    style()->polish(this);
    update();
    emit stateChanged(state);
}

void KVLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) d->pressed = true;
    QLabel::mousePressEvent(event);
}

void KVLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = d->pressed;
    d->pressed = false;
    if (wasPressed) emit clicked();
    QLabel::mouseReleaseEvent(event);
}
