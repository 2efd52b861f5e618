// The main of the tests that run a meeting on NotifyRig: the core's components reach the main
// thread through the Qt post and the viewer draws into the share area, as in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
    const int result = RUN_ALL_TESTS();
    platform::setScreenViewSurfaceFactory(nullptr);
    platform::setMainThreadPost(nullptr);
    return result;
}
