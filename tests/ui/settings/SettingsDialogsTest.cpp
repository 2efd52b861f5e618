// The settings dialog and the my-devices page offscreen, as the program makes them through the
// shell's window table and the main window's hooks: their frames, their modal runs ended by
// their title bars, the signals sent while they are shown, and the main window's device button
// and settings entry running them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/hub/KVSignaler.h"
#include "app/windows/SettingsWindows.h"
#include "app/windows/WindowFactory.h"
#include "support/TestSupport.h"
#include "ui/main/MainUi.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/settings/MineT5.h"
#include "ui/settings/T5DeviceSeams.h"
#include "ui/settings/SettingsWindows.h"
#include "ui/settings/SystemSettingUI.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {

// Works modal windows from inside their own event loops: a timer is armed, the blocking call is
// made, and the timer's code then looks at the window and ends it, so that the call returns to the
// test. The fixture fills the window table and the main window's hooks from one set of seams, and
// the tests make their windows from these two. What the windows tell is read from KVSignaler's
// shared instance, so each spy is made right before the run it watches. The wait below pumps
// events itself and gives up after ten seconds.
bool spinUntil(const std::function<bool()>& done) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        std::chrono::seconds(10));
}

// While `run` runs a modal loop: waits for `window` to be shown, calls `look` and then `end`.
// False when the window never showed (it is then hidden, so that the loop ends).
bool duringModalRun(QWidget* window, const std::function<void()>& look, const std::function<void()>& end,
                    const std::function<void()>& run) {
    bool shown = false;
    // The timer cannot fire before an event loop runs, and that loop is the one `run` starts. So
    // `run` has to block in a loop: the lambda holds references to this call's locals and
    // arguments.
    QTimer::singleShot(0, [&] {
        // Being visible is not enough; the window must also be the active modal one, which ties
        // the wait to this window's run and not to another's.
        shown = spinUntil([&] { return window->isVisible() && QApplication::activeModalWidget() == window; });
        if (shown) {
            look();
            end();
        } else {
            window->hide();
        }
    });
    run();
    return shown;
}

// Takes the first argument of each recorded signal, in the order sent. The result is a copy, so a
// list taken during a run does not grow with later signals.
std::vector<bool> valuesOf(const QSignalSpy& spy) {
    std::vector<bool> values;
    for (const QList<QVariant>& call : spy) values.push_back(call.at(0).toBool());
    return values;
}

class SettingsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        settings::fillWindowFactory(windows_, seams_);
        settings::fillMainWindowHooks(mainHooks_, seams_);
    }
    // Declared before the two tables filled from it, so it is destroyed after them.
    T5DeviceSeams seams_;
    MainWindowHooks mainHooks_;
    WindowFactory windows_;
};

