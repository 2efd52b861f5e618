// The settings dialog's OK against peers that are not the client's code: the device's
// resolution against the scripted relay service/servers/t5_relay.py, and the meeting rename
// against service/servers/meeting_server.py after a real join.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

#include "app/hub/KVSignaler.h"
#include "core/RecordingMainNotify.h"
#include "core/actions/ConfMainAction.h"
#include "core/joinpeer/JoinRig.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "ui/main/UiMainShell.h"
#include "ui/settings/CVideoSettingWidget.h"
#include "ui/settings/MeetingInfoWidget.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/T5ZoomDemo.h"
#include "uikit/EditableLabel.h"

namespace {

// Ids under which the relay files what it received; the tests count and read its records by them.
constexpr int kSetResolution = 332;
constexpr int kZoomCamera = 336;
constexpr uint64_t kDevice = 42;

// --- the device's resolution ------------------------------------------------------------------

// The process-wide device service, connected once to one relay for all cases.
class DeviceVideo : public ::testing::Test {
protected:
    // The shell is filled in before init() runs. Seeing the packet at the relay does not yet show
    // that the client has handled any answer, so the loop is then pumped until the service itself
    // reports being connected.
    static void SetUpTestSuite() {
        peer = new t5test::RelayPeer;
        shell = new t5test::FakeShell;
        ASSERT_TRUE(peer->start());
        shell->serviceAddr = peer->address();
        shell->userName = "alice";
        T5::T5BizService::instance()->setConnectionSettings(t5test::fastSettings());
        T5::T5BizService::instance()->init();
        ASSERT_TRUE(peer->waitPackets(256, 1));
        ASSERT_TRUE(t5test::pump([] { return T5::T5BizService::instance()->isT5Connected(); }));
    }
    static void TearDownTestSuite() {
        delete shell;
        delete peer;
        shell = nullptr;
        peer = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(peer, nullptr);
        // The stator is one instance for the process, so it is cleared before each test and
        // rebuilt with a single device that is both controlled and in the meeting. The resolutions
        // string parts its entries with ";" and width from height with ","; the dialog shows the
        // same values with "*", as 1280*720.
        MeetingStator* stator = MeetingStator::instance();
        stator->clear();
        T5::T5DeviceInfo info;
        info.t5id = kDevice;
        info.resolutions = "1920,1080;1280,720";
        stator->refreshT5Info({info});
        stator->t5Control(kDevice);
        stator->t5Meeting(kDevice);
        ASSERT_TRUE(stator->isT5Meeting());
        T5ZoomDemo::reSetZoom();
    }
    void TearDown() override { MeetingStator::instance()->clear(); }

    // Sends a zoom request behind whatever OK sent: once the relay has it, every earlier request
    // on the same connection has been recorded.
    static bool barrier() {
        // The count is taken before sending, because the relay's record grows over the whole
        // suite: with 3 zooms on record it waits for the 4th. Each successful call therefore adds
        // one zoom packet, which callers that count zooms must allow for.
        const size_t before = peer->packets(kZoomCamera).size();
        T5::T5BizService::instance()->setT5ZoomCamera(kDevice, 100, 0, 0, 0, 0);
        return peer->waitPackets(kZoomCamera, before + 1);
    }

