// The Google and Facebook sign-in as the application runs it: the real application object and
// its driver of the sign-in state, the real welcome window, sign-in service and web-service
// client, the dialog with a real web view on an Xvfb display, against service/servers/oauth_provider.py
// (the provider), service/servers/soap_service.py (the service) and service/servers/im_server.py (the
// contact server, whose login follows every service sign-in). Each case clicks a provider
// button of the sign-in page, as a user does; the peer's mode decides what the provider answers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AppRig.h"
#include "ThirdLoginSupport.h"
#include "app/hub/KVSignaler.h"
#include "app/windows/WindowFactory.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "im/ImPeer.h"
#include "im/ImTblDevice.h"
#include "support/TestSupport.h"
#include "uikit/KVLoadingWidget.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/main/KVThirdLoginWidget.h"
#include "ui/main/UiMainWindows.h"
#include "ui/main/WelcomeContainer.h"
#include "webservice/SpynePeer.h"
#include "support/ScreenshotChecks.h"
#include "support/standin/StandinWindows.h"

namespace thirdlogintest {
namespace {
std::string g_home;
std::string g_display;
}  // namespace
void setHome(const std::string& path) {
    g_home = path;
}
void setDisplay(const std::string& name) {
    g_display = name;
}
}  // namespace thirdlogintest

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The provider peer on a free loopback port; its requests in order, as JSON lines.
class ProviderPeer {
public:
    ProviderPeer() {
        peer_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{"/usr/bin/python3",
                                     kvtest::sourceDir() + "/service/servers/oauth_provider.py", dir_.path()},
            dir_.file("peer.log"));
        ready_ = kvtest::waitFor([&] { return fs::exists(dir_.file("port")); }, seconds(20));
        if (ready_) port_ = std::stoi(apptest::readFile(dir_.file("port")));
    }
    bool ready() const { return ready_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void setMode(const std::string& mode) { std::ofstream(dir_.file("mode")) << mode; }
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream in(apptest::readFile(dir_.file("requests.jsonl")));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    std::string log() const { return apptest::readFile(dir_.file("peer.log")); }

private:
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> peer_;
    bool ready_ = false;
    int port_ = 0;
};

std::string target(const std::string& request) {
    return kvtest::jsonField(request, "target");
}

// The requests whose target starts with `prefix`.
std::vector<std::string> startingWith(const std::vector<std::string>& requests, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& r : requests)
        if (target(r).rfind(prefix, 0) == 0) out.push_back(r);
    return out;
}

// config.xml: the service and contact peers, the two provider entries and the user-information
// addresses at the provider peer.
std::string configFor(const std::string& service, int imPort, const std::string& provider) {
    std::string config = apptest::configXml(service);
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + std::to_string(imPort));
    auto third = [&](const std::string& name, const std::string& path, const std::string& scope,
                     const std::string& result) {
        return "        <Third><ThirdName>" + name + "</ThirdName><ClientID>kv-test-" + path +
               ".apps.example</ClientID><ClientSecret>unused-secret</ClientSecret><Scope>" + scope +
               "</Scope><RedirectUrl>" + provider + "/" + path + "/callback</RedirectUrl><OAuthUrl>" +
               provider + "/" + path + "/auth</OAuthUrl><TokenUrl>" + provider + "/" + path +
               "/token</TokenUrl><ResultUrl>" + result + "</ResultUrl></Third>\n";
    };
    const std::string entries =
        "    <ThirdLogin>\n" +
        third("Google", "google", "email%20profile", provider + "/google/userinfo/v2/me?alt=json") +
        third("Facebook", "facebook", "email,public_profile",
              provider + "/facebook/me?fields=email,first_name,last_name,locale") +
        "    </ThirdLogin>\n"
        "    <AppCustomParam>\n"
        "        <Param><Name>GoogleUserInfoUrl</Name><Value>" +
        provider +
        "/google/userinfo/v2/me</Value></Param>\n"
        "        <Param><Name>FacebookUserInfoUrl</Name><Value>" +
        provider + "/facebook/me</Value></Param>\n    </AppCustomParam>\n";
    config.replace(config.find("</root>"), 7, entries + "</root>");
    return config;
}

