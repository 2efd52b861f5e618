// Where the desktop's wallpaper picture lives, when the desktop says so.
#pragma once

#include <QString>

namespace platform {

// The wallpaper's file path; empty when the desktop names none (then a built-in picture is
// used). The desktops of this platform keep no such value in a place the program reads.
QString desktopWallpaperPath();

}  // namespace platform
