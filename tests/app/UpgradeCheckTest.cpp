// The version check with the real application object, framework and web-service runner,
// against tests/peers/soap_canned_server.py (canned answers), a listener that holds its answer
// back, and service/servers/soap_service.py; then the controller's decision on the outcome.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UpgradeTestSupport.h"
#include "app/database/TbUpgrade.h"
#include "app/shell/KorvaniApp.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeImpl.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRig;
using apptest::spinUntil;
using upgradetest::RecordingNotify;
using upgradetest::upgradeConfig;

// Puts its arguments into the XML unescaped, so they must already be valid element text.
std::string versionAnswer(const std::string& code, const std::string& upgrade, const std::string& version,
                          const std::string& url = "https://download.example/k.dmg") {
    std::string out = "<r:code>" + code + "</r:code>";
    // An empty upgrade text still yields an empty element when the code is "0", but no element at
    // all for other codes. So ("0", "") tests an empty value, while ("666", "") tests a missing
    // one.
    if (!upgrade.empty() || code == "0") out += "<r:upgrade>" + upgrade + "</r:upgrade>";
    out += "<r:versionNum>" + version + "</r:versionNum><r:adress>" + url + "</r:adress>";
    return kvtest::envelope11("<k:getClientVersionResponse><k:out>" + out +
                              "</k:out></k:getClientVersionResponse>");
}

// One check through the action; the reports it gave within `settle` after the first.
std::vector<int> checkOnce(kvUpgradeAction& action, RecordingNotify& notify,
                           std::chrono::milliseconds settle = std::chrono::milliseconds(150)) {
    // Clearing first lets one notify object serve a whole row of checks: what is returned belongs
    // to this check alone.
    notify.results.clear();
    EXPECT_TRUE(action.Excute());
    EXPECT_TRUE(spinUntil([&] { return !notify.results.empty(); }));
    // The condition is never true, so this waits out the whole of `settle`. A second report in
    // that time joins the vector and fails the callers' comparison with a single result.
    spinUntil([] { return false; }, settle);
    return notify.results;
}

TEST(UpgradeCheck, CannedAnswersGiveOneResultEach) {
    kvtest::CannedSoapServer canned;
    ASSERT_TRUE(canned.ready());
    AppRig rig(upgradeConfig(canned.endpoint()));
    // The start-up check depends on the network state, so it is set before start(); the reports
    // counted below should come from the action alone.
    rig.networkState = 0;
    ASSERT_TRUE(rig.start());
    kvUpgradeAction action;
    RecordingNotify notify;
    action.setNotify(&notify);

    struct Case {
        std::string body;
        int status;
        int expected;
    };
    const std::string fault = kvtest::envelope11(
        "<s:Fault><faultcode>s:Server</faultcode><faultstring>broken</faultstring></s:Fault>");
    // With code "0" the upgrade text picks the result: "", "abc" and " 0" count like "0" and give
    // 2, "+1" counts like "1" and gives 3, while "2" and "-1" give 1. Bad versions and a URL that
    // is not http or https also give 1, even with a good code. The rows with bad versions follow
    // the good ones, so the version left in the hub at the end shows whether a failed answer
    // overwrote it.
    const Case cases[] = {
        {versionAnswer("0", "0", "3.9.1"), 200, 2},
        {versionAnswer("0", "", "3.9.1"), 200, 2},
        {versionAnswer("0", "abc", "3.9.1"), 200, 2},
        {versionAnswer("0", " 0", "3.9.1"), 200, 2},
        {versionAnswer("0", "1", "3.9.1"), 200, 3},
        {versionAnswer("0", "+1", "3.9.1"), 200, 3},
        {versionAnswer("0", "2", "3.9.1"), 200, 1},
        {versionAnswer("0", "-1", "3.9.1"), 200, 1},
        {versionAnswer("666", "", "3.9.1"), 200, 4},
        {versionAnswer("999", "", "3.9.1"), 200, 1},
        {fault, 500, 1},
        {"<html><body>Internal Server Error</body></html>", 500, 1},
        {kvtest::envelope11("<k:getClientVersionResponse></k:getClientVersionResponse>"), 200, 1},
        {versionAnswer("0", "0", ""), 200, 1},
        {versionAnswer("0", "0", "../x"), 200, 1},
        {versionAnswer("0", "1", "a/b"), 200, 1},
        {versionAnswer("0", "1", "3.9.1", "ftp://download.example/k.dmg"), 200, 1},
    };
    // The same action and notify object run through all rows, so state left by one answer would
    // show up in the next result.
    for (const Case& c : cases) {
        canned.serve("getClientVersion", c.body, c.status);
        EXPECT_EQ(checkOnce(action, notify), std::vector<int>{c.expected}) << c.body << " status " << c.status;
    }
    // The request carries the product's client type, the language and the build.
    const std::string request = canned.request("getClientVersion");
    // The searches cover just the value and the start of its closing tag, so they hold whatever
    // element names or namespace prefixes the request uses.
    EXPECT_NE(request.find(">1</"), std::string::npos) << request;
    EXPECT_NE(request.find(">zh</"), std::string::npos) << request;
    EXPECT_NE(request.find(">30000</"), std::string::npos) << request;
    // A good answer was kept in the hub, a failed one left it alone.
    EXPECT_EQ(singletonReciver::instance()->getUpgradeData().versionNum, "3.9.1");
}