// What one sign-in ended with, read from the dialog as it closed.
struct Outcome {
    bool closed = false;
    bool success = false;
    bool userClose = false;
    QString error;
    ThirdLoginInfo info;
    bool forced = false;  // the test had to close a dialog that stayed too long
};

// While the dialog is open: a step the test runs every tick until it returns true.
using Step = std::function<bool(KVThirdLoginWidget&)>;

KVLoadingWidget* overlay(KVThirdLoginWidget& dialog) {
    return dialog.findChild<KVLoadingWidget*>();
}

QWebEngineView* view(KVThirdLoginWidget& dialog) {
    return dialog.findChild<QWebEngineView*>();
}

class ThirdLoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (thirdlogintest::g_display.empty()) return;
        provider_ = new ProviderPeer;
        service_ = new kvtest::SpynePeer;
        im_ = new imtest::ImPeer;
        if (!provider_->ready() || !service_->ready() || !im_->started()) return;
        rig_ = new apptest::AppRig(configFor(service_->endpoint(), im_->dataPort(), provider_->base()));
        WindowFactory& table = rig_->windows;
        uimain::fillWindowFactory(table);
        // The sign-in is under test; the real main window would ask for its meeting list and
        // offer boxes of its own after each sign-in.
        WindowFactory standins;
        standin::fillWindowFactory(standins);
        table.mainUi = standins.mainUi;
        table.welcomeContainer = [make = table.welcomeContainer] {
            IWelcomeContainer* made = make();
            welcome_ = static_cast<WelcomeContainer*>(made);
            return made;
        };
        table.thirdLoginWidget = [] {
            ++built_;
            auto* dialog = new KVThirdLoginWidget(nullptr, &hooks_);
            dialog_ = dialog;
            QObject::connect(dialog, &QDialog::finished, [dialog] {
                outcome_.closed = true;
                outcome_.success = dialog->success();
                outcome_.userClose = dialog->userClose();
                outcome_.error = dialog->errorString();
                outcome_.info = dialog->getLoginInfo();
            });
            QObject::connect(dialog, &QObject::destroyed, [] { dialog_ = nullptr; });
            return dialog;
        };
        hooks_.makeWebView = [](QWidget* parent) -> QWebEngineView* { return new KVWebEngineView(parent); };
        started_ = rig_->start();
    }
    static void TearDownTestSuite() {
        delete rig_;
        rig_ = nullptr;
        hooks_ = ThirdLoginHooks();
        delete service_;
        service_ = nullptr;
        delete im_;
        im_ = nullptr;
        delete provider_;
        provider_ = nullptr;
    }

    void SetUp() override {
        if (thirdlogintest::g_display.empty()) GTEST_SKIP() << "no Xvfb display";
        if (engineGone_) GTEST_SKIP() << "the web engine of this process has shut down";
        ASSERT_TRUE(provider_->ready()) << provider_->log();
        ASSERT_TRUE(service_->ready()) << service_->log();
        ASSERT_TRUE(im_->started()) << im_->why();
        ASSERT_TRUE(started_);
        ASSERT_NE(welcome_, nullptr);
        hooks_.timeoutMs = 60000;
        // The service's answers are emitted on its worker thread: `receiver_` brings them to
        // this one, where the records are read.
        connections_.push_back(QObject::connect(KVSignaler::instance(), &KVSignaler::sig_loginResponse,
                                                &receiver_, [this](bool ok, QString text, bool third) {
                                                    logins_.push_back({ok, text, third});
                                                }));
        connections_.push_back(QObject::connect(ImTblDevice::instance(), &ImTblDevice::loginImSucess,
                                                &receiver_,
                                                [this](bool ok) { contactLogins_.push_back(ok); }));
    }
    void TearDown() override {
        if (HasFailure() && rig_) std::cerr << "client log:\n" << rig_->clientLog();
        for (const auto& c : connections_) QObject::disconnect(c);
        if (MeessageBoxCell* box = apptest::shownBox()) apptest::answer(box);
    }

    // Clicks the provider's button on the sign-in page, runs `step` while the dialog is open
    // and returns how the dialog ended; `states` gets the state changes requested meanwhile.
    Outcome signIn(bool google, const std::string& mode, Step step = {}) {
        provider_->setMode(mode);
        outcome_ = Outcome();
        states_.clear();
        const auto c = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange, &receiver_,
                                        [this](const StatusChange& s) { states_.push_back(s.type); });
        welcome_->switchPage(IWelcomeContainer::Login);
        QTimer tick;
        QElapsedTimer clock;
        bool done = !step;
        bool inStep = false;  // a step that waits runs the event loop, and this tick with it
        QObject::connect(&tick, &QTimer::timeout, [&] {
            KVThirdLoginWidget* dialog = dialog_;
            if (!dialog || !dialog->isVisible() || inStep) return;
            if (clock.elapsed() > 30000) {
                outcome_.forced = true;
                dialog->close();
            } else if (!done) {
                inStep = true;
                done = step(*dialog);
                inStep = false;
            }
        });
        tick.start(20);
        clock.start();
        auto* button =
            welcome_->findChild<QPushButton*>(google ? "login_loginByGgBtn" : "login_loginByFbBtn");
        EXPECT_NE(button, nullptr);
        if (button) button->click();  // returns once the driver is done with the dialog
        tick.stop();
        QObject::disconnect(c);
        return outcome_;
    }

    // Waits for the `n`-th sign-in result of the service and, after each success, for the
    // contact login that follows it, so nothing of a sign-in is still under way.
    bool waitLogins(size_t n, bool contacts = true) {
        return kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents();
                const size_t succeeded = size_t(
                    std::count_if(logins_.begin(), logins_.end(), [](const Login& l) { return l.ok; }));
                return logins_.size() >= n && (!contacts || contactLogins_.size() >= succeeded);
            },
            seconds(20));
    }
    // Waits for a queued box and returns its text.
    QString waitBox() {
        MeessageBoxCell* box = nullptr;
        kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents();
                return (box = apptest::shownBox()) != nullptr;
            },
            seconds(20));
        return box ? apptest::boxText(box) : QString();
    }
    // Answers the box on screen; true when there was one.
    bool answerBox() {
        MeessageBoxCell* box = apptest::shownBox();
        if (box) apptest::answer(box);
        return box != nullptr;
    }
    // True when no box shows up for a while.
    bool noBox() {
        return kvtest::neverWithin(
            [] {
                QCoreApplication::processEvents();
                return apptest::shownBox() != nullptr;
            },
            milliseconds(300));
    }
    LoginParam loginRecord() {
        LoginParam login;
        rig_->app().getContainer()->GetConfConfig()->ReadLoginParam(login);
        return login;
    }
    std::vector<std::string> journalSince(size_t mark) {
        const std::vector<std::string> all = service_->journal();
        return {all.begin() + std::min(mark, all.size()), all.end()};
    }
    std::vector<std::string> requestsSince(size_t mark) {
        const std::vector<std::string> all = provider_->requests();
        return {all.begin() + std::min(mark, all.size()), all.end()};
    }

    struct Login {
        bool ok;
        QString text;
        bool third;
    };
    std::vector<Login> logins_;
    std::vector<bool> contactLogins_;
    std::vector<int> states_;
    std::vector<QMetaObject::Connection> connections_;
    // Lives on the test's thread; gone first, and with it the calls still queued for it.
    QObject receiver_;

    static ProviderPeer* provider_;
    static kvtest::SpynePeer* service_;
    static imtest::ImPeer* im_;
    static apptest::AppRig* rig_;
    static bool started_;
    static bool engineGone_;
    static WelcomeContainer* welcome_;
    static KVThirdLoginWidget* dialog_;
    static ThirdLoginHooks hooks_;
    static int built_;
    static Outcome outcome_;
};
ProviderPeer* ThirdLoginTest::provider_ = nullptr;
kvtest::SpynePeer* ThirdLoginTest::service_ = nullptr;
imtest::ImPeer* ThirdLoginTest::im_ = nullptr;
apptest::AppRig* ThirdLoginTest::rig_ = nullptr;
bool ThirdLoginTest::started_ = false;
bool ThirdLoginTest::engineGone_ = false;
WelcomeContainer* ThirdLoginTest::welcome_ = nullptr;
KVThirdLoginWidget* ThirdLoginTest::dialog_ = nullptr;
ThirdLoginHooks ThirdLoginTest::hooks_;
int ThirdLoginTest::built_ = 0;
Outcome ThirdLoginTest::outcome_;

