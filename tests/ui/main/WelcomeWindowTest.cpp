// The sign-in page and the welcome window offscreen, over a real configuration: the form's
// rules, the automatic sign-in branches, the provider buttons, the start page, the busy
// overlay and the tray entries.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <string>
#include <vector>

#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "im/ImTblDevice.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"
#include "support/ShownToolTip.h"
#include "ui/main/JoinMeetingDialog.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/LoginWidget.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/WelcomeContainer.h"

using namespace kvtest;

namespace {

// Page tests find widgets by object name, act on them, then read three recorders filled by the
// fixture: sign-in responses, status changes and opened links. The stored configuration works as
// input and output: a test edits the login or UI record, calls the page or window, and reads the
// record back. The container and the link opener are set through uimain for the whole process, so
// they go in before a page is built and come out when the test ends. Window tests emit the signals
// of KVSignaler, ImTblDevice and the tray by hand to play an answer, a meeting or a menu choice.
template <typename T>
T* child(QWidget& w, const char* name) {
    // Name and type must both match: a widget of another class under this name also gives null.
    // The failure does not stop the test, so the caller still receives the null pointer.
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, found) << name;
    return found;
}

// The configuration of its own; the sign-in service has no web service, so every attempt
// fails at once with a sig_loginResponse, which is what the page tests count.
class WelcomeTest : public ::testing::Test {
protected:
    // The fixture comes first because the page settings and login_ are handed its container.
    void SetUp() override {
        fixture_ = std::make_unique<ActionFixture>("http://127.0.0.1:9/kvmeetingApi/kvService");
        uimain::setContainer(fixture_->container.get());
        uimain::setUrlOpener([this](const QString& url) { opened.push_back(url); });
        login_.init(fixture_->container.get(), nullptr, LoginImpl::Shell{});
        // No receiver object is named here, so Qt would not drop the connection along with the
        // test object. The lambda captures this, and the handles c1 and c2 exist so that TearDown
        // can disconnect.
        c1 = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_loginResponse,
                              [this](bool ok, QString, bool) { responses.push_back(ok); });
        c2 = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange,
                              [this](const StatusChange& s) { changes.push_back(s); });
    }
    // Runs while the members are still alive: the global container pointer is cleared before
    // fixture_, which owns the container, is destroyed.
    void TearDown() override {
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        uimain::setUrlOpener(nullptr);
        uimain::setContainer(nullptr);
    }
    // Reads the record anew on each call, so it shows what was stored and not what the window
    // holds as its current page.
    int startPage() {
        UIConfig ui;
        fixture_->conf.config().ReadUIConfig(ui);
        return ui.StartPage;
    }

    // Declared before login_, which was given this object's container: members are destroyed in
    // reverse order, so login_ goes first.
    std::unique_ptr<ActionFixture> fixture_;
    LoginImpl login_;
    std::vector<bool> responses;
    std::vector<StatusChange> changes;
    std::vector<QString> opened;
    QMetaObject::Connection c1, c2;
};

