// The Qt surface of video views: a child widget of the given QWidget that fills it and paints
// the last picture as a QImage (RGB32 holds blue, green, red and an opaque alpha in memory on
// little-endian). Pictures are converted straight into the surface's images and reach the
// widget through the main-thread hand-off of platform::mainThreadPost(), at most one queued.
#pragma once

#include <memory>

#include "platform/videoview/VideoSurface.h"

class QWidget;

namespace platform {

// A surface in `view` (a QWidget*, or null for none); install with setVideoSurfaceFactory.
std::unique_ptr<VideoSurface> createQtVideoSurface(void* view);

// The widget a Qt surface paints into (null for another kind of surface or without a parent).
QWidget* qtVideoSurfaceWidget(VideoSurface* surface);

}  // namespace platform
