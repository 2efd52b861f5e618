// The user-interface state machine of the application object: which windows each requested
// state shows, what the tray is told, the changes it requests from inside its own handling,
// the welcome dialog's close function and automatic login, and the login, messaging-login
// and logout results.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "AppRig.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"

namespace {

using apptest::answer;
using apptest::AppRig;
using apptest::boxText;
using apptest::shownBox;
using Calls = std::vector<std::string>;

// Builds one state request. The type stays a plain int, so a test can also send a number outside
// the known states, as the "unknown" row does with 9. The googleLogin and facebookLogin fields are
// left alone here; tests that need them set them on the result.
StatusChange state(int type, int sub, bool autoLogin = false, bool afterLogout = false) {
    StatusChange s;
    s.type = type;
    s.sub = sub;
    s.autoLogin = autoLogin;
    s.afterLogout = afterLogout;
    return s;
}

// The emitted states, as "type,sub".
Calls emitted(const QSignalSpy& spy) {
    Calls out;
    // Each spy entry is the argument list of one emission, and the signal carries a single
    // StatusChange, hence at(0).
    for (const QList<QVariant>& args : spy) {
        const StatusChange s = args.at(0).value<StatusChange>();
        out.push_back(std::to_string(s.type) + "," + std::to_string(s.sub));
    }
    return out;
}

// Each test gets its own started application. If the start fails, the ASSERT in SetUp keeps the
// test body from running.
class States : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.start()); }

    // Reaches the wanted login state through the application's own result slots, which emit state
    // changes of their own: a successful messaging login, for instance, requests "0,3". Create a
    // QSignalSpy after this call, or those emissions are counted too.
    void setLoggedIn(bool in) {
        // A stored 3 makes the welcome dialog open on page 0, which the rows expecting
        // "switchPage(0)" rely on.
        setStartPage(3);
        if (in) {
            rig.app().slot_loginImSucess(true);
        } else {
            rig.app().slot_logoutResponse(true, false);
        }
        // Puts both windows into a known state whatever the slots did. A row such as "meeting
        // list" expects no journal entry and a visible main window, which holds only because it is
        // shown here. The journal is cleared last, so none of this preparation appears in it.
        rig.mainUi->show();
        rig.welcome->hide();
        rig.clearJournal();
    }

    void setStartPage(int page) {
        IConfConfig* config = rig.app().getContainer()->GetConfConfig();
        UIConfig ui;
        // The whole UIConfig is read first, so writing it back changes StartPage and keeps the
        // other stored values.
        config->ReadUIConfig(ui);
        ui.StartPage = page;
        config->WriteUIConfig(ui);
    }

    AppRig rig;
};

// One request and all that must follow from it.
struct Row {
    const char* name;
    StatusChange change;
    // Both the login state set up before the emission and the one expected after it: no request in
    // the table logs anyone in or out.
    bool loggedIn;
    // The exact window calls in order; an additional call fails the row just as a missing one
    // does.
    Calls calls;
    // Every emission in the order its last receiver saw it: one made inside the handling of
    // another is done before that other one reaches the receivers after the application.
    Calls states;
    // The tray status once the outer emission has returned. Where a request is redirected, this is
    // the state it was redirected to: "join, logged out" asks for 5 and ends on UIStatusWelcome,
    // although "5,7" comes last in the states.
    UIStatus trayAfter;
    bool mainShown;
    bool welcomeShown;
};