TEST_F(WelcomeTest, SignInButtonNeedsBothFields) {
    LoginWidget page;
    page.setLoginImpl(&login_);
    auto* user = child<QLineEdit>(page, "login_username");
    auto* pwd = child<QLineEdit>(page, "login_password");
    auto* button = child<QPushButton>(page, "login_loginBtn");
    QSignalSpy loading(&page, &IWelcomeWidget::startLoading);
    EXPECT_FALSE(button->isEnabled());
    user->setText(QStringLiteral("u@example.org"));
    EXPECT_FALSE(button->isEnabled());
    // Calls the page directly and so bypasses the disabled button; the page has to check the
    // fields itself.
    page.onEnterKey();
    EXPECT_EQ(0, loading.count()) << "Enter with an empty password does nothing";
    pwd->setText(QStringLiteral("x"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(QLineEdit::Password, pwd->echoMode());
    page.onEnterKey();
    EXPECT_EQ(1, loading.count());
    // The attempt fails inside onEnterKey, so its response is already recorded without running the
    // event loop.
    EXPECT_EQ(1u, responses.size());
    user->clear();
    EXPECT_FALSE(button->isEnabled());
    child<QWidget>(page, "login_forgetPwdLabel");
    // QLabel has no clicked signal, so it is invoked by name on the label's real class. If the
    // name did not resolve, nothing would be opened and the count below would fail.
    QMetaObject::invokeMethod(child<QLabel>(page, "login_registerLabel"), "clicked");
    QMetaObject::invokeMethod(child<QLabel>(page, "login_forgetPwdLabel"), "clicked");
    // Stops the test here on a wrong count, before the two entries are indexed.
    ASSERT_EQ(2u, opened.size());
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/register")));
    EXPECT_TRUE(opened[1].endsWith(QStringLiteral("/forgetpass")));
}

// The account site is the setting "AccountSite", with the service's own site as its default.
TEST(AccountSite, TheLinksOpenThePagesOfTheConfiguredSite) {
    // The param text is placed inside AppCustomParam. A missing setting and an empty one must give
    // the same default, and a slash at the end must be dropped, or the joined links would contain
    // two in a row.
    struct Case {
        const char* what;
        std::string param;
        QString site;
    } cases[] = {
        {"no setting", "", QStringLiteral("https://account.korvani.com")},
        {"an empty setting", "<Param><Name>AccountSite</Name><Value></Value></Param>",
         QStringLiteral("https://account.korvani.com")},
        {"another site, with a slash at the end",
         "<Param><Name>AccountSite</Name><Value>https://accounts.example.org/</Value></Param>",
         QStringLiteral("https://accounts.example.org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a configuration of its own, so the fixture is built here from a whole
        // document instead of in a shared SetUp.
        ActionFixture fixture("http://127.0.0.1:9/kvmeetingApi/kvService",
                              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n    <AppCustomParam>" +
                                  c.param + "</AppCustomParam>\n</root>\n");
        uimain::setContainer(fixture.container.get());
        std::vector<QString> opened;
        uimain::setUrlOpener([&](const QString& url) { opened.push_back(url); });
        EXPECT_EQ(uimain::accountSite(), c.site);
        LoginWidget page;
        QMetaObject::invokeMethod(child<QLabel>(page, "login_registerLabel"), "clicked");
        QMetaObject::invokeMethod(child<QLabel>(page, "login_forgetPwdLabel"), "clicked");
        // Comparing the whole list checks the order and also that each click opened exactly one
        // link.
        EXPECT_EQ(opened, (std::vector<QString>{c.site + "/register", c.site + "/forgetpass"}));
        // The opener refers to this round's local list and the container belongs to this round's
        // fixture, so both must be taken out before the round ends.
        uimain::setUrlOpener(nullptr);
        uimain::setContainer(nullptr);
    }
}

TEST_F(WelcomeTest, ActiveRefillsFromTheRecord) {
    LoginWidget page;
    auto* user = child<QLineEdit>(page, "login_username");
    auto* pwd = child<QLineEdit>(page, "login_password");
    auto* remember = child<QCheckBox>(page, "login_rememberPwd");
    struct Row {
        const char* what;
        // Type 1 is refilled from the record; type 2 must leave the form as it stands, even with a
        // password stored.
        int accountType;
        bool savePwd;
        QString user, pwd;
        bool ticked;
    } rows[] = {
        {"own account, password remembered", 1, true, QStringLiteral("u@example.org"),
         QStringLiteral("p\u00e4ss"), true},
        {"own account, not remembered", 1, false, QStringLiteral("u@example.org"), QString(), false},
        {"Google account: form untouched", 2, true, QStringLiteral("typed"), QStringLiteral("typed-pwd"),
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // One page serves all the rows, so known values are put back first. In the second row the
        // typed password must vanish and the tick must go, which a leftover state could otherwise
        // hide.
        user->setText(QStringLiteral("typed"));
        pwd->setText(QStringLiteral("typed-pwd"));
        remember->setChecked(true);
        fixture_->editLogin([&](LoginParam& p) {
            p.AccountType = r.accountType;
            p.SavePwd = r.savePwd;
            p.UserNameList = {L"u@example.org"};
            // The record holds UTF-8: these five bytes must appear in the field as four
            // characters, with c3 a4 read as one.
            p.UserPwd = "p\xc3\xa4ss";
        });
        page.active();
        EXPECT_EQ(r.user, user->text());
        EXPECT_EQ(r.pwd, pwd->text());
        EXPECT_EQ(r.ticked, remember->isChecked());
    }
}

TEST_F(WelcomeTest, RememberBoxKeepsTheDigestFlag) {
    LoginWidget page;
    auto* remember = child<QCheckBox>(page, "login_rememberPwd");
    fixture_->editLogin([](LoginParam& p) {
        p.IsNeedMD5Encode = 0;  // UserPwd holds a digest
        p.AutoLogin = 0;
        p.UserPwd = "0123456789ABCDEF0123456789ABCDEF";
    });
    // Ticking sets both SavePwd and AutoLogin; the second click clears only SavePwd. The record is
    // read again after each click, since p is only a copy.
    remember->click();
    LoginParam p = fixture_->login();
    EXPECT_TRUE(p.SavePwd && p.AutoLogin);
    EXPECT_FALSE(p.IsNeedMD5Encode) << "the digest must not be hashed again";
    remember->click();
    p = fixture_->login();
    EXPECT_FALSE(p.SavePwd);
    EXPECT_TRUE(p.AutoLogin) << "unticking leaves the automatic sign-in flag";
    EXPECT_FALSE(p.IsNeedMD5Encode);
}

TEST_F(WelcomeTest, AutoLoginBranches) {
    struct Row {
        int accountType;
        int loadings;
        int responses;
        bool formFilled;
    } rows[] = {{1, 1, 1, true}, {2, 0, 1, false}, {3, 0, 1, false}, {0, 0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.accountType);
        // A new page for each row keeps a filled form from leaking into the next; the responses
        // belong to the fixture and must be cleared by hand.
        LoginWidget page;
        page.setLoginImpl(&login_);
        responses.clear();
        QSignalSpy loading(&page, &IWelcomeWidget::startLoading);
        fixture_->editLogin([&](LoginParam& p) {
            p.AccountType = r.accountType;
            p.SavePwd = 1;
            p.UserNameList = {L"u@example.org"};
            p.LastUserName = L"u@example.org";
            p.UserPwd = "pw";
        });
        page.autoLogin();
        EXPECT_EQ(r.loadings, loading.count());
        EXPECT_EQ(size_t(r.responses), responses.size());
        // Compares two truth values, so a row that expects an untouched form fails if the password
        // was filled in.
        EXPECT_EQ(r.formFilled, child<QLineEdit>(page, "login_password")->text() == QStringLiteral("pw"));
    }
}

TEST_F(WelcomeTest, ProviderButtonsCloseTheFrameAndHoverSwitchesTheLabel) {
    WelcomeBaseDlg frame;
    LoginWidget page;
    // The page is not a child of this frame, so the click can close it only through the pointer
    // given here.
    page.setDialog(&frame);
    page.init();
    struct Row {
        const char* button;
        const char* label;
        bool google;
    } rows[] = {{"login_loginByGgBtn", "login_googleLabel", true},
                {"login_loginByFbBtn", "login_facebookLabel", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        // The previous row's click closed the frame; it is shown again so that the check after the
        // next click means something.
        frame.show();
        changes.clear();
        auto* button = child<QPushButton>(page, r.button);
        auto* label = child<QLabel>(page, r.label);
        QEvent enter(QEvent::Enter);
        // sendEvent delivers before it returns, so the label's property can be read on the next
        // line.
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_EQ(QStringLiteral("hover"), label->property("state").toString());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        // Holds for a property set to an empty string as well as for one that was removed.
        EXPECT_EQ(QString(), label->property("state").toString());
        button->click();
        EXPECT_FALSE(frame.isVisible());
        ASSERT_EQ(1u, changes.size());
        const StatusChange& s = changes[0];
        EXPECT_FALSE(s.autoLogin);
        EXPECT_FALSE(s.afterLogout);
        EXPECT_EQ(6, s.type);
        EXPECT_EQ(7, s.sub);
        // Both buttons send the same type and sub; exactly one of these two flags is set and tells
        // the providers apart.
        EXPECT_EQ(r.google, s.googleLogin);
        EXPECT_EQ(!r.google, s.facebookLogin);
    }
}

TEST_F(WelcomeTest, StartPageReadAndWritten) {
    WelcomeContainer window;
    EXPECT_EQ(QStringLiteral("WelcomeContainer"), window.objectName());
    // Only 1 and 2 lead to Login and Join. The value 3 and the others tried here, 0, 4 and 9, all
    // open Welcome.
    const std::pair<int, IWelcomeContainer::Page> rows[] = {
        {1, IWelcomeContainer::Login},   {2, IWelcomeContainer::Join},    {3, IWelcomeContainer::Welcome},
        {0, IWelcomeContainer::Welcome}, {4, IWelcomeContainer::Welcome}, {9, IWelcomeContainer::Welcome},
    };
    for (const auto& row : rows) {
        UIConfig ui;
        ui.StartPage = row.first;
        fixture_->conf.config().WriteUIConfig(ui);
        EXPECT_EQ(row.second, window.pageInConfig()) << row.first;
    }
    const std::pair<IWelcomeContainer::Page, int> writes[] = {
        {IWelcomeContainer::Join, 2}, {IWelcomeContainer::Login, 1}, {IWelcomeContainer::Welcome, 3}};
    // The record still holds 9 from the loop above and then goes to 2, 1 and 3. Each value differs
    // from the one before, so a missing write would show.
    for (const auto& w : writes) {
        window.switchPage(w.first);
        EXPECT_EQ(w.first, window.curPage());
        EXPECT_EQ(w.second, startPage());
    }
}

TEST_F(WelcomeTest, FailedLoginStopsTheOverlayAndReactivatesThePage) {
    WelcomeContainer window;
    window.setLoginImpl(&login_);
    window.init();
    window.switchPage(IWelcomeContainer::Login);
    auto* pwd = child<QLineEdit>(window, "login_password");
    auto* user = child<QLineEdit>(window, "login_username");
    user->setText(QStringLiteral("u@example.org"));
    pwd->setText(QStringLiteral("typed"));
    // The overlay runs from the page's startLoading to the answer.
    emit window.findChild<LoginWidget*>()->startLoading();
    EXPECT_TRUE(window.isLoading());
    // The answer is emitted by hand; no sign-in was started, since only the page's signal was
    // sent.
    emit KVSignaler::instance()->sig_loginResponse(false, QStringLiteral("x"), false);
    EXPECT_FALSE(window.isLoading());
    EXPECT_TRUE(pwd->text().isEmpty()) << "active() ran again and emptied the unsaved password";
    // The first answer ended the overlay, so it is started again to show that a failed contacts
    // login ends it too.
    emit window.findChild<LoginWidget*>()->startLoading();
    emit ImTblDevice::instance()->loginImSucess(false);
    EXPECT_FALSE(window.isLoading());
}

TEST_F(WelcomeTest, WindowClosesOnContactsLoginAndMeetingBegin) {
    WelcomeContainer window;
    window.init();
    window.activeShow();
    emit ImTblDevice::instance()->loginImSucess(true);
    EXPECT_FALSE(window.isVisible());
    // The same window is opened a second time, so init() and activeShow() are repeated after the
    // close.
    window.init();
    window.activeShow();
    window.switchPage(IWelcomeContainer::Join);
    emit KVSignaler::instance()->sig_meeting_begin();
    EXPECT_FALSE(window.isVisible());
    // Closing leaves the stored start page alone: switchPage(Join) wrote 2 and it stays.
    EXPECT_EQ(2, startPage());
}

TEST_F(WelcomeTest, TrayEntriesOnlyWhileShown) {
    QWidget trayParent;
    KVSystemTray tray(&trayParent);
    WelcomeContainer window;
    window.setSystemTray(&tray);
    bool busy = false;
    // The lambda captures busy by reference, so the window gets the current value whenever it
    // asks.
    window.setMeetingBusy([&] { return busy; });
    emit tray.login();
    EXPECT_EQ(IWelcomeContainer::Welcome, window.curPage()) << "before init";
    window.init();
    emit tray.login();
    EXPECT_EQ(IWelcomeContainer::Login, window.curPage());
    emit tray.welcomeJoinMeeting();
    EXPECT_EQ(IWelcomeContainer::Join, window.curPage());
    EXPECT_EQ(2, startPage());
    // A hidden window still answers the tray: the click at busy false brings it back. After
    // close() further down, tray entries no longer have an effect.
    window.hide();
    busy = true;
    emit tray.activedByClick();
    EXPECT_FALSE(window.isVisible()) << "ignored while a meeting runs";
    busy = false;
    emit tray.activedByClick();
    EXPECT_TRUE(window.isVisible());
    window.close();
    // Before the close this entry switched to Login; now the page must remain Join.
    emit tray.login();
    EXPECT_EQ(IWelcomeContainer::Join, window.curPage()) << "after close";
}

TEST_F(WelcomeTest, EnterGoesToTheCurrentPage) {
    WelcomeContainer window;
    window.setLoginImpl(&login_);
    window.show();
    window.switchPage(IWelcomeContainer::Login);
    child<QLineEdit>(window, "login_username")->setText(QStringLiteral("u@example.org"));
    child<QLineEdit>(window, "login_password")->setText(QStringLiteral("x"));
    // The key goes to the window, not to a field, so the window has to pass it to the page on
    // show.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(1u, responses.size());
    window.switchPage(IWelcomeContainer::Welcome);
    // The sign-in fields are still filled, so an Enter passed to the wrong page would add a second
    // response.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(1u, responses.size()) << "the welcome page ignores Enter";
}

// Each window and page grabbed to build/screenshots/, with its object names and texts checked.
TEST_F(WelcomeTest, Screenshots) {
    // The application's style sheet draws the windows, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const QString dir = QString::fromUtf8(KV_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    WelcomeContainer window;
    window.show();
    // The pages all exist in the window from the start, so their widgets are found whichever page
    // is on show. These texts must be checked before English is loaded.
    EXPECT_EQ(QString::fromUtf8("登录"), child<QPushButton>(window, "loginBtn")->text());
    EXPECT_EQ(QString::fromUtf8("加入会议"), child<QPushButton>(window, "joinMeetingBtn")->text());
    EXPECT_EQ(QString::fromUtf8("记住密码"), child<QCheckBox>(window, "login_rememberPwd")->text());
    EXPECT_EQ(QString::fromUtf8("加入"), child<QPushButton>(window, "joinBtn")->text());
    // The pictures in English: the pages follow a change of language.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    EXPECT_NE(QString::fromUtf8("登录"), child<QPushButton>(window, "loginBtn")->text());
    // The second value names the picture file and also labels the findings of the check.
    const std::pair<IWelcomeContainer::Page, const char*> pages[] = {{IWelcomeContainer::Welcome, "welcome"},
                                                                     {IWelcomeContainer::Login, "signin"},
                                                                     {IWelcomeContainer::Join, "join"}};
    for (const auto& p : pages) {
        window.switchPage(p.first);
        EXPECT_TRUE(
            window.grab().save(dir + QStringLiteral("/welcome_") + QString::fromLatin1(p.second) + ".png"));
        // The check returns its findings as text, so a failure prints what was wrong.
        EXPECT_EQ(kvtest::screenshotFaults(&window, p.second), "");
    }
    window.switchPage(IWelcomeContainer::Login);
    emit window.findChild<LoginWidget*>()->startLoading();
    EXPECT_TRUE(window.grab().save(dir + QStringLiteral("/welcome_busy.png")));
    EXPECT_EQ(kvtest::screenshotFaults(&window, "welcome_busy"), "");
    // No sign-in is running behind this overlay, so no answer will come to end it.
    window.finishLoading();
    JoinMeetingDialog dialog;
    dialog.move(40, 40);
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(dir + QStringLiteral("/join_dialog.png")));
    EXPECT_EQ(kvtest::screenshotFaults(&dialog, "join_dialog"), "");

    // A space typed into the name: the tip says what a name may hold, on the dialog.
    auto* name = child<QLineEdit>(dialog, "username");
    name->setFocus();
    // The space at the end is the character that brings up the tip.
    QTest::keyClicks(name, QStringLiteral("Nina "));
    ASSERT_TRUE(QToolTip::isVisible());
    QWidget* tip = kvtest::shownToolTipWindow();
    ASSERT_NE(tip, nullptr);
    const QRect frame = dialog.frameGeometry();
    EXPECT_GE(tip->frameGeometry().left(), frame.left());
    // right() is the last column inside a rectangle, so the tip may end on the same column as the
    // dialog but not one further.
    EXPECT_LE(tip->frameGeometry().right(), frame.right()) << "the tip runs past the dialog's edge";
    // The dialog and its tip as the screen shows them.
    const QRect both = frame.united(tip->frameGeometry());
    // The image covers the rectangle around both windows, and each is drawn relative to its
    // corner. With the dialog at 40, 40 and a tip at 60, 300, the tip lands at 20, 260.
    QImage shot(both.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the two windows need not cover the whole rectangle.
    shot.fill(Qt::black);
    QPainter painter(&shot);
    painter.drawPixmap(frame.topLeft() - both.topLeft(), dialog.grab());
    painter.drawPixmap(tip->pos() - both.topLeft(), tip->grab());
    painter.end();
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/join_name_tip.png")));
    // The tip belongs to the application and not to this dialog, so it could otherwise stay up
    // into the next test.
    QToolTip::hideText();
}

}  // namespace