    static t5test::RelayPeer* peer;
    static t5test::FakeShell* shell;
};
t5test::RelayPeer* DeviceVideo::peer = nullptr;
t5test::FakeShell* DeviceVideo::shell = nullptr;

// Each pass opens a fresh dialog, presses OK and reads only the packets recorded since the pass
// began. The case that changes the resolution stands last, so nothing it leaves behind can reach
// the other two.
TEST_F(DeviceVideo, OkSendsTheChosenResolutionOnlyWhenItChanged) {
    struct Case {
        const char* name;
        QString chosen;  // empty: nothing touched
        std::vector<QString> sent;
    };
    const Case cases[] = {
        {"unchanged", QString(), {}},
        {"the stored one chosen again", QStringLiteral("1280*720"), {}},
        {"1920*1080", QStringLiteral("1920*1080"), {QStringLiteral("1920,1080")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the test, not once per pass, so the zoom state is reset here again.
        T5ZoomDemo::reSetZoom();
        const size_t before = peer->packets(kSetResolution).size();
        const size_t zoomsBefore = peer->packets(kZoomCamera).size();
        SystemSettingUI dialog;
        dialog.init(false);
        dialog.show();
        dialog.setStackIndex(SystemSettingUI::Video);
        // The cast is unchecked: the null test below catches an absent page, but not one of
        // another class, so index and type must be changed together.
        auto* page = static_cast<CVideoSettingWidget*>(dialog.pageWidget(SystemSettingUI::Video));
        ASSERT_NE(page, nullptr);
        // The starting point the table relies on: choosing 1280*720 counts as no change only while
        // it is already the current entry.
        ASSERT_EQ(page->sizeBox()->currentText(), QStringLiteral("1280*720"));
        if (!c.chosen.isEmpty()) page->sizeBox()->setCurrentText(c.chosen);
        dialog.okButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        // Without this wait an empty record could merely mean that the packet is still on its way,
        // and the cases expecting nothing would pass too early.
        ASSERT_TRUE(barrier());

        std::vector<QString> sent;
        const std::vector<QJsonObject> all = peer->packets(kSetResolution);
        for (size_t i = before; i < all.size(); ++i) {
            EXPECT_EQ(all[i].value("t5id").toVariant().toULongLong(), kDevice);
            EXPECT_EQ(all[i].value("parse").toString(), QStringLiteral("ok"));
            sent.push_back(all[i].value("body").toObject().value("resolution").toString());
        }
        EXPECT_EQ(sent, c.sent);
        // The one extra zoom is the barrier's own: 3 before the pass must give 4, and a 5th would
        // come from OK.
        EXPECT_EQ(peer->packets(kZoomCamera).size(), zoomsBefore + 1) << "OK sent a zoom nobody changed";
        // OK only hides the dialog, which lives until the end of the pass, so its page can still
        // be asked.
        if (!c.sent.empty()) {
            EXPECT_EQ(page->zoomPicker()->getCurResolution(), QStringLiteral("1920*1080"));
        }
    }
}

// --- the meeting rename -----------------------------------------------------------------------

// The room user id of the local user in the server's built-in join, who is its chair.
constexpr uint32_t kLocalUser = 77;

// Joins the server's meeting and starts the running meeting as the meeting flow does; the
// settings pages read that container.
class MeetingRename : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        client.reset(new joinpeer::JoinClient(server.frontLink()));
        ASSERT_TRUE(client->initialised());
        // Container, sink and notify are set before join(), because the result callback starts the
        // action and may run at any point from then on.
        main.SetContainer(&client->container());
        main.SetConfEventSink(&client->sink());
        main.SetNotify(&window);
        client->notify().onResult = [this](int result) {
            // As the meeting flow does on the join's result.
            client->container().SetInMeeting(result == 0);
            // Stays false when the join reports a nonzero result or the action does not start;
            // SetUp checks it after the wait, during which the callback may still run.
            if (result == 0) started = main.Excute();
        };
        ASSERT_TRUE(client->join());
        ASSERT_TRUE(joinpeer::JoinClient::spinUntil([&] { return !roomReceived(6508).empty(); }));
        ASSERT_TRUE(started);
        uimain::setContainer(&client->container());
    }
    void TearDown() override {
        // The pages lose their pointer and the action is ended while the container still exists;
        // resetting the client first would leave both with a dangling one.
        uimain::setContainer(nullptr);
        main.Done();
        client.reset();
    }

    // Collects from the server's whole history, so callers that want only new events must note the
    // size beforehand and skip that many.
    std::vector<joinpeer::ServerEvent> roomReceived(int id) {
        std::vector<joinpeer::ServerEvent> out;
        for (const joinpeer::ServerEvent& e : server.events())
            if (e.event == "recv" && e.server == "room" && e.id == id) out.push_back(e);
        return out;
    }
    // A second participant enters as the chair, so that the local user no longer is.
    void otherChairEnters() {
        // In a raw string the backslashes are kept as characters. They escape the quotes once the
        // XML is placed inside the JSON string sent below.
        const std::string xml =
            R"(<cmd id=\"6602\"><User><UserID val=\"88\" /><Right val=\"3\" /><UserLevel val=\"0\" />)"
            R"(<Name val=\"u88\" /><DisplayName val=\"Bea\" /><DataState val=\"0\" /><VNCState val=\"0\" />)"
            R"(<Audio><ID val=\"0\" /><Name val=\"mic\" /><State val=\"0\" /></Audio></User></cmd>)";
        ASSERT_NE(server.control(R"({"send": ")" + xml + R"("})").find(R"("ok": true)"), std::string::npos);
        IUserManager* users = client->container().GetUserManager();
        // The server's "ok" answers the control request only; the client learns of the new chair
        // later, so its own user list is polled.
        ASSERT_TRUE(joinpeer::JoinClient::spinUntil([&] { return users->GetHostUserID() == 88; }));
    }
    // Opens the dialog from the meeting window, types `name` (unless null) and presses OK;
    // returns the names the server received meanwhile.
    std::vector<std::string> renameTo(const char* name, bool expectEditor, int* refreshes) {
        const size_t before = roomReceived(6527).size();
        // Created before the dialog, so that a refresh emitted during the click is counted.
        QSignalSpy refresh(KVSignaler::instance(), &KVSignaler::sig_meeting_listRefreshRequest);
        {
            SystemSettingUI dialog;
            dialog.init(true);
            dialog.show();
            auto* page = static_cast<MeetingInfoWidget*>(dialog.pageWidget(SystemSettingUI::MeetingInfo));
            EXPECT_NE(page, nullptr);
            // A fatal assertion cannot be used in a function that returns a value. On this early
            // return *refreshes keeps the caller's -1, which matches no expected count.
            if (!page) return {};
            EXPECT_EQ(page->nameEditor()->getLineEdit() != nullptr, expectEditor);
            // An empty string is typed and clears the field, whereas null leaves the field alone.
            if (name && page->nameEditor()->getLineEdit())
                page->nameEditor()->getLineEdit()->setText(QString::fromUtf8(name));
            dialog.okButton()->click();
        }
        // Whatever the client wrote reaches the server well within this; nothing else is sent.
        joinpeer::JoinClient::spinUntil([&] { return roomReceived(6527).size() > before; },
                                        std::chrono::milliseconds(1500));
        // The wait above ends at the first rename; spinning on gives a duplicate time to arrive
        // and be counted.
        joinpeer::JoinClient::spinFor(joinpeer::kSettle);
        std::vector<std::string> names;
        const std::vector<joinpeer::ServerEvent> got = roomReceived(6527);
        for (size_t i = before; i < got.size(); ++i) names.push_back(got[i].text);
        *refreshes = refresh.count();
        return names;
    }

    // Members are destroyed in reverse order, so the server outlives the client that connects to
    // it, and the log outlives the window built on it.
    joinpeer::MeetingServer server;
    std::unique_ptr<joinpeer::JoinClient> client;
    CConfMainAction main;
    kvtest::CallLog windowLog;
    kvtest::RecordingMainNotify window{windowLog};
    bool started = false;
};

// All four cases share one join. Only the last changes the meeting's name, so "Weekly" is still
// the current name when it is typed again.
TEST_F(MeetingRename, TheChairsNewNameReachesTheServerOnce) {
    ASSERT_EQ(client->container().GetUserManager()->GetLocalUserID(), kLocalUser);
    struct Case {
        const char* name;
        const char* typed;  // null: untouched
        bool sent;
    };
    const Case cases[] = {
        {"untouched", nullptr, false},
        {"the same name", "Weekly", false},
        {"emptied", "", false},
        {"a new name", "周会 <b>x</b>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int refreshes = -1;
        const std::vector<std::string> names = renameTo(c.typed, true, &refreshes);
        // Fatal on a mismatch, since names[0] is read below.
        ASSERT_EQ(names.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(refreshes, c.sent ? 1 : 0);
        if (c.sent) {
            // The name must arrive as XML text: the angle brackets of the typed tag become
            // entities, while the Chinese characters pass unchanged as UTF-8.
            EXPECT_NE(names[0].find(R"(<cmd id="6527">)"), std::string::npos) << names[0];
            EXPECT_NE(names[0].find(R"(<Name val="周会 &lt;b&gt;x&lt;/b&gt;" />)"), std::string::npos)
                << names[0];
        }
    }
}

TEST_F(MeetingRename, AParticipantWhoIsNotTheChairSendsNothing) {
    // Must come before the dialog opens, as the missing name editor is what renameTo checks for.
    // With no editor nothing is typed, yet OK is still pressed and the full wait for a rename runs
    // out.
    otherChairEnters();
    int refreshes = -1;
    EXPECT_TRUE(renameTo("Another name", false, &refreshes).empty());
    EXPECT_EQ(refreshes, 0);
}

}  // namespace