// Each row spoils one input: the language number, the build text or the product. The build "30x"
// shows that a leading number is not enough, and "kvmac001" that the product is matched with
// regard to case.
TEST(UpgradeCheck, WhatCannotBeAskedFailsAtOnceWithItsLogLine) {
    struct Case {
        std::string product;
        std::string build;
        int language;
        const char* line;
    };
    const Case cases[] = {
        {"KVMAC001", "30000", 3, "connect2server unknown language"},
        {"KVMAC001", "30x", 2, "connect2server parse buildNum failed"},
        {"kvmac001", "30000", 2, "connect2server unknown productID"},
    };
    // A long time-out: a result within the wait below came at once.
    kvClientUpgrade::setTimeoutMs(60000);
    for (const Case& c : cases) {
        // The product, build and language reach the application through the rig's configuration,
        // so every row needs a rig of its own.
        AppRig rig(upgradeConfig("http://127.0.0.1:9/kvmeetingApi/kvService", c.product, c.build, c.language));
        rig.networkState = 0;
        ASSERT_TRUE(rig.start());
        kvUpgradeAction action;
        RecordingNotify notify;
        action.setNotify(&notify);
        ASSERT_TRUE(action.Excute());
        // Five seconds against a time-out of sixty: a check that really went out and waited for an
        // answer could not pass here by timing out.
        EXPECT_TRUE(spinUntil([&] { return !notify.results.empty(); }, std::chrono::seconds(5))) << c.line;
        EXPECT_EQ(notify.results, std::vector<int>{1}) << c.line;
        // The log is polled separately because its line need not be readable yet at the moment the
        // result arrives.
        EXPECT_TRUE(spinUntil([&] { return rig.frameworkLog().find(c.line) != std::string::npos; }))
            << c.line << "\n"
            << rig.frameworkLog();
    }
    // The time-out is static and outlives this test, so it is put back for the tests that follow.
    kvClientUpgrade::setTimeoutMs(15000);
}

TEST(UpgradeCheck, SilenceFailsAfterTheTimeOutAndTheLateAnswerIsIgnored) {
    // The port is chosen before the listener exists because the rig needs the address in its
    // configuration from the start.
    const int port = kvtest::freeLoopbackPort();
    AppRig rig(upgradeConfig("http://127.0.0.1:" + std::to_string(port) + "/kvmeetingApi/kvService"));
    rig.networkState = 0;
    ASSERT_TRUE(rig.start());
    // Takes the request and answers only when told; made once the application object runs
    // the main thread's events.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, quint16(port)));
    // Set by the connection handler below and still null until a client has connected. The socket
    // belongs to the listener, so it must not be deleted here.
    QTcpSocket* held = nullptr;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] { held = listener.nextPendingConnection(); });
    kvClientUpgrade::setTimeoutMs(300);
    // A marker that the late answer does not contain: its upgrade text is "1", so storing that
    // answer would replace "before".
    UpgradeData before;
    before.upgrade = "before";
    singletonReciver::instance()->setUpgradeData(before);
    kvUpgradeAction action;
    RecordingNotify notify;
    action.setNotify(&notify);
    ASSERT_TRUE(action.Excute());
    ASSERT_TRUE(spinUntil([&] { return !notify.results.empty(); }));
    EXPECT_EQ(notify.results, std::vector<int>{1});
    // The time-out result can arrive before the listener's own event has been handled, so the test
    // waits for the socket before writing to it.
    ASSERT_TRUE(spinUntil([&] { return held != nullptr; }));
    held->write(QByteArray::fromStdString(kvtest::httpAnswer(200, versionAnswer("0", "1", "3.9.1"))));
    held->flush();
    // Either the client has already closed the connection or the bytes have left the socket. Both
    // end the wait, since a client that gave up is as valid here as one that still receives.
    ASSERT_TRUE(spinUntil([&] { return held->state() != QAbstractSocket::ConnectedState || held->bytesToWrite() == 0; }));
    EXPECT_TRUE(kvtest::neverWithin(
        [&] {
            // Events must be processed inside the condition, or a late report could never be
            // delivered and the check would pass for the wrong reason. The limit is more than one
            // because the time-out has already reported once.
            QCoreApplication::processEvents();
            return notify.results.size() > 1;
        },
        std::chrono::milliseconds(800)));
    // Nor was the late answer stored.
    EXPECT_EQ(singletonReciver::instance()->getUpgradeData().upgrade, "before");
    kvClientUpgrade::setTimeoutMs(15000);
}

