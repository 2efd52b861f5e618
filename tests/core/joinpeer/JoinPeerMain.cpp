// The join tests run on a Qt main loop: the event sink hands every session event to it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    int result = 0;
    {
        platform::QtMainThreadPost post;
        platform::setMainThreadPost(&post);
        result = RUN_ALL_TESTS();
        platform::setMainThreadPost(nullptr);
    }
    return result;
}
