/*
 * Passes a window to the installed activation form, or without one asks for focus and raises it.
 */
#include "platform/qt/AppActivation.h"

#include <QWindow>

namespace platform {

namespace {

AppActivation* g_activation = nullptr;

void activateOnLinux(QWindow* window) {
    window->requestActivate();
    window->raise();
}

}  // namespace

void activateApplication(QWindow* window) {
    if (!window) return;
    if (g_activation) {
        g_activation->activateApplication(window);
        return;
    }
    activateOnLinux(window);
}

// Only the pointer is kept: reset it before the object is destroyed.
void setAppActivation(AppActivation* activation) {
    g_activation = activation;
}

}  // namespace platform
