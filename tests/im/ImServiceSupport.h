// The fixture of the service object's and the contact store's tests: one scripted contact
// server (service/servers/im_server.py) for the whole test binary, since the service object and
// the store live for the whole process; a recording shell per test; the program's folder
// pointed at a temporary folder, so that the store's files land there; and Debian's sqlite3
// program to read and seed those files.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "im/FakeImShell.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImMicroservice.h"
#include "im/ImPeer.h"
#include "im/ImQtSupport.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace imtest {

// The identifier every log-in carries: the hardware address of the one interface the tests
// let the client see.
constexpr const char* kServiceIdentifier = "02:11:22:33:44:66";

class ImServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before the service object exists: its protocol client picks the identifier once.
        Im::setNetworkInterfaceLister([] {
            return QList<Im::ImNetworkInterface>{{"eth0", kServiceIdentifier, "eth0", false}};
        });
        if (!s_peer) s_peer = std::make_unique<ImPeer>();
    }

    void SetUp() override {
        ASSERT_TRUE(s_peer->started()) << s_peer->why();
        sqlite3_ = QString::fromStdString(kvtest::findProgram("sqlite3"));
        ASSERT_FALSE(sqlite3_.isEmpty()) << "sqlite3 is not installed (scripts/setup-deps.sh)";
        ASSERT_TRUE(peer().order(R"({"op": "reset"})"));
        platform::setExecutableDirOverride(exeDir_.path());
        shell.setAccountUserId(1001);
        ImMicroservice* client = ImBizService::instance()->microservice();
        client->setTimeoutTime(3000);
        client->setHeartbeatTime(600000);
        mark = peer().mark();
    }

    void TearDown() override { platform::setExecutableDirOverride(""); }

    static ImPeer& peer() { return *s_peer; }
    static ImBizService* biz() { return ImBizService::instance(); }

    // Login settings that name the scripted server.
    static LoginParam serverLogin(const std::string& password = "abc") {
        LoginParam login;
        login.ImServiceAddr = L"127.0.0.1:" + std::to_wstring(peer().dataPort());
        login.UserPwd = password;
        login.IsNeedMD5Encode = 1;
        return login;
    }

    // Signs in with `login` through init() and waits until the server has the log-in and the
    // client has handled its answer (the store's handling of it included).
    ::testing::AssertionResult signIn(const LoginParam& login) {
        shell.setLoginParam(login);
        const size_t before = peer().requests(256, mark).size();
        QObject context;
        bool answered = false;
        QObject::connect(
            biz(), &ImBizService::sgl_userLogin, &context,
            [&](bool, Im::User::UserLoginRsp, bool reconnect) { answered = answered || !reconnect; });
        biz()->init();
        if (!waitRequests(256, before + 1))
            return ::testing::AssertionFailure() << "no log-in reached the server\n" << peer().transcript();
        if (!spinUntil([&] { return answered; }))
            return ::testing::AssertionFailure() << "the log-in was not answered\n" << peer().transcript();
        return ::testing::AssertionSuccess();
    }

    // Waits until the server has `n` requests of `command` since the test's mark.
    bool waitRequests(int command, size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return spinUntil([&] { return peer().requests(command, mark).size() >= n; }, limit);
    }
    std::vector<std::string> requests(int command) const { return peer().requests(command, mark); }

    // Sends a request and waits for its answer: the server has every earlier request by
    // then, and the client has handled every earlier answer.
    ::testing::AssertionResult barrier() {
        QObject context;
        bool answered = false;
        QObject::connect(biz(), &ImBizService::sgl_queryUserInfo, &context,
                         [&](bool, Im::User::UserGetInfoRsp&) { answered = true; });
        if (!biz()->queryUserInfo()) return ::testing::AssertionFailure() << "the barrier was not sent";
        if (!spinUntil([&] { return answered; }))
            return ::testing::AssertionFailure() << "the barrier was not answered";
        return ::testing::AssertionSuccess();
    }

    bool order(const std::string& json) {
        const bool ok = peer().order(json);
        EXPECT_TRUE(ok) << json;
        return ok;
    }

    // The store's folder and files in this test's program folder.
    std::string databaseDir() const { return exeDir_.file("database"); }
    std::string contactsFile(uint32_t account = 1001) const {
        return databaseDir() + "/contacts_" + std::to_string(account) + ".db";
    }
    const kvtest::TempDir& exeDir() const { return exeDir_; }

    // Runs the sqlite3 program on `file` with `args`; its output lines.
    QStringList sqlite(const std::string& file, const QStringList& args) {
        QProcess p;
        p.start(sqlite3_, QStringList{QString::fromStdString(file)} + args);
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    FakeImShell shell;
    LogCapture log;
    size_t mark = 0;

private:
    inline static std::unique_ptr<ImPeer> s_peer;
    kvtest::TempDir exeDir_;
    QString sqlite3_;
};

}  // namespace imtest
