// A link's sign-in over the real web login against service/servers/soap_service.py (which knows the
// account "bob@x.org" with the password "secret") and the contact login against
// service/servers/im_server.py, on the synthetic credential store: the link's password reaches the
// service as the link carries it, and when the sign-in ends (signed in, or refused) the store
// and config.xml hold the user's own settings again; no log line holds the password or the
// link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "ServicesSupport.h"
#include "WebUrlSupport.h"
#include "app/flow/WebUrlMeet.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/actions/IAction.h"
#include "core/actions/LoginWebServiceAction.h"
#include "core/config/ConfConfig.h"
#include "core/config/ConfigRecords.h"
#include "core/container/IConfDataContainer.h"
#include "im/ImPeer.h"
#include "t5/MeetingStator.h"
#include "webservice/SpynePeer.h"

namespace {

using apptest::spinUntil;
using weburltest::link;

// The upper-case MD5 of "secret", the form the link carries and the service's login takes.
const char kDigest[] = "5EBE2294ECD0E0F08EAB7690D2A6EE69";
// cmd=2;account=bob@x.org;accountPwd=5EBE2294ECD0E0F08EAB7690D2A6EE69;inviteEmail=c@x.org,d@x.org
const char kHost[] =
    "Y21kPTI7YWNjb3VudD1ib2JAeC5vcmc7YWNjb3VudFB3ZD01RUJFMjI5NEVDRDBFMEYwOEVBQjc2OTBEMkE2RUU2OTtpbnZpdGVFbWFp"
    "bD1j"
    "QHgub3JnLGRAeC5vcmc=";
// cmd=2;account=bob@x.org;accountPwd=0123456789ABCDEF0123456789ABCDEF
const char kWrongPassword[] =
    "Y21kPTI7YWNjb3VudD1ib2JAeC5vcmc7YWNjb3VudFB3ZD0wMTIzNDU2Nzg5QUJDREVGMDEyMzQ1Njc4OUFCQ0RFRg==";

// The welcome pages' automatic sign-in with the stored login settings, as the sign-in window
// does it: the core's login action, its result on the hub.
class AutoSignIn : public IActionNotify {
public:
    explicit AutoSignIn(KorvaniApp& app) {
        action_.SetDataContainer(app.getContainer());
        action_.SetWebService(app.getWebService());
        action_.SetNotify(this);
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_ui_statusChange, &context_,
                         [this](const StatusChange& s) {
                             if (s.type == UIStatusWelcome && s.autoLogin)
                                 QTimer::singleShot(0, &context_, [this] { started = action_.Excute(); });
                         });
    }
    ~AutoSignIn() { action_.Cancel(); }

    // On the web-service worker: handed to the main thread, where the login window answers.
    void OnActionResult(int result, uint32_t) override {
        QMetaObject::invokeMethod(
            &context_,
            [result] { emit KVSignaler::instance()->sig_loginResponse(result == 0, QString(), false); },
            Qt::QueuedConnection);
    }

    bool started = false;

private:
    QObject context_;
    CLoginWebServiceAction action_;
};

// The <Login> section of a saved config.xml.
std::string loginSection(const std::string& file) {
    const size_t begin = file.find("<Login>");
    const size_t end = file.find("</Login>");
    if (begin == std::string::npos || end == std::string::npos) return std::string();
    return file.substr(begin, end - begin);
}

class WebUrlSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(soap.ready()) << soap.log();
        ASSERT_TRUE(im.started()) << im.why();
        std::string config = weburltest::configWithHost(soap.endpoint());
        config.replace(config.find("127.0.0.1:9</ImServices>"), 11,
                       "127.0.0.1:" + std::to_string(im.dataPort()));
        rig = std::make_unique<apptest::AppRig>(config);
        rig->seams.meetingCore = [this] { return new apptest::FakeMeetingCore(core); };
        ASSERT_TRUE(rig->start());
        MeetingStator::instance()->clear();
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_startRequest, &receiver,
                         [this](MeetingRequest) { ++starts; });

        // The user's own settings: a remembered account with its password, no automatic sign-in.
        config_ = dynamic_cast<CConfConfig*>(rig->app().getContainer()->GetConfConfig());
        ASSERT_NE(config_, nullptr);
        LoginParam login;
        config_->ReadLoginParam(login);
        login.UserNameList = {L"me@y.org", L"old@y.org"};
        login.LastUserName = L"me@y.org";
        login.UserPwd = "my own";
        login.SavePwd = 1;
        login.AutoLogin = 0;
        login.IsNeedMD5Encode = 1;
        config_->WriteLoginParam(login);
        earlierFile = savedLogin();
        ASSERT_FALSE(earlierFile.empty());
        ASSERT_EQ(storedPassword(), "my own");
        signIn = std::make_unique<AutoSignIn>(rig->app());
    }
    void TearDown() override {
        signIn.reset();
        rig.reset();
    }

    std::string savedLogin() {
        config_->FlushSaves();
        return loginSection(apptest::readFile(rig->appDir() + "/config.xml"));
    }
    std::string storedPassword() {
        std::string secret;
        return rig->store.get("Login", "UserPwd", secret) ? secret : std::string("<none>");
    }
    LoginParam login() {
        LoginParam l;
        config_->ReadLoginParam(l);
        return l;
    }
    // No log line holds the password, the payload or the parameter text.
    void expectLogsClean(const char* payload) {
        const std::string logs = rig->clientLog() + rig->frameworkLog();
        EXPECT_EQ(logs.find(kDigest), std::string::npos);
        EXPECT_EQ(logs.find("5ebe2294ecd0e0f08eab7690d2a6ee69"), std::string::npos);
        EXPECT_EQ(logs.find("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(logs.find(payload), std::string::npos);
        EXPECT_EQ(logs.find(std::string(payload).substr(0, 24)), std::string::npos);
        EXPECT_EQ(logs.find("accountPwd"), std::string::npos);
    }

    kvtest::SpynePeer soap{R"({"accounts": {"bob@x.org": "secret"}})"};
    imtest::ImPeer im;
    std::shared_ptr<apptest::FakeCoreState> core = std::make_shared<apptest::FakeCoreState>();
    std::unique_ptr<apptest::AppRig> rig;
    std::unique_ptr<AutoSignIn> signIn;
    CConfConfig* config_ = nullptr;
    std::string earlierFile;
    QObject receiver;
    int starts = 0;
};

TEST_F(WebUrlSignIn, AfterTheLinksSignInTheUsersOwnPasswordIsBackAndTheMeetingStarts) {
    rig->app().getWebUrlMeet()->webUrlProcess(link(kHost));
    EXPECT_EQ(storedPassword(), kDigest) << "the welcome pages sign in with it";
    ASSERT_TRUE(spinUntil([&] { return starts == 1; }, std::chrono::seconds(20))) << im.transcript();
    ASSERT_TRUE(rig->app().isLogin());

    // The service got the password as the link carries it, under the link's account.
    const auto logins = apptest::callsOf(soap.journal(), "loginUser");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].values["loginName"].toString(), "bob@x.org");
    EXPECT_EQ(logins[0].values["password"].toString(), kDigest);

    // Signed in: the store and the automatic sign-in are the user's again; the names are the
    // signed-in account's while it stays signed in.
    EXPECT_EQ(storedPassword(), "my own");
    LoginParam l = login();
    EXPECT_EQ(l.SavePwd, 1);
    EXPECT_EQ(l.AutoLogin, 0);
    EXPECT_EQ(l.IsNeedMD5Encode, 1);
    EXPECT_EQ(l.UserPwd, "my own");
    ASSERT_FALSE(l.UserNameList.empty());
    EXPECT_EQ(l.UserNameList.front(), L"bob@x.org");

    // Its sign-out leaves config.xml exactly as the user had it.
    emit KVSignaler::instance()->sig_logoutResponse(true, false);
    EXPECT_EQ(savedLogin(), earlierFile);
    EXPECT_EQ(storedPassword(), "my own");
    expectLogsClean(kHost);

    // The same link again, and the program ends while the link's account is signed in: the
    // shutdown saves the user's settings, not the link's.
    rig->app().getWebUrlMeet()->webUrlProcess(link(kHost));
    ASSERT_TRUE(spinUntil([&] { return starts == 2; }, std::chrono::seconds(20))) << im.transcript();
    EXPECT_EQ(apptest::callsOf(soap.journal(), "loginUser").size(), 2u);
    const std::string file = rig->appDir() + "/config.xml";
    rig->destroy();
    EXPECT_EQ(loginSection(apptest::readFile(file)), earlierFile);
    EXPECT_EQ(storedPassword(), "my own");
}

TEST_F(WebUrlSignIn, ALinkWithAWrongPasswordLeavesTheUsersSettingsAndStartsNothingLater) {
    QObject watcher;
    bool refused = false;
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_loginResponse, &watcher,
                     [&](bool ok, QString, bool) { refused = !ok; });
    rig->app().getWebUrlMeet()->webUrlProcess(link(kWrongPassword));
    ASSERT_TRUE(spinUntil([&] { return refused; }, std::chrono::seconds(20))) << soap.log();
    EXPECT_EQ(savedLogin(), earlierFile);
    EXPECT_EQ(storedPassword(), "my own");
    const LoginParam l = login();
    EXPECT_EQ(l.UserNameList, (std::vector<std::wstring>{L"me@y.org", L"old@y.org"}));
    EXPECT_EQ(l.LastUserName, L"me@y.org");

    // A sign-in of the user's own account later runs nothing of the link.
    rig->app().slot_loginImSucess(true);
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(starts, 0);
    MessageboxManage::instance()->clearAll();
    expectLogsClean(kWrongPassword);
}

}  // namespace
