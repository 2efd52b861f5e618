// The Qt form of the screen-sharing viewer's drawing view: a child widget that fills the given
// QWidget, paints black and the last frame scaled into the drawing rectangle, and lets every
// mouse event and the focus pass by. Frames and rectangles reach it through
// platform::mainThreadPost(); while one hand-off is queued, newer frames replace the one it
// will show.
#pragma once

#include <memory>

#include "platform/qt/ScreenViewSurface.h"

class QWidget;

namespace platform {

// A surface in `parentView` (a QWidget*); null for none. Install with
// setScreenViewSurfaceFactory.
std::unique_ptr<ScreenViewSurface> createQtScreenViewSurface(void* parentView);

// The widget a Qt surface paints into, on the main thread once its creation ran there; null
// for another kind of surface or before.
QWidget* qtScreenViewWidget(ScreenViewSurface* surface);

}  // namespace platform
