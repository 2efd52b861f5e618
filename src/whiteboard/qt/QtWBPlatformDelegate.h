// The part of a platform delegate every Qt whiteboard shares: page views, container views,
// drivers and images of the Qt front end. A component derives from it and adds board ids and
// saving; one with a view of its own overrides CreateWBView. GUI thread only.
#pragma once

#include <cstdint>

#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/WBImageBudget.h"

class CQtWBPlatformDelegate : public korvani::IWhiteBoardPlatformDelegate {
public:
    // `maxPageImageBytes`: what the image of a zoomed page view may take at most.
    explicit CQtWBPlatformDelegate(uint64_t maxPageImageBytes = korvani::kDefaultPageImageBudgetBytes)
        : m_maxPageImageBytes(maxPageImageBytes) {}

    // A new CQtWBView.
    korvani::IView* CreateWBView() override;
    // A new CQtWBContainerView within the page image budget, with the scroll window of
    // WBQtTimings::current().
    korvani::IContainerView* CreateContainerView() override;
    // A new CQtWBDrawDriver.
    korvani::IDrawDriver* CreateDrawDriver() override;
    // A new CQtWBImage of that size.
    korvani::IImage* CreateImage(int width, int height) override;

protected:
    ~CQtWBPlatformDelegate() = default;

private:
    uint64_t m_maxPageImageBytes;
};