// The main road: the authorisation request exactly as configured, the redirect's token in one
// user-information request, the user's fields, then the service's account sync and login with
// the account it handed out, and the login record. The provider's cookie of this sign-in is
// gone at the next one, and no issued token reaches a log.
TEST_F(ThirdLoginTest, GoogleSignInReachesTheService) {
    const size_t requests = provider_->requests().size();
    const size_t journal = service_->journal().size();
    const Outcome out = signIn(true, "grant");
    ASSERT_TRUE(out.closed);
    EXPECT_FALSE(out.forced);
    EXPECT_TRUE(out.success);
    EXPECT_FALSE(out.userClose);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(out.info.email, "ann.lee@example.org");
    EXPECT_EQ(out.info.firstName, "Ann");
    EXPECT_EQ(out.info.lastName, "Lee");
    EXPECT_EQ(out.info.locale, "en");
    EXPECT_EQ(out.info.accountType, 2);
    EXPECT_EQ(states_, std::vector<int>{6});

    const std::vector<std::string> seen = requestsSince(requests);
    const std::vector<std::string> auth = startingWith(seen, "/google/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(provider_->base() + target(auth[0]),
              provider_->base() +
                  "/google/auth?client_id=kv-test-google.apps.example&response_type=token"
                  "&scope=email%20profile&redirect_uri=" +
                  provider_->base() + "/google/callback");
    const std::string token = kvtest::jsonField(auth[0], "issued");
    ASSERT_FALSE(token.empty());
    const std::vector<std::string> info = startingWith(seen, "/google/userinfo/v2/me");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(target(info[0]), "/google/userinfo/v2/me?alt=json&oauth_token=" + token);
    // The provider's cookie came back within this sign-in.
    const std::string cookie = kvtest::jsonField(info[0], "cookie");
    EXPECT_EQ(cookie.rfind("provider_session=", 0), 0u) << cookie;

    ASSERT_TRUE(waitLogins(1));
    EXPECT_TRUE(logins_[0].ok);
    EXPECT_EQ(logins_[0].text, "");
    EXPECT_TRUE(logins_[0].third);
    const std::vector<std::string> calls = journalSince(journal);
    ASSERT_EQ(calls.size(), 2u);
    const auto sync = kvtest::journalFields(calls[0]);
    const auto login = kvtest::journalFields(calls[1]);
    EXPECT_EQ(sync.at("op"), "syncThirdUser3");
    EXPECT_EQ(sync.at("userName"), kvtest::jsonString("ann.lee@example.org"));
    EXPECT_EQ(sync.at("firstName"), kvtest::jsonString("Ann"));
    EXPECT_EQ(sync.at("lastName"), kvtest::jsonString("Lee"));
    EXPECT_EQ(sync.at("type"), kvtest::jsonString("en"));
    EXPECT_EQ(sync.at("country"), kvtest::jsonString("2"));
    EXPECT_EQ(sync.at("ip"), "null") << "an empty element, which spyne reads as nil";
    EXPECT_EQ(login.at("op"), "loginUser");
    EXPECT_EQ(login.at("loginName").rfind("\"tp_", 0), 0u) << "the account the service handed out";
    const std::string password = login.at("password").substr(1, login.at("password").size() - 2);
    EXPECT_EQ(password.size(), 16u);

    const LoginParam record = loginRecord();
    EXPECT_EQ(record.UserNameList, std::vector<std::wstring>{L"ann.lee@example.org"});
    EXPECT_EQ(record.LastUserName, L"ann.lee@example.org");
    EXPECT_EQ(record.AccountType, 2);
    EXPECT_TRUE(record.SavePwd);
    EXPECT_TRUE(record.AutoLogin);
    std::string stored;
    ASSERT_TRUE(rig_->store.get("Login", "UserPwd", stored));
    EXPECT_EQ(stored, password);

    // The next sign-in starts without the provider's cookie of this one: its first request
    // carries none, and none of its requests carries that one.
    const size_t second = provider_->requests().size();
    const Outcome again = signIn(false, "grant");
    EXPECT_TRUE(again.success);
    const std::vector<std::string> later = requestsSince(second);
    ASSERT_GE(later.size(), 2u);
    EXPECT_EQ(target(later[0]).rfind("/facebook/auth", 0), 0u);
    EXPECT_EQ(kvtest::jsonField(later[0], "cookie"), "");
    for (const std::string& r : later)
        EXPECT_EQ(kvtest::jsonField(r, "cookie").find(cookie), std::string::npos);
    const std::string token2 = kvtest::jsonField(later[0], "issued");
    ASSERT_FALSE(token2.empty());
    ASSERT_TRUE(waitLogins(2));

    const std::string logs = rig_->clientLog() + rig_->frameworkLog();
    EXPECT_NE(logs.find("third login, url chanage: "), std::string::npos) << "the log was read";
    EXPECT_EQ(logs.find(token), std::string::npos);
    EXPECT_EQ(logs.find(token2), std::string::npos);
}