// All rows run against one application, so each begins with setLoggedIn, which undoes what the row
// before it left behind.
TEST_F(States, EachStateShowsItsWindowsAndTellsTheTray) {
    StatusChange google = state(6, 7);
    google.googleLogin = true;
    StatusChange facebook = state(6, 7);
    facebook.facebookLogin = true;
    // The calls when the welcome dialog picks its page from the configuration. After a meeting
    // (sub 4) pageInConfig is missing, because page 2 is taken directly.
    const Calls welcomeOnConfiguredPage = {
        "MainUi::hideChildWidget", "WelcomeContainer::pageInConfig", "WelcomeContainer::setCloseFunc",
        "WelcomeContainer::init",  "WelcomeContainer::activeShow",   "WelcomeContainer::switchPage(0)"};
    // The first list is taken by value, so the appending works on a copy and
    // welcomeOnConfiguredPage can be used again in later rows.
    auto then = [](Calls first, const Calls& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // The sub value matters as much as the type. Type 0 calls showIt with sub 3 but activeShow
    // with 7. Type 4 hides the main window with sub 0 or 1 and leaves it visible with 2. Type 5
    // opens the join dialog only when logged in; logged out, the handler requests 3 itself, so
    // "3,7" is complete before "5,7" reaches the spy.
    const Row rows[] = {
        {"normal, first show", state(0, 3), true, {"MainUi::showIt"}, {"0,3"}, UIStatusNormal, true, false},
        {"normal", state(0, 7), true, {"MainUi::activeShow"}, {"0,7"}, UIStatusNormal, true, false},
        {"normal after a meeting",
         state(0, 4),
         true,
         {"MainUi::activeShow"},
         {"0,4"},
         UIStatusNormal,
         true,
         false},
        {"meeting list", state(1, 7), true, {}, {"1,7"}, UIStatusMeetingList, true, false},
        {"contacts",
         state(2, 7),
         true,
         {"MainUi::switchToLinkmanlist"},
         {"2,7"},
         UIStatusLinkman,
         true,
         false},
        {"welcome", state(3, 7), false, welcomeOnConfiguredPage, {"3,7"}, UIStatusWelcome, false, true},
        {"welcome after a meeting",
         state(3, 4),
         false,
         {"MainUi::hideChildWidget", "WelcomeContainer::setCloseFunc", "WelcomeContainer::init",
          "WelcomeContainer::activeShow", "WelcomeContainer::switchPage(2)"},
         {"3,4"},
         UIStatusWelcome,
         false,
         true},
        {"meeting from the main window", state(4, 0), true, {}, {"4,0"}, UIStatusMeeting, false, false},
        {"meeting from the meeting list", state(4, 1), true, {}, {"4,1"}, UIStatusMeeting, false, false},
        {"meeting from the contacts", state(4, 2), true, {}, {"4,2"}, UIStatusMeeting, true, false},
        {"join, logged in",
         state(5, 7),
         true,
         {"JoinMeetingDialog::init", "JoinMeetingDialog::activeShow"},
         {"5,7"},
         UIStatusJoinMeeting,
         false,
         false},
        {"join, logged out",
         state(5, 7),
         false,
         welcomeOnConfiguredPage,
         {"3,7", "5,7"},
         UIStatusWelcome,
         false,
         true},
        {"third login without a provider",
         state(6, 7),
         false,
         then({"KVThirdLoginWidget()"}, welcomeOnConfiguredPage),
         {"3,7", "6,7"},
         UIStatusWelcome,
         false,
         true},
        {"Google sign-in closed by the user",
         google,
         false,
         then({"KVThirdLoginWidget()", "KVThirdLoginWidget::setLoginType(0)", "KVThirdLoginWidget::init",
               "KVThirdLoginWidget::execIt"},
              welcomeOnConfiguredPage),
         {"3,7", "6,7"},
         UIStatusWelcome,
         false,
         true},
        {"Facebook sign-in closed by the user",
         facebook,
         false,
         then({"KVThirdLoginWidget()", "KVThirdLoginWidget::setLoginType(1)", "KVThirdLoginWidget::init",
               "KVThirdLoginWidget::execIt"},
              welcomeOnConfiguredPage),
         {"3,7", "6,7"},
         UIStatusWelcome,
         false,
         true},
        {"none", state(7, 7), true, {}, {"7,7"}, UIStatusNone, true, false},
        {"unknown", state(9, 7), true, {}, {"9,7"}, UIStatus(9), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setLoggedIn(row.loggedIn);
        // Qt calls receivers in the order they connected. The spy connects after the application,
        // so a request emitted inside the application's handler is recorded before the outer one.
        QSignalSpy spy(KVSignaler::instance(), SIGNAL(sig_ui_statusChange(StatusChange)));
        emit KVSignaler::instance()->sig_ui_statusChange(row.change);
        // Whatever the handling asked for itself was done before the outer emission returned.
        EXPECT_EQ(rig.journal(), row.calls);
        EXPECT_EQ(emitted(spy), row.states);
        EXPECT_EQ(rig.app().getSystemTray()->uistatus(), row.trayAfter);
        EXPECT_EQ(rig.mainUi->isVisible(), row.mainShown);
        EXPECT_EQ(rig.welcome->isVisible(), row.welcomeShown);
        EXPECT_EQ(rig.app().isLogin(), row.loggedIn);
    }
}

// Stored pages 1 and 2 are used as they are; 3, 0 and the out-of-range 9 all lead to page 0. The
// application is not restarted between rows, so a changed setting must take effect the next time
// the dialog is shown.
TEST_F(States, TheWelcomePageComesFromTheConfiguration) {
    const struct {
        int stored;
        int page;
    } rows[] = {{1, 1}, {2, 2}, {3, 0}, {0, 0}, {9, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        setStartPage(row.stored);
        emit KVSignaler::instance()->sig_ui_statusChange(state(3, 7));
        EXPECT_EQ(rig.welcome->currentPage(), row.page);
    }
}

// After a logout only the login page's close ends the application; otherwise it always does.
TEST_F(States, AfterALogoutOnlyTheLoginPagesCloseQuits) {
    const struct {
        bool afterLogout;
        int storedPage;
        bool quits;
    } rows[] = {{false, 3, true}, {false, 2, true}, {false, 1, true},
                {true, 3, false}, {true, 2, false}, {true, 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.afterLogout) + " page " + std::to_string(row.storedPage));
        setStartPage(row.storedPage);
        // Removes the close function left by the previous row, so that clickClose can only run one
        // that this row's request has set.
        rig.welcome->setCloseFunc({});
        rig.quits = 0;
        emit KVSignaler::instance()->sig_ui_statusChange(state(3, 7, false, row.afterLogout));
        // Runs the close function. With afterLogout and stored page 2 nothing quits and the dialog
        // stays visible; with afterLogout and page 1 the quit is counted once and the dialog is
        // gone.
        rig.welcome->clickClose();
        EXPECT_EQ(rig.quits, row.quits ? 1 : 0);
        EXPECT_EQ(rig.welcome->isVisible(), !row.quits);
    }
}

TEST_F(States, AutomaticLoginNeedsBothStoredFlags) {
    // Three conditions must hold together: the request asks for it, and both SavePwd and AutoLogin
    // are stored. The last row has both flags stored but no asking request, and so tries nothing.
    const struct {
        bool asked;
        bool savePwd;
        bool autoLogin;
        bool tries;
    } rows[] = {{true, true, true, true},
                {true, true, false, false},
                {true, false, true, false},
                {true, false, false, false},
                {false, true, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked) + std::to_string(row.savePwd) + std::to_string(row.autoLogin));
        IConfConfig* config = rig.app().getContainer()->GetConfConfig();
        LoginParam login;
        // Read before writing, so that only the two flags differ from what was stored.
        config->ReadLoginParam(login);
        login.SavePwd = row.savePwd;
        login.AutoLogin = row.autoLogin;
        config->WriteLoginParam(login);
        rig.clearJournal();
        emit KVSignaler::instance()->sig_ui_statusChange(state(3, 7, row.asked));
        const Calls calls = rig.journal();
        // Looks only for the attempt itself; the exact order of the other welcome calls is checked
        // by the table of states.
        const bool tried =
            std::find(calls.begin(), calls.end(), "WelcomeContainer::tryAutoLogin") != calls.end();
        EXPECT_EQ(tried, row.tries);
    }
}

// A sign-in window that brings an account, or fails.
class ScriptedThirdLogin : public standin::KVThirdLoginWidget {
public:
    ScriptedThirdLogin(bool success, QString error) : success_(success), error_(std::move(error)) {}
    // Finishes at once instead of waiting for a user, so the whole sign-in runs inside the
    // emission that asked for it and the test can check the outcome on the next line.
    void execIt() override { emit finishedLogin(); }
    bool success() override { return success_; }
    // Keeps a failure apart from a window the user closed. A closed window leads straight back to
    // the welcome dialog, as the state table shows, while a failure puts a message box first.
    bool userClose() override { return false; }
    QString errorString() override { return error_; }
    // Distinct values for each field, so the journal entry of thirdLogin shows that each one
    // arrived in its own place.
    ThirdLoginInfo getLoginInfo() override {
        ThirdLoginInfo info;
        info.email = "ann@example.org";
        info.firstName = "Ann";
        info.lastName = "Lee";
        info.locale = "en";
        info.accountType = 2;
        return info;
    }

private:
    bool success_;
    QString error_;
};

TEST_F(States, AGoogleAccountIsSignedInWithWhatTheWindowBrought) {
    // Must be set before the request, because the sign-in window is created while the request is
    // being handled.
    rig.windows.thirdLoginWidget = [] { return new ScriptedThirdLogin(true, ""); };
    setLoggedIn(false);
    StatusChange google = state(6, 7);
    google.googleLogin = true;
    QSignalSpy spy(KVSignaler::instance(), SIGNAL(sig_ui_statusChange(StatusChange)));
    emit KVSignaler::instance()->sig_ui_statusChange(google);
    const Calls calls = rig.journal();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "LoginImpl::thirdLogin(ann@example.org,Ann,Lee,en,2)"),
              calls.end());
    // A successful window only starts the login. No further state is requested at this point, so
    // the welcome dialog does not come back.
    EXPECT_EQ(emitted(spy), Calls{"6,7"});
    EXPECT_NE(rig.clientLog().find("Debug: third login widget close"), std::string::npos);

    // A failure queues a level-4 box with the window's text (or the fallback); its answer
    // brings the welcome dialog back.
    for (const QString& error : {QStringLiteral("time-out"), QString()}) {
        // The error is captured by copy, since rig.windows keeps the function after this round's
        // loop variable is gone.
        rig.windows.thirdLoginWidget = [error] { return new ScriptedThirdLogin(false, error); };
        spy.clear();
        emit KVSignaler::instance()->sig_ui_statusChange(google);
        // While the box is unanswered there is still only the original request; "3,7" must follow
        // from the answer and not from the failure itself.
        EXPECT_EQ(emitted(spy), Calls{"6,7"});
        const MeessageBoxCell* box = shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 4);
        EXPECT_EQ(box->windowTitle(), "Korvani");
        EXPECT_EQ(boxText(box), error.isEmpty() ? QStringLiteral("第三方登录失败") : error);
        answer(box);
        EXPECT_EQ(emitted(spy), (Calls{"6,7", "3,7"}));
    }
}