TEST_F(SettingsWindows, TheSettingsDialogRunsModallyUntilItsTitleBarClosesIt) {
    ASSERT_TRUE(windows_.systemSettingUi);
    // The table's entry hands over a bare pointer, and the test owns the dialog from here on.
    std::unique_ptr<ISystemSettingUI> dialog(windows_.systemSettingUi());
    ASSERT_NE(dynamic_cast<SystemSettingUI*>(dialog.get()), nullptr);
    QWidget* window = dialog->widget();
    EXPECT_EQ(window->objectName(), QStringLiteral("SystemSettingUI"));
    EXPECT_EQ(window->size(), QSize(660, 512));
    auto* title = window->findChild<KvTitleBar*>(QStringLiteral("syssetting_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title()->text(), QStringLiteral("设置"));
    // The same dialog is set up twice, for either opener; the runs below need it to work after the
    // second call too.
    dialog->init(false);
    dialog->init(true);

    QSignalSpy shown(KVSignaler::instance(), &KVSignaler::sig_systemSettingShowed);
    std::vector<bool> duringRun;
    // Starts at a value that is neither Accepted nor Rejected, so a run that never returned its
    // result would show.
    int result = -1;
    EXPECT_TRUE(duringModalRun(
        window, [&] { duringRun = valuesOf(shown); }, [&] { title->closeButton()->click(); },
        [&] { result = dialog->exec(); }));
    EXPECT_EQ(duringRun, std::vector<bool>{false}) << "the tray's entry is off while it is shown";
    // The signal carries the state of the tray's entry, not of the dialog: false on showing, true
    // once it has closed.
    EXPECT_EQ(valuesOf(shown), (std::vector<bool>{false, true}));
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_FALSE(window->isVisible());

    // Escape ends the run too, and tells the same.
    shown.clear();
    // The same object is run a second time, so closing must leave it fit for another exec().
    EXPECT_TRUE(duringModalRun(
        window, [] {}, [&] { QTest::keyClick(window, Qt::Key_Escape); }, [&] { dialog->exec(); }));
    EXPECT_EQ(valuesOf(shown), (std::vector<bool>{false, true}));
}

TEST_F(SettingsWindows, TheDevicesPageRunsModallyUntilItsTitleBarHidesIt) {
    QWidget parent;
    ASSERT_TRUE(mainHooks_.mineT5);
    // No smart pointer here: the page is a child of `parent`, and Qt deletes it with its parent.
    IMineT5* page = mainHooks_.mineT5(&parent);
    ASSERT_NE(dynamic_cast<MineT5*>(page), nullptr);
    QWidget* window = page->widget();
    EXPECT_EQ(window->parentWidget(), &parent);
    // A parent alone would embed the page; it has to stay a window of its own to be run modally.
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->objectName(), QStringLiteral("MineT5"));
    EXPECT_EQ(window->size(), QSize(350, 680));
    auto* title = window->findChild<KvTitleBar*>(QStringLiteral("minet5_titleWidget"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title()->text(), QStringLiteral("我的设备"));
    page->init();

    QSignalSpy shown(KVSignaler::instance(), &KVSignaler::sig_t5DeviceShowed);
    std::vector<bool> duringRun;
    EXPECT_TRUE(duringModalRun(
        window, [&] { duringRun = valuesOf(shown); }, [&] { title->closeButton()->click(); },
        [&] { page->exec(); }));
    // The other way round from the settings dialog: true means the page is showing.
    EXPECT_EQ(duringRun, std::vector<bool>{true});
    EXPECT_EQ(valuesOf(shown), (std::vector<bool>{true, false}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(SettingsWindows, TheMainWindowRunsThemAndItsDeviceButtonRestsWhileThePageIsShown) {
    MainUi main(nullptr, windows_.systemSettingUi, mainHooks_);
    main.init();
    main.show();
    auto* devices = main.findChild<KVPushButton*>(QStringLiteral("MainUi_t5Device"));
    ASSERT_NE(devices, nullptr);
    auto* page = main.findChild<MineT5*>();
    ASSERT_NE(page, nullptr) << "made once, as the window's child";

    // Starts as true so that the check below fails if the look during the run never happened.
    bool enabledDuring = true;
    QPoint placed;
    // The click on the device button does not return until the page is closed, so it serves as the
    // blocking call.
    EXPECT_TRUE(duringModalRun(
        page,
        [&] {
            enabledDuring = devices->isEnabled();
            placed = page->pos();
        },
        [&] { page->findChild<KvTitleBar*>(QStringLiteral("minet5_titleWidget"))->closeButton()->click(); },
        [&] { devices->click(); }));
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(devices->isEnabled());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::center() of a side n lies (n - 1) / 2 from its start, hence 174 and 339. On an area
    // of 800 by 800 at the origin the centre is (399, 399) and the page stands at (225, 60).
    EXPECT_EQ(placed, area.center() - QPoint((350 - 1) / 2, (680 - 1) / 2));

    // The settings entry of the settings menu runs a new dialog each time.
    QMenu* menu = main.findChild<QPushButton*>(QStringLiteral("MainUi_settingBtn"))->menu();
    ASSERT_NE(menu, nullptr);
    QAction* entry = menu->actions().value(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("系统设置"));
    for (int run = 0; run < 2; ++run) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            SystemSettingUI* dialog = nullptr;
            ran = spinUntil([&] {
                // The entry makes the dialog itself and gives out no pointer, so it is found as
                // the active modal widget.
                dialog = qobject_cast<SystemSettingUI*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            });
            if (dialog)
                dialog->findChild<KvTitleBar*>(QStringLiteral("syssetting_title"))->closeButton()->click();
        });
        entry->trigger();
        EXPECT_TRUE(ran) << run;
        // Objects given to deleteLater() wait for this event; sending it now lets the checks below
        // see whether the dialog is really gone, as a child or as a window without a parent.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main.findChild<SystemSettingUI*>(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<SystemSettingUI*>(w), nullptr);
    }
}

}  // namespace
