// Bringing a window forward: the application is activated with the widget's window, then
// the window is activated and raised; focus() leaves a hidden widget hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/Focuser.h"
#include "platform/qt/AppActivation.h"

namespace {

class FocuserTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setAppActivation(&activation); }
    void TearDown() override { platform::setAppActivation(nullptr); }
    platform::SyntheticAppActivation activation;
};

TEST_F(FocuserTest, ShowShowsThenActivatesTheWidgetsWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* inner = new QLabel(QStringLiteral("inner"), &window);
    layout->addWidget(inner);
    Focuser(&window).show();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(activation.windows.size(), 1u);
    EXPECT_EQ(activation.windows[0], window.windowHandle());

    // A child widget brings its top-level window forward.
    Focuser(inner).focus();
    ASSERT_EQ(activation.windows.size(), 2u);
    EXPECT_EQ(activation.windows[1], window.windowHandle());
}

TEST_F(FocuserTest, FocusLeavesAHiddenWidgetHidden) {
    QWidget window;
    window.show();
    window.hide();
    Focuser(&window).focus();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(activation.windows.size(), 1u);
    Focuser(nullptr).focus();
    EXPECT_EQ(activation.windows.size(), 1u);
}

}  // namespace
