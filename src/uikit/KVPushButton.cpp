/*
 * Keeps a button's state number, -1 until one is set, and renews the button's style when the
 * number changes.
 */
#include "uikit/KVPushButton.h"

#include <QStyle>

class KVPushButtonPrivate {
public:
    explicit KVPushButtonPrivate(KVPushButton* q) : q(q) {}
    KVPushButton* q;
    int state = -1;
};

KVPushButton::KVPushButton(QWidget* parent)
    : QPushButton(parent), d(std::make_shared<KVPushButtonPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

KVPushButton::KVPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), d(std::make_shared<KVPushButtonPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

KVPushButton::~KVPushButton() = default;

int KVPushButton::getState() const {
    return d->state;
}

void KVPushButton::setState(int state) {
    if (state == d->state) return;
    d->state = state;
    // A changed property does not make Qt match the style sheet's selectors again; polishing anew
    // does.
    style()->unpolish(this);
    style()->polish(this);
    update();
}
