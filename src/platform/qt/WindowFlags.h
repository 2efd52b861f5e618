// Window flags as this platform can honour them. On Linux a window that bypasses the window
// manager never gets the keyboard focus under X11, so that hint is dropped here, in one place.
#pragma once

#include <QtCore/qnamespace.h>

namespace platform {

// The flags a window should be given when its code asks for `requested`.
Qt::WindowFlags windowFlags(Qt::WindowFlags requested);

}  // namespace platform
