// The meeting flow's order against service/servers/meeting_server.py --happy, offscreen: the
// meeting window with its loading screen, the core's join, the manager's initMeeting, the
// running meeting with the manager as its notify target; then the leave order.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/actions/ConfMainAction.h"
#include "core/joinpeer/JoinRig.h"
#include "core/records/IUserManager.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingFrame.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KvTitleBar.h"

namespace {

using joinpeer::JoinClient;
using joinpeer::MeetingServer;
using joinpeer::ServerEvent;

// Each stage builds on the one before: the window is created and shown first because the join's
// result callback reaches into the manager and the window. That callback captures the test's
// locals by reference, so they have to stay alive while the client can still report results.
TEST(MeetingEndToEnd, JoinShowsTheRoomThenLeavesCleanly) {
    MeetingServer server;
    ASSERT_TRUE(server.ready());
    joinpeer::JoinSetup setup;
    setup.loginRoomNo = 12345678;
    auto client = std::make_unique<JoinClient>(server.frontLink(), setup);
    ASSERT_TRUE(client->initialised());

    CMeetingManager manager;
    manager.createMeetingUi();
    MeetingUI* window = manager.meetingUi();
    ASSERT_NE(window, nullptr);
    window->setLoadType(IMeetingUI::Join);
    window->fakeShow();
    // Qt reports a child as visible only when its ancestors are shown too, so this also proves
    // that fakeShow() really shows the window.
    EXPECT_TRUE(window->loadingWidget()->isVisible());

    CConfMainAction main;
    bool started = false;
    // A result other than 0 is ignored here, so started stays false and the wait below ends
    // through ended() instead.
    client->notify().onResult = [&](int result) {
        if (result != 0) return;
        // The create flag is held true just for the set-up and put back once the action runs. The
        // container goes in before initMeeting(), and the notify target before Excute(), so that
        // notices raised from then on have a receiver.
        manager.setIsCreateMeeting(true);
        manager.setContainer(&client->container());
        manager.initMeeting();
        main.SetContainer(&client->container());
        main.SetConfEventSink(&client->sink());
        main.SetNotify(manager.notify());
        manager.SetAction(&main);
        started = main.Excute();
        manager.setIsCreateMeeting(false);
        window->stopLoading();
    };
    ASSERT_TRUE(client->join());
    // Waiting for either outcome lets a refused join fail at once with the notification log
    // printed, not by running into the time limit.
    ASSERT_TRUE(JoinClient::spinUntil([&] { return started || client->notify().ended(); }));
    ASSERT_TRUE(started) << ::testing::PrintToString(client->notify().log);
    // 6508 is the last request expected of the join, so once the server has recorded it the list
    // of ids checked further down is complete.
    ASSERT_TRUE(JoinClient::spinUntil([&] {
        for (const ServerEvent& e : server.events())
            if (e.event == "recv" && e.server == "room" && e.id == 6508) return true;
        return false;
    }));

    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->loadingWidget()->isVisible());
    // The digits are grouped 3-3-2: a number 12345678 is shown as 123-456-78.
    const uint32_t number = client->container().GetCurrentRoom().LoginRoomNo;
    const QString digits = QString::number(number);
    EXPECT_EQ(window->titleBar()->logoLabel()->text(), QStringLiteral("会议 ID:") + digits.mid(0, 3) + "-" +
                                                           digits.mid(3, 3) + "-" + digits.mid(6, 2));
    EXPECT_EQ(window->frame().getMeetingTitle(), QStringLiteral("Weekly"));
    // The host right came from the server.
    IUserManager* users = client->container().GetUserManager();
    EXPECT_EQ(users->GetHostUserID(), users->GetLocalUserID());
    std::vector<int> roomIds;
    for (const ServerEvent& e : server.events())
        if (e.event == "recv" && e.server == "room") roomIds.push_back(e.id);
    // The whole vector is compared, so a missing, repeated or reordered request fails as well.
    EXPECT_EQ(roomIds, (std::vector<int>{6501, 6517, 6508}));

    // The leave order of the meeting flow.
    client->container().SetInMeeting(false);
    manager.setCloseFlag(true);
    manager.releaseMeeting();
    // The release deletes the window, so from here on the checks go through share() and
    // getMeetingUi() and no longer touch the local pointer.
    EXPECT_EQ(IMeetingUI::share(), nullptr);
    EXPECT_EQ(manager.getMeetingUi(), nullptr);
    manager.releaseMeeting();  // deletes nothing a second time (ASan)
    main.Done();
    // main is declared after manager and is therefore destroyed first; clearing the pointer keeps
    // the manager from holding a dead action.
    manager.SetAction(nullptr);
    client.reset();
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication must exist before the first widget is made, and it keeps a reference to argc,
    // which therefore has to live as long as app does.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The core's components reach the main thread through this post, as in the program.
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    const int result = RUN_ALL_TESTS();
    // The post is a local object, so the global pointer is cleared before it goes out of scope.
    platform::setMainThreadPost(nullptr);
    return result;
}