// Facebook: the authorisation address ends with the pop-up display, the token follows "?#",
// and the names come from first_name and last_name. A Google token with nothing after it is
// the rest of the address.
TEST_F(ThirdLoginTest, FacebookAndATokenAtTheEnd) {
    size_t mark = provider_->requests().size();
    const Outcome facebook = signIn(false, "grant");
    EXPECT_TRUE(facebook.success);
    EXPECT_EQ(facebook.info.email, "bo.chen@example.org");
    EXPECT_EQ(facebook.info.firstName, "Bo");
    EXPECT_EQ(facebook.info.lastName, "Chen");
    EXPECT_EQ(facebook.info.locale, "zh_CN");
    EXPECT_EQ(facebook.info.accountType, 3);
    std::vector<std::string> seen = requestsSince(mark);
    const std::vector<std::string> auth = startingWith(seen, "/facebook/auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(target(auth[0]),
              "/facebook/"
              "auth?client_id=kv-test-facebook.apps.example&response_type=token&scope=email,public_profile"
              "&redirect_uri=" +
                  provider_->base() + "/facebook/callback&display=popup&auth_type=rerequest");
    std::vector<std::string> info = startingWith(seen, "/facebook/me");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(target(info[0]), "/facebook/me?fields=email,first_name,last_name,locale&oauth_token=" +
                                   kvtest::jsonField(auth[0], "issued"));
    ASSERT_TRUE(waitLogins(1));

    mark = provider_->requests().size();
    const Outcome tail = signIn(true, "grant_tail");
    EXPECT_TRUE(tail.success);
    seen = requestsSince(mark);
    info = startingWith(seen, "/google/userinfo/v2/me");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(target(info[0]), "/google/userinfo/v2/me?alt=json&oauth_token=" +
                                   kvtest::jsonField(startingWith(seen, "/google/auth").at(0), "issued"));
    ASSERT_TRUE(waitLogins(2));
}

