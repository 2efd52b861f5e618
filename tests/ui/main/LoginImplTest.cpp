// The sign-in service with the real core actions and web-service client against the SOAP peer
// with an accounts fixture: form checks, what is stored, what is sent, the result texts and
// their thread, and sign-out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <chrono>
#include <string>
#include <vector>

#include "app/hub/KVSignaler.h"
#include "core/wsactions/WebActionTestSupport.h"
#include "support/TestSupport.h"
#include "ui/main/LoginImpl.h"
#include "app/shell/KVErrorMessage.h"
#include "webservice/SpynePeer.h"

using namespace kvtest;

namespace {

// Every Qt log line of the process, for the check that no secret is written.
std::vector<std::string>& logLines() {
    // The list is a function-local static, so it exists from the first call on and keeps its lines
    // across tests; SignInTable clears it before it starts capturing.
    static std::vector<std::string> lines;
    return lines;
}
// Has the signature qInstallMessageHandler() expects. While it is installed it replaces Qt's own
// output, so a message ends up in the list and not on the console.
void recordLog(QtMsgType, const QMessageLogContext&, const QString& text) {
    logLines().push_back(text.toStdString());
}

const char kAccount[] = "u@example.org";
const char kPassword[] = "s3cret-\xc3\xa4";  // the UTF-8 bytes are hashed, not the Latin-1 ones

// One sig_loginResponse: its three arguments in the signal's order, then whether the slot ran on
// the application object's thread.
struct Response {
    bool ok;
    QString text;
    bool third;
    bool onMain;
};

// Records every sig_loginResponse and sig_logoutResponse of the hub.
class HubRecorder : public QObject {
public:
    HubRecorder() {
        // Passing `this` as context ends the connection when the recorder dies. The hub is a
        // singleton shared by the tests, so without it a later signal would call a lambda whose
        // recorder is gone.
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_loginResponse, this,
                         [this](bool ok, QString text, bool third) {
                             logins.push_back({ok, text, third, QThread::currentThread() == qApp->thread()});
                         });
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_logoutResponse, this,
                         [this](bool ok, bool arg) { logouts.push_back({ok, arg}); });
    }
    std::vector<Response> logins;
    std::vector<std::pair<bool, bool>> logouts;
};

// One peer serves the whole suite, while hub recorder, core fixture and service are new for each
// test. login_ is declared last and so destroyed first, before the fixture whose container and
// service it was given.
class LoginImplTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = new SpynePeer(std::string("{\"accounts\": {\"") + kAccount + "\": \"" + kPassword +
                              "\"}, \"delayMs\": 300}");
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(peer_->ready()) << peer_->log();
        fixture_ = std::make_unique<ActionFixture>(peer_->endpoint());
        login_.init(fixture_->container.get(), fixture_->service.get(), LoginImpl::Shell{});
    }
    void TearDown() override {
        // The runner goes before the service, so no late reply reaches it.
        fixture_->service.reset();
    }
    // Pumps both main loops until `n` sign-in results arrived.
    bool waitLogins(size_t n) {
        // Both loops are pumped inside the condition because a result may need either one to get
        // through. The test is `>=`, so a caller that needs an exact count must check it
        // afterwards; after 20 seconds the wait gives up.
        return waitFor(
            [&] {
                fixture_->main.drain();
                QCoreApplication::processEvents();
                return hub_.logins.size() >= n;
            },
            std::chrono::seconds(20));
    }
    // Returns a copy, so it must be called again after each action to see what that action stored.
    LoginParam record() { return fixture_->login(); }

    static SpynePeer* peer_;
    HubRecorder hub_;
    std::unique_ptr<ActionFixture> fixture_;
    LoginImpl login_;
};
SpynePeer* LoginImplTest::peer_ = nullptr;

// The first three rows fail the form check: nothing is sent and the stored names stay. The last
// three reach the peer, and the typed user replaces the stored names even when the sign-in is
// refused.
TEST_F(LoginImplTest, SignInTable) {
    logLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLog);
    struct Row {
        const char* user;
        std::string password;
        bool ok;
        const char* text;
        bool recordChanges;
    } rows[] = {
        {"a@b", "x", false, "请输入正确的邮箱", false},
        {"a@b.museum", "x", false, "请输入正确的邮箱", false},
        {kAccount, "", false, "用户名密码为空", false},
        {kAccount, kPassword, true, "", true},
        {kAccount, "wrong", false, "账号或者密码错误", true},
        {"nobody@example.org", "x", false, "你输入的用户不存在", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.user) + " / " + row.password);
        // Each row starts from two old names, so a list of one shows that the record was replaced
        // and a list of two that it was left alone.
        fixture_->editLogin([](LoginParam& p) {
            p.UserNameList = {L"old@example.org", L"older@example.org"};
            p.LastUserName = L"old@example.org";
        });
        // Results and journal lines pile up over the rows, and the journal over the whole suite,
        // so each row compares with the counts taken just before it.
        const size_t before = hub_.logins.size();
        const size_t journalBefore = peer_->journal().size();
        login_.normalLogin(QString::fromUtf8(row.user), QString::fromStdString(row.password));
        ASSERT_TRUE(waitLogins(before + 1));
        const Response& r = hub_.logins.back();
        EXPECT_EQ(row.ok, r.ok);
        EXPECT_EQ(QString::fromUtf8(row.text), r.text);
        EXPECT_FALSE(r.third);
        EXPECT_TRUE(r.onMain);
        const LoginParam p = record();
        if (row.recordChanges) {
            ASSERT_EQ(1u, p.UserNameList.size());
            EXPECT_EQ(wide(row.user), p.UserNameList[0]);
            EXPECT_EQ(wide(row.user), p.LastUserName);
            // The record holds the password as typed, while the request carries only its
            // upper-case MD5 digest, checked below.
            EXPECT_EQ(row.password, p.UserPwd);
            const auto lines = peer_->journal();
            ASSERT_EQ(journalBefore + 1, lines.size());
            const auto fields = journalFields(lines.back());
            EXPECT_EQ(jsonString(pythonMd5Upper(row.password)), fields.at("password"));
        } else {
            EXPECT_EQ(2u, p.UserNameList.size());
            EXPECT_EQ(L"old@example.org", p.LastUserName);
            EXPECT_EQ(journalBefore, peer_->journal().size());
        }
    }
    // Restored before the loop below, since a line logged during the loop would grow the vector
    // being iterated.
    qInstallMessageHandler(previous);
    // With an empty list the loop would pass without having checked anything.
    ASSERT_FALSE(logLines().empty()) << "the log was captured";
    const std::string digest = pythonMd5Upper(kPassword);
    for (const std::string& line : logLines()) {
        EXPECT_EQ(std::string::npos, line.find(kPassword)) << line;
        EXPECT_EQ(std::string::npos, line.find(digest)) << line;
    }
}

