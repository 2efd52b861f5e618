// The Qt surface of video views: a child widget of the given QWidget that fills it and paints
// the last picture as a QImage (ARGB32 holds blue, green, red, alpha in memory on
// little-endian). Pictures reach it through the main-thread hand-off of platform::mainThreadPost().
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