// Build 30000 is older than the served 3.9.1.30901. The result is 3, the same that the canned
// upgrade text "1" gives, this time from an answer the test did not write.
TEST(UpgradeCheck, TheServiceOffersItsVersionToAnOlderBuild) {
    kvtest::SpynePeer peer;
    ASSERT_TRUE(peer.ready()) << peer.log();
    AppRig rig(upgradeConfig(peer.endpoint(), "KVWIN001", "30000", 1));
    rig.networkState = 0;
    ASSERT_TRUE(rig.start());
    kvUpgradeAction action;
    RecordingNotify notify;
    action.setNotify(&notify);
    EXPECT_EQ(checkOnce(action, notify), std::vector<int>{3});
    EXPECT_EQ(singletonReciver::instance()->getUpgradeData().versionNum, "3.9.1.30901");
}

// The controller's decision on a check outcome, with the upgrade row of a copy of the built
// database.
class UpgradeDecision : public ::testing::Test {
protected:
    // The database copy is put in place before start(), so that the application finds it when it
    // comes up. The hub is a singleton, so its flags are reset here as well as in TearDown.
    void SetUp() override {
        fs::create_directories(rig.appDir() + "/database");
        fs::copy_file(KV_BUILT_DATABASE, rig.appDir() + "/database/korvani.db");
        rig.networkState = 0;
        ASSERT_TRUE(rig.start());
        hub->setManualCheckUpgrade(false);
        QObject::connect(hub, &singletonReciver::sgl_checkUpgradeFinish, &context,
                         [this](bool noNeed) { finishes.push_back(noNeed); });
        UpgradeData data;
        // The version that the rows of the test compare with the stored "no prompt" version.
        data.versionNum = "3.9.1";
        data.explains = "Fixes";
        hub->setUpgradeData(data);
    }
    void TearDown() override {
        hub->setManualCheckUpgrade(false);
        hub->setMustUpgrade(false);
        rig.destroy();
    }
    AppRig rig;
    singletonReciver* hub = singletonReciver::instance();
    // Receiver of the hub connection. The hub outlives the fixture, so tying the lambda to this
    // object ends the connection with the test.
    QObject context;
    std::vector<bool> finishes;
};

// The prompt is skipped when four things hold together: the stored version equals the offered
// 3.9.1, the flag is set, the check is automatic and the update is not mandatory. The first row
// has all four, and each later row breaks exactly one.
TEST_F(UpgradeDecision, TheReminderSkipsOnlyAnAutomaticCheckOfTheSameVersion) {
    struct Case {
        const char* noPromptVersion;
        bool flag;
        bool manual;
        bool mandatory;
        bool prompted;
    };
    const Case cases[] = {
        {"3.9.1", true, false, false, false},
        {"3.9.1", true, true, false, true},
        {"3.9.0", true, false, false, true},
        {"3.9.1", false, false, false, true},
        {"3.9.1", true, false, true, true},
    };
    UpgradeImpl* upgrade = rig.app().getUpgradeImpl();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.noPromptVersion) + (c.flag ? " flag" : "") + (c.manual ? " manual" : "") +
                     (c.mandatory ? " mandatory" : ""));
        // The rows share one prompt window, so it is hidden first; otherwise a window left open by
        // the previous row would pass for a new one.
        upgrade->prompt().hide();
        finishes.clear();
        ASSERT_TRUE(tbUpgrade::instance()->setLastNoPromptVersion(c.noPromptVersion));
        ASSERT_TRUE(tbUpgrade::instance()->setPromptData(c.flag));
        hub->setManualCheckUpgrade(c.manual);
        upgrade->onNeedUpdate(UPDATE_RESULT_ADVICEUPDATE, c.mandatory);
        EXPECT_EQ(upgrade->prompt().isVisible(), c.prompted);
        // A skipped prompt ends the check at once with false, meaning that an update was not ruled
        // out. A shown prompt leaves the check open until the user answers.
        EXPECT_EQ(finishes, c.prompted ? std::vector<bool>{} : std::vector<bool>{false});
        EXPECT_EQ(hub->isMustUpgrade(), c.mandatory);
        if (c.prompted) {
            // For a mandatory update the reminder box is hidden, as there is nothing to put off.
            EXPECT_EQ(upgrade->prompt().getNoticeChkBox()->isVisible(), !c.mandatory);
        }
    }
    upgrade->prompt().hide();
    finishes.clear();
    // Neither call opens the window, and both end the check: the failed connection with false, the
    // missing need for an update with true.
    upgrade->onNeedUpdate(UPDATE_RESULT_CONNECTFAILED, false);
    upgrade->onDonotNeedUpdate();
    EXPECT_EQ(finishes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(upgrade->prompt().isVisible());
}

}  // namespace
