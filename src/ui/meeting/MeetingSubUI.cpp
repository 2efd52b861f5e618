/*
 * Keeps a panel's first-show flag and emits the signals by which buttons follow panels and
 * pop-ups.
 */
#include "ui/meeting/MeetingSubUI.h"

#include <QCloseEvent>

class MeetingSubUIPrivate {
public:
    bool firstShow = true;
};

MeetingSubUI::MeetingSubUI(QWidget* parent) : kvWidget(parent), d(new MeetingSubUIPrivate) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

// QWidget::show is not virtual: showing through setHidden or a QWidget pointer skips this and
// leaves the flag set.
void MeetingSubUI::show() {
    d->firstShow = false;
    QWidget::show();
}

void MeetingSubUI::firstShowed() {
    d->firstShow = false;
}

bool MeetingSubUI::isFirstShow() const {
    return d->firstShow;
}

// closed goes out before the base handles the event; the final accept overrides an ignore set
// there.
void MeetingSubUI::closeEvent(QCloseEvent* event) {
    emit closed();
    kvWidget::closeEvent(event);
    event->accept();
}

FloatChildUi::FloatChildUi(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void FloatChildUi::showWidget() {
    emit signalShow();
    QWidget::show();
    setFocus(Qt::OtherFocusReason);
}

void FloatChildUi::hide() {
    emit signalHide();
    QWidget::hide();
}
