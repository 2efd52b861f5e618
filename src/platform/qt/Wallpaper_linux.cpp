/*
 * Returns an empty path on every call, without asking the desktop.
 */
#include "platform/qt/Wallpaper.h"

namespace platform {

QString desktopWallpaperPath() {
    return QString();
}

}  // namespace platform
