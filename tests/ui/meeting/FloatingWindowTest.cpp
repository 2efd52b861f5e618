// The floating share window and the share list bar offscreen, without a meeting: the window's
// form and flags, the share list bar's modes with a real video area, and the state of a
// window that has no container to share through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "ui/common/KVPushButton.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/meeting/ShareListForm.h"

namespace {

TEST(FloatingWindowForm, SizesFlagsAndObjectNames) {
    FloatingWindow window;
    EXPECT_EQ(window.objectName(), "FloatingWindow");
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 0.8);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(294, 86));
    window.form()->m_widgetTop->hide();
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(294, 41));
    struct Case {
        const char* name;
        QRect geometry;
    } cases[] = {{"cameraBtn", {0, 5, 40, 40}},        {"videoMoreBtn", {40, 20, 10, 10}},
                 {"audioBtn", {50, 5, 40, 40}},        {"audioMoreBtn", {90, 20, 10, 10}},
                 {"share_toolbar", {100, 5, 150, 40}}, {"moreBtn", {250, 5, 40, 40}}};
    for (const Case& c : cases) {
        QWidget* child = window.findChild<QWidget*>(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->geometry(), c.geometry) << c.name;
    }
    EXPECT_EQ(window.getCameraBtn()->getState(), 0);
    EXPECT_EQ(window.getAudioBtn()->getState(), 1);
    EXPECT_EQ(window.getRoomWndState()->Mode, 1);
    // Viewers never control this computer.
    EXPECT_EQ(window.hostConfig().acceptKeyEvents, 0);
    EXPECT_EQ(window.hostConfig().acceptPointerEvents, 0);
    EXPECT_EQ(window.hostConfig().acceptCutText, 0);
}

TEST(FloatingWindowForm, WithoutContainerAScreenShareStartsNothing) {
    FloatingWindow window;
    window.initChildWidget(nullptr);
    window.showWidget(false);
    EXPECT_EQ(window.getState(), 0);
    EXPECT_EQ(window.getRoomWndState()->DataActive, 1);
    EXPECT_TRUE(window.isVisible());
    window.stopBtnClicked();
    EXPECT_EQ(window.getRoomWndState()->DataActive, 0);
    window.showWidget(true);
    EXPECT_EQ(window.getRoomWndState()->DataActive, 10);
    EXPECT_EQ(window.form()->markBtn->getState(), 1);
    window.hideWidget();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.form()->markBtn->getState(), 0);
}

struct ListStep {
    const char* press;  // "min", "one", "more", "show"
    ShareListForm::BtnClick mode;
    int panelHeight;  // 0: panel hidden
    int layout;
    const char* selected;
};

TEST(ShareListFormModes, PressesFollowTheTable) {
    CMultiVideoUI video;
    ShareListForm bar;
    bar.setMultiVideo(&video);
    EXPECT_EQ(bar.mode(), ShareListForm::None);
    const ListStep steps[] = {
        {"show", ShareListForm::One, 163, 3, "oneBtn"},   {"one", ShareListForm::One, 163, 3, "oneBtn"},
        {"more", ShareListForm::More, 652, 4, "moreBtn"}, {"more", ShareListForm::More, 652, 4, "moreBtn"},
        {"one", ShareListForm::One, 163, 3, "oneBtn"},    {"min", ShareListForm::Min, 0, 3, "minBtn"},
        {"one", ShareListForm::One, 163, 3, "oneBtn"},    {"show", ShareListForm::One, 163, 3, "oneBtn"},
        {"show", ShareListForm::One, 163, 3, "oneBtn"},
    };
    for (const ListStep& s : steps) {
        const QString press = s.press;
        if (press == "min") bar.SlotClickBtnMin();
        if (press == "one") bar.SlotClickBtnOne();
        if (press == "more") bar.SlotClickBtnMore();
        if (press == "show") bar.showWidget();
        QApplication::processEvents();
        EXPECT_EQ(bar.mode(), s.mode) << s.press;
        if (s.panelHeight) {
            EXPECT_TRUE(bar.videoPanel()->isVisible()) << s.press;
            EXPECT_EQ(bar.videoPanel()->size(), QSize(200, s.panelHeight)) << s.press;
            EXPECT_EQ(bar.size(), QSize(200, 24 + s.panelHeight)) << s.press;
        } else {
            EXPECT_FALSE(bar.videoPanel()->isVisible()) << s.press;
        }
        EXPECT_EQ(video.getCurLayoutMode(), s.layout) << s.press;
        for (const char* name : {"minBtn", "oneBtn", "moreBtn"})
            EXPECT_EQ(bar.findChild<KVPushButton*>(name)->getState(), QString(name) == s.selected ? 1 : 0)
                << s.press << " " << name;
    }
}

TEST(ShareListFormModes, WithoutVideoAreaOnlyTheTitleBar) {
    ShareListForm bar;
    bar.showWidget();
    bar.SlotClickBtnOne();
    bar.SlotClickBtnMore();
    EXPECT_EQ(bar.mode(), ShareListForm::None);
    for (const char* name : {"minBtn", "oneBtn", "moreBtn"})
        EXPECT_EQ(bar.findChild<KVPushButton*>(name)->getState(), 0) << name;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