// The steps build on each other: the failed messaging login has to come while logged out, and the
// logout at the end needs the login made in the middle.
TEST_F(States, LoginResultsChangeTheStateAsTheirOrderSays) {
    setLoggedIn(false);
    QSignalSpy spy(KVSignaler::instance(), SIGNAL(sig_ui_statusChange(StatusChange)));

    // A failed messaging login changes nothing, though the web login worked.
    rig.app().setFirstLoadingMeetingList(false);
    // The flag was set to false just before, so finding it true shows that the successful response
    // set it.
    emit KVSignaler::instance()->sig_loginResponse(true, QString(), false);
    EXPECT_TRUE(rig.app().isFirstLoadingMeetingList());
    rig.app().slot_loginImSucess(false);
    EXPECT_FALSE(rig.app().isLogin());
    EXPECT_TRUE(spy.isEmpty());
    EXPECT_TRUE(rig.journal().empty());

    // Only this result makes the application count as logged in and requests "0,3", the variant of
    // the normal state that shows the main window with showIt.
    rig.app().slot_loginImSucess(true);
    EXPECT_TRUE(rig.app().isLogin());
    EXPECT_EQ(emitted(spy), Calls{"0,3"});
    EXPECT_EQ(rig.journal(), Calls{"MainUi::showIt"});

    // A failed login: a level-4 box with the message; answering the Google or Facebook one
    // brings the welcome dialog back.
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third);
        spy.clear();
        // The last argument marks a Google or Facebook login. Both cases queue the same box, and
        // only the marked one requests a state once it is answered.
        emit KVSignaler::instance()->sig_loginResponse(false, QStringLiteral("账号或者密码错误"), third);
        const MeessageBoxCell* box = shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 4);
        EXPECT_EQ(box->windowTitle(), "Korvani");
        EXPECT_EQ(boxText(box), QStringLiteral("账号或者密码错误"));
        EXPECT_TRUE(spy.isEmpty());
        answer(box);
        EXPECT_EQ(emitted(spy), third ? Calls{"3,7"} : Calls{});
    }

    // The stand-in login service's logout reports through the hub.
    spy.clear();
    rig.clearJournal();
    rig.app().getLoginimpl()->logout(true);
    EXPECT_FALSE(rig.app().isLogin());
    // Checked with ASSERT, because the next line reads the first emission and needs one to exist.
    ASSERT_EQ(spy.size(), 1);
    const StatusChange back = spy.at(0).at(0).value<StatusChange>();
    EXPECT_TRUE(back.autoLogin);
    EXPECT_TRUE(back.afterLogout);
    EXPECT_EQ(back.type, 3);
    EXPECT_EQ(back.sub, 7);
    // The first entry is the logout call; whatever the returning welcome dialog adds to the
    // journal comes after it.
    EXPECT_EQ(rig.journal().front(), "LoginImpl::logout(true)");
}