// How each way a sign-in can end reaches the user: what the dialog reports, whether a box
// shows, and whether the welcome window comes back.
TEST_F(ThirdLoginTest, OutcomeTable) {
    // The user closes the dialog over the provider's consent page, once the page has loaded;
    // before that the page is kept as a screenshot.
    QElapsedTimer shown;
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/ui/main";
    fs::create_directories(shots);
    const std::string shot = shots + "/third_login_dialog.png";
    fs::remove(shot);
    const Step closeOverConsent = [&](KVThirdLoginWidget& dialog) {
        QWebEngineView* v = view(dialog);
        if (!v || overlay(dialog)->isSpinning() || v->url().path() != "/google/auth") return false;
        if (!shown.isValid()) {
            shown.start();
            // The dialog's frame, and the view on the program's one in-memory profile.
            EXPECT_EQ(dialog.size(), QSize(500, 600));
            EXPECT_EQ(dialog.windowTitle(), "Korvani");
            EXPECT_EQ(overlay(dialog)->size(), QSize(500, 600));
            EXPECT_EQ(v->geometry(), dialog.rect());
            EXPECT_TRUE(v->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(v->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_EQ(v->page()->profile(), KVWebEngineView::sharedProfile());
            EXPECT_TRUE(v->page()->profile()->isOffTheRecord());
            EXPECT_TRUE(v->page()->profile()->persistentStoragePath().isEmpty() ||
                        !fs::exists(v->page()->profile()->persistentStoragePath().toStdString()));
        }
        // Time for the engine to put the loaded page on the screen; the picture is for review.
        if (shown.elapsed() < 700) return false;
        kvtest::PeerProcess import(
            {"/usr/bin/import", "-display", thirdlogintest::g_display, "-window", "root", shot});
        import.waitExit(seconds(20));
        EXPECT_EQ(kvtest::screenshotFaults(&dialog, "third_login_dialog"), "");
        dialog.close();
        return true;
    };
    struct Row {
        const char* mode;
        Step step;
        bool success, userClose;
        const char* error;
        const char* box;  // nullptr: no box, the welcome window comes back
        int timeoutMs;
    } rows[] = {
        {"consent", closeOverConsent, false, true, "", nullptr, 60000},
        {"deny", {}, false, true, "", nullptr, 60000},
        {"stall", {}, false, false, "登录超时", "登录超时", 200},
        {"nonjson", {}, false, true, "", nullptr, 60000},
        {"nokeys", {}, true, false, "", "发生未知错误!", 60000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        hooks_.timeoutMs = row.timeoutMs;
        const Outcome out = signIn(true, row.mode, row.step);
        ASSERT_TRUE(out.closed);
        EXPECT_FALSE(out.forced);
        EXPECT_EQ(out.success, row.success);
        EXPECT_EQ(out.userClose, row.userClose);
        EXPECT_EQ(out.error, QString::fromUtf8(row.error));
        if (row.box) {
            EXPECT_EQ(waitBox(), QString::fromUtf8(row.box));
            EXPECT_EQ(states_, std::vector<int>{6});
            states_.clear();
            const auto c = QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange,
                                            [this](const StatusChange& s) { states_.push_back(s.type); });
            EXPECT_TRUE(answerBox());
            QObject::disconnect(c);
            EXPECT_EQ(states_, std::vector<int>{3}) << "the answer brings the welcome window back";
        } else {
            // The driver's request for the welcome state arrives within the handling of the
            // sign-in state's own request.
            EXPECT_EQ(states_, (std::vector<int>{3, 6}));
            EXPECT_TRUE(noBox());
        }
        EXPECT_TRUE(welcome_->isVisible());
    }
    EXPECT_TRUE(outcome_.success) << "the keyless answer still counts as the user information";
    EXPECT_EQ(outcome_.info.email, "");
    EXPECT_EQ(outcome_.info.accountType, 2);
    EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 0u);
}

// A redirect with an empty token loads nothing and starts no timer: the dialog waits for the
// user. Pages whose address holds the redirect or the user-information address only in its
// query hand in no token and are not read as the user.
TEST_F(ThirdLoginTest, DialogWaitsForTheUserWhenNoTokenComes) {
    struct Row {
        const char* mode;
        const char* path;  // where the view stays
    } rows[] = {
        {"empty_token", "/google/callback"},
        {"lure_token", "/other"},
        {"lure_userinfo", "/other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        hooks_.timeoutMs = 60000;
        const size_t mark = provider_->requests().size();
        bool quiet = false;
        const Outcome out = signIn(true, row.mode, [&](KVThirdLoginWidget& dialog) {
            QWebEngineView* v = view(dialog);
            if (!v || overlay(dialog)->isSpinning() || v->url().path() != QString::fromLatin1(row.path))
                return false;
            // From here on any load of the dialog's own would time out at once.
            hooks_.timeoutMs = 50;
            QSignalSpy finished(&dialog, &KVThirdLoginWidget::finishedLogin);
            quiet = kvtest::neverWithin(
                [&] {
                    QCoreApplication::processEvents();
                    return !finished.isEmpty() ||
                           !startingWith(requestsSince(mark), "/google/userinfo").empty();
                },
                milliseconds(600));
            dialog.close();
            return true;
        });
        EXPECT_TRUE(quiet);
        ASSERT_TRUE(out.closed);
        EXPECT_FALSE(out.forced);
        EXPECT_FALSE(out.success);
        EXPECT_TRUE(out.userClose);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.info.email, "");
        EXPECT_EQ(states_, (std::vector<int>{3, 6})) << "back to the welcome window";
        EXPECT_TRUE(startingWith(requestsSince(mark), "/google/userinfo").empty());
    }
}

// The next start signs in with the remembered Google account by itself, without the dialog;
// the sign-in pages left nothing of the web engine on disk. Shuts the process's web engine
// down, so it runs last.
TEST_F(ThirdLoginTest, NextStartSignsInWithoutTheDialog) {
    const Outcome out = signIn(true, "grant");
    ASSERT_TRUE(out.success);
    ASSERT_TRUE(waitLogins(1));
    ASSERT_TRUE(logins_[0].ok);
    const std::string stored = [] {
        std::string s;
        rig_->store.get("Login", "UserPwd", s);
        return s;
    }();
    ASSERT_FALSE(stored.empty());

    rig_->destroy();
    engineGone_ = true;
    const std::string config = apptest::readFile(rig_->appDir() + "/config.xml");
    // The Google account is the one remembered user name of the saved login section.
    EXPECT_NE(config.find("<UserName0>ann.lee@example.org</UserName0>"), std::string::npos) << config;
    EXPECT_EQ(config.find("<UserName1>"), std::string::npos);
    EXPECT_NE(config.find("<LastUserName>ann.lee@example.org</LastUserName>"), std::string::npos);
    EXPECT_NE(config.find("<AccountType>2</AccountType>"), std::string::npos);
    EXPECT_EQ(config.find(stored), std::string::npos) << "the password only in the credential store";
    for (const std::string& root : {thirdlogintest::g_home, rig_->appDir() + "/.."}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string p = entry.path().string();
            for (const char* name : {"QtWebEngine", "Cookies", "Local Storage", "Session Storage",
                                     "Visited Links", "GPUCache", "History", "Network Persistent State"})
                EXPECT_EQ(p.find(name), std::string::npos) << p;
        }
    }

    const int dialogs = built_;
    const size_t journal = service_->journal().size();
    logins_.clear();
    ASSERT_TRUE(rig_->start());
    // The contact client is one per process and stays with the first application object's
    // connection: only the service's sign-in is awaited here.
    ASSERT_TRUE(waitLogins(1, false));
    EXPECT_TRUE(logins_[0].ok);
    const std::vector<std::string> calls = journalSince(journal);
    ASSERT_EQ(calls.size(), 1u);
    const auto login = kvtest::journalFields(calls[0]);
    EXPECT_EQ(login.at("op"), "loginUser");
    EXPECT_EQ(login.at("loginName"), kvtest::jsonString("ann.lee@example.org"));
    EXPECT_EQ(login.at("password"), kvtest::jsonString(stored));
    EXPECT_EQ(built_, dialogs);
}

}  // namespace
