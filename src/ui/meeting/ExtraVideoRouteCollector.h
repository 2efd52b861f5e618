// Gathers the routes the media receive threads read (ExtraVideoRoutes) from the extra-screen
// video windows; apart from the routes so that the list does not depend on the video area.
#pragma once

#include <QVector>

#include "ui/meeting/ExtraVideoRoutes.h"

class CMultiVideoUI;

// Main thread: the routes of every remote tile with a renderer in `areas`.
ExtraVideoRoutes::List collectExtraVideoRoutes(const QVector<CMultiVideoUI*>& areas);
