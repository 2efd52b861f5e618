/*
 * Shows, activates and raises a widget's window, activating the application first; with a null
 * widget both methods do nothing.
 */
#include "app/shell/Focuser.h"

#include <QWidget>
#include <QWindow>

#include "platform/qt/AppActivation.h"

void Focuser::show() {
    if (!widget_) return;
    widget_->show();
    focus();
}

void Focuser::focus() {
    if (!widget_) return;
    QWidget* window = widget_->window();
    platform::activateApplication(window->windowHandle());
    widget_->activateWindow();
    widget_->raise();
}
