/*
 * Makes the Qt objects behind the engine's view, container, driver and image interfaces, a new one
 * for each call.
 */
#include "whiteboard/qt/QtWBPlatformDelegate.h"

#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBDrawDriver.h"
#include "whiteboard/qt/QtWBImage.h"
#include "whiteboard/qt/QtWBTimings.h"
#include "whiteboard/qt/QtWBView.h"

korvani::IView* CQtWBPlatformDelegate::CreateWBView() {
    return new CQtWBView();
}

korvani::IContainerView* CQtWBPlatformDelegate::CreateContainerView() {
    // The delay is read now and passed by value, so later timing changes do not reach this
    // container.
    return new CQtWBContainerView(WBQtTimings::current().scrollPostDelayMs, m_maxPageImageBytes);
}

korvani::IDrawDriver* CQtWBPlatformDelegate::CreateDrawDriver() {
    return new CQtWBDrawDriver();
}

korvani::IImage* CQtWBPlatformDelegate::CreateImage(int width, int height) {
    auto* image = new CQtWBImage();
    image->Initialized(width, height);
    return image;
}
