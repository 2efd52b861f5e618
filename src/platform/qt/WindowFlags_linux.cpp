/*
 * Clears one hint bit and leaves the other flags unchanged.
 */
#include "platform/qt/WindowFlags.h"

namespace platform {

Qt::WindowFlags windowFlags(Qt::WindowFlags requested) {
    return requested & ~Qt::WindowFlags(Qt::X11BypassWindowManagerHint);
}

}  // namespace platform