TEST(LoginResultTexts, ResultTable) {
    // 0 gives an empty text, as SignInTable expects for a successful sign-in; 62 and 63 give the
    // texts it expects for an unknown user and a wrong password.
    const std::pair<int, const char*> rows[] = {
        {0, ""},          {-65536, "连接到服务器失败!"}, {62, "你输入的用户不存在"}, {63, "账号或者密码错误"},
        {999, "系统错误"}, {65536, "网络错误"},          {-5, "发生未知错误!"},
    };
    for (const auto& row : rows) EXPECT_EQ(QString::fromUtf8(row.second), KVErrorMessage::WebServiceResultToMsg(row.first)) << row.first;
}

// The second argument selects the action: 2 and 7 must stay silent whether the result is an error
// or 0, and 1 must be reported.
TEST_F(LoginImplTest, OnlyLoginResultsAreReported) {
    login_.OnActionResult(63, 2);
    login_.OnActionResult(0, 7);
    // Delivers anything already queued, so that an empty list means nothing was sent rather than
    // not yet delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub_.logins.empty());
    login_.OnActionResult(63, 1);
    ASSERT_TRUE(waitLogins(1));
    EXPECT_EQ(QString::fromUtf8("账号或者密码错误"), hub_.logins[0].text);
}

// Auto-login survives only when credentials are kept for account type 1; type 2 keeps the password
// but loses auto-login.
TEST_F(LoginImplTest, LogoutForgetsOrKeepsTheCredentials) {
    struct Row {
        const char* what;
        int accountType;
        bool keep;
        bool autoLogin, savePwd;
        std::string pwd;
    } rows[] = {
        {"forget", 1, false, false, false, ""},
        {"keep own account", 1, true, true, true, "digest"},
        {"keep Google account", 2, true, false, true, "digest"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both flags start on and a password is stored, so every value that logout clears shows as
        // a change.
        fixture_->editLogin([&](LoginParam& p) {
            p.AccountType = row.accountType;
            p.AutoLogin = 1;
            p.SavePwd = 1;
            p.UserPwd = "digest";
            p.IsNeedMD5Encode = 0;
            p.LastUserName = L"u@example.org";
        });
        const size_t before = hub_.logouts.size();
        login_.logout(row.keep);
        // Checked without pumping a loop: the sign-out must be reported before logout() returns.
        ASSERT_EQ(before + 1, hub_.logouts.size());
        EXPECT_EQ(std::make_pair(true, row.keep), hub_.logouts.back());
        const LoginParam p = record();
        EXPECT_EQ(row.autoLogin, bool(p.AutoLogin));
        EXPECT_EQ(row.savePwd, bool(p.SavePwd));
        EXPECT_EQ(row.pwd, p.UserPwd);
        // Forgetting turns the flag back on; keeping leaves it at 0 beside the kept "digest".
        EXPECT_EQ(!row.keep, bool(p.IsNeedMD5Encode));
        // The file never holds the password; the store holds it exactly while it is kept.
        EXPECT_EQ(std::string::npos, fixture_->conf.configFile().find("digest"));
        std::string stored;
        EXPECT_EQ(row.keep, fixture_->conf.store().get("Login", "UserPwd", stored));
    }
}

// A loginUser that the peer answers after the sign-out (it waits delayMs) changes nothing: the
// attempt begun after the sign-out is answered later on the same queue and is the only result.
TEST_F(LoginImplTest, AnswerAfterLogoutIsDropped) {
    // This attempt has the right password, so its answer would be a success with an empty text. No
    // loop is pumped before the sign-out, and the wrong-password text below can only come from the
    // second attempt.
    login_.normalLogin(QString::fromUtf8(kAccount), QString::fromUtf8(kPassword));
    login_.logout(false);
    login_.normalLogin(QString::fromUtf8(kAccount), "wrong");
    ASSERT_TRUE(waitLogins(1));
    // waitLogins() also accepts more than one result, so the exact count is checked here.
    ASSERT_EQ(1u, hub_.logins.size());
    EXPECT_EQ(QString::fromUtf8("账号或者密码错误"), hub_.logins[0].text);
    EXPECT_EQ(1u, hub_.logouts.size());
}

}  // namespace
