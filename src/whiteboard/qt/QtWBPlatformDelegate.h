// The part of a platform delegate every Qt whiteboard shares: page views, container views,
// drivers and images of the Qt front end. A component derives from it and adds board ids and
// saving; one with a view of its own overrides CreateWBView. GUI thread only.
#pragma once

#include "whiteboard/engine/IWhiteBoard.h"

class CQtWBPlatformDelegate : public korvani::IWhiteBoardPlatformDelegate {
public:
    // A new CQtWBView.
    korvani::IView* CreateWBView() override;
    // A new CQtWBContainerView.
    korvani::IContainerView* CreateContainerView() override;
    // A new CQtWBDrawDriver.
    korvani::IDrawDriver* CreateDrawDriver() override;
    // A new CQtWBImage of that size.
    korvani::IImage* CreateImage(int width, int height) override;

protected:
    ~CQtWBPlatformDelegate() = default;
};