TEST_F(States, ATrayClickShowsTheMainWindowOnlyWhenLoggedIn) {
    for (const bool in : {false, true}) {
        SCOPED_TRACE(in);
        setLoggedIn(in);
        // Turns the visibility left by setLoggedIn around: the main window is hidden so that the
        // click has something to bring up, and the welcome dialog is shown so that its raise can
        // be seen.
        rig.mainUi->hide();
        rig.welcome->show();
        emit rig.app().getSystemTray()->activedByClick();
        const Calls calls = rig.journal();
        // One comparison covers both cases: the call must be present when logged in and absent
        // when not.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "MainUi::activeShow") != calls.end(), in);
        // The welcome dialog, while shown, comes forward too.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "WelcomeContainer::raise"), calls.end());
    }
}

// Checks the windows that replace the real ones, since the other tests draw conclusions from their
// signals and page numbers.
TEST_F(States, TheStandInsDoWhatTheShellReliesOn) {
    setLoggedIn(true);
    QSignalSpy starts(KVSignaler::instance(), SIGNAL(sig_meeting_startRequest(MeetingRequest)));
    QSignalSpy changes(KVSignaler::instance(), SIGNAL(sig_ui_statusChange(StatusChange)));
    // Clicks the button found by its object name, so the signal takes the same way as it does for
    // a user.
    QTest::mouseClick(rig.mainUi->findChild<QPushButton*>("startMeetingBtn"), Qt::LeftButton);
    ASSERT_EQ(starts.size(), 1);
    const MeetingRequest request = starts.at(0).at(0).value<MeetingRequest>();
    EXPECT_FALSE(request.simple);
    EXPECT_EQ(request.roomId, -1);
    QTest::mouseClick(rig.mainUi->findChild<QPushButton*>("joinMeetingBtn"), Qt::LeftButton);
    // The start request went to the meeting flow, which shows the loading screen (4) first.
    EXPECT_EQ(emitted(changes), (Calls{"4,0", "5,7"}));

    for (auto page : {IWelcomeContainer::Login, IWelcomeContainer::Join, IWelcomeContainer::Welcome}) {
        rig.welcome->switchPage(page);
        EXPECT_EQ(rig.welcome->currentPage(), int(page));
    }
    // The loop above ended on the Welcome page, so finding Login afterwards shows that the attempt
    // itself switched the page.
    rig.welcome->tryAutoLogin();
    EXPECT_EQ(rig.welcome->currentPage(), int(IWelcomeContainer::Login));
}

}  // namespace
