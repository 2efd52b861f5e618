// The meeting window's conference notifications against service/servers/meeting_server.py with the
// real CConfMainAction: participants entering (their tiles, the records after the first wait,
// a burst of fifty), video and AV-info states, the data state of the local user, the room's
// closing, the meeting name, the room session's loss and end, the host's grants, removal,
// chat and knocking; the share view with the real viewer component against
// service/servers/vncmp_server.py; the whiteboard view, annotation rights and saving with the real
// whiteboard component against service/servers/whiteboard_server.py; the local camera. What the
// window shows is compared with what the peer sent.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <fstream>
#include <set>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "appshare/support/SharingServerProcess.h"
#include "core/container/IConfDataContainer.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/FileManager.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/CVideoUI.h"
#include "ui/meeting/NotifyRig.h"
#include "ui/meeting/ShareControlToolUi.h"
#include "support/HeapBytes.h"

namespace notifypeer {
namespace {

using Clock = std::chrono::steady_clock;
// Used where a test claims that something does not happen: there is no event to wait for, so the
// loop runs this long to give an unwanted one the chance to show up.
constexpr milliseconds kSettle{150};

// The limit matters only on failure, since a condition that comes true ends the wait early. Ten
// seconds leaves room for the peer processes to answer.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Reads one camera channel out of a user record. The state is preset to 0xFF, so a channel the
// lookup does not fill in cannot pass for one of the states 0, 1 or 2 that the tests compare with.
VideoChannel channelOf(const RoomUserInfo& u, int id) {
    VideoChannel c;
    c.State = 0xFF;
    u.VideoChannels.GetChannel(uint8_t(id), c);
    return c;
}

// --- participants entering --------------------------------------------------------------------

// The server answers the client's request for the member list with a participant entering
// with two open cameras and, right behind, his audio state: it is handled during the wait
// after his entry, before his tiles are made. Three participants in turn, should a loaded
// machine ever keep the second notice from coming in time.
TEST_F(NotifyPeer, EnterWithTwoCamerasShowsTwoTilesAndKeepsTheAudioStateToldDuringTheWait) {
    // One rule per id is written, each good for a single member-list request (6503). The loop
    // below sends one request per id in the same order, so each request should bring the next
    // participant.
    const std::vector<uint32_t> ids = {201, 202, 203};
    std::string rules;
    for (uint32_t id : ids) {
        Participant p{id, "P" + std::to_string(id), 1, 0, {{0, 2}, {1, 2}}};
        // JSON allows no trailing comma, so the separator is put in front of every rule but the
        // first.
        if (!rules.empty()) rules += ",";
        rules += R"({"server": "room", "on": 6503, "times": 1, "do": [{"send": )" +
                 jsonString(enterNotice({p})) + R"(}, {"send": )" +
                 jsonString(stateNotice(id, audioState(0, 2))) + "}]}";
    }
    start("{\"rules\": [" + rules + "]}");
    uint32_t entered = 0;
    for (uint32_t id : ids) {
        // The log only grows, so its size before the request is the index of the first audio
        // notice that the request brings.
        const size_t before = log.audio.size();
        client->container().GetMsgWriter()->WriteReqOfflines();
        // Both conditions are needed: the tiles show that the entry was handled to its end, the
        // log entry that the audio notice arrived, whichever of the two came first.
        ASSERT_TRUE(spinUntil([&] { return tilesOf(id) == 2 && log.audio.size() > before; }));
        ASSERT_EQ(log.audio[before], std::make_pair(id, 2));
        // No tiles at the moment of the audio notice means that it was handled inside the wait,
        // which is the case under test. With tiles already there the round proves nothing and the
        // next id is tried.
        if (log.tilesAtAudio[before] == 0) {
            entered = id;
            break;
        }
    }
    // The ids start at 201, so 0 can stand for "none of the rounds hit the wait".
    ASSERT_NE(entered, 0u) << "the audio notice never came during the wait";
    const RoomUserInfo u = user(entered);
    // The entry notice gave audio state 0 and the second notice gave 2. If the entry's handling
    // stored a copy of the record taken before the wait, 0 would come back here.
    EXPECT_EQ(u.Audio.State, 2) << "the state told during the wait was written over";
    // Both cameras must be open and marked as received, so storing the receive mark of one channel
    // may not lose that of the other.
    for (int c : {0, 1}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(channelOf(u, c).State, 2);
        EXPECT_EQ(channelOf(u, c).RecvVideo, 1);
    }
    EXPECT_EQ(std::count(log.enters.begin(), log.enters.end(), entered), 1);
}

// Two paths are covered: the member list as the server sends it, which has no cameras, and a
// record with cameras handed straight to the manager's bridge.
TEST_F(NotifyPeer, OfflineMembersAreNotAnnouncedButTheirOpenCamerasGetTiles) {
    start();
    push(offlineNotice({Participant{260, "Off", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(260).UserID == 260; }));
    sync();
    EXPECT_EQ(user(260).Offline, 1);
    EXPECT_EQ(std::count(log.enters.begin(), log.enters.end(), 260u), 0);
    EXPECT_EQ(tilesOf(260), 0);  // the member list carries no cameras
    // A member's record with open cameras, as the core hands over a participant.
    RoomUserInfo member = user(260);
    for (int id : {0, 1}) {
        VideoChannel c;
        c.ID = uint8_t(id);
        c.State = 2;
        member.VideoChannels.AddChannel(c);
    }
    // The record is stored before the bridge is told of it, because the receive marks checked
    // below are read back from the stored record and not from this local copy.
    users()->ModifyUser(260, member);
    manager->bridge()->OnUserEnter(member);
    EXPECT_EQ(tilesOf(260), 2);
    // member was copied from the stored record and so still carries Offline 1, which is why even
    // the direct call announces nobody.
    EXPECT_EQ(std::count(log.enters.begin(), log.enters.end(), 260u), 0);
    EXPECT_EQ(channelOf(user(260), 0).RecvVideo, 1);
    EXPECT_EQ(channelOf(user(260), 1).RecvVideo, 1);
}

// Fifty participants with two open cameras each in one notice: each waits 10 ms, and each
// camera costs the area two relayouts (the tile's, and its place by rank).
TEST_F(NotifyPeer, ABurstOfFiftyParticipantsIsShownInBoundedTimeAndRelayouts) {
    start();
    std::vector<Participant> burst;
    // Both ends count: 301 to 350 makes 50 participants, and with two cameras each 100 tiles.
    for (uint32_t id = 301; id <= 350; ++id)
        burst.push_back({id, "B" + std::to_string(id), 1, 0, {{0, 2}, {1, 2}}});
    CMultiVideoUI* area = manager->multiVideo();
    ASSERT_NE(area, nullptr);
    // Baselines are taken because the area may already have been laid out or hold tiles before the
    // burst; only the differences are checked.
    const int relayoutsBefore = area->layoutCount();
    const int tilesBefore = tiles();
    QElapsedTimer clock;
    clock.start();
    push(enterNotice(burst));
    ASSERT_TRUE(spinUntil([&] { return tiles() == tilesBefore + 100; }));
    const qint64 elapsed = clock.elapsed();
    RecordProperty("burst_ms", int(elapsed));
    // Each waits its 10 ms. How soon the whole burst is shown is held for the real program only:
    // a sanitized build beside a loaded suite took 1.5 s for its own work.
    EXPECT_GE(elapsed, 50 * 10 - 10);
#ifndef KV_SANITIZED
    // The waits account for 500 ms and the work for up to another 1000, so the limit is 1500 ms.
    EXPECT_LT(elapsed, 50 * 10 + 1000);
#endif
    // Two cameras at two relayouts each give 4 per participant and 200 for the burst. The count is
    // exact, so a relayout of the area for any further reason fails here even on a machine fast
    // enough to hide its cost.
    EXPECT_EQ(area->layoutCount() - relayoutsBefore, 50 * 4);
    for (const Participant& p : burst) {
        const RoomUserInfo u = user(p.id);
        ASSERT_EQ(channelOf(u, 0).RecvVideo, 1) << p.id;
        ASSERT_EQ(channelOf(u, 1).RecvVideo, 1) << p.id;
        ASSERT_EQ(tilesOf(p.id), 2) << p.id;
    }
}

// --- states -----------------------------------------------------------------------------------

TEST_F(NotifyPeer, VideoStatesAddAndRemoveTheTileOnce) {
    start();
    // The camera is known but closed on entry, so the participant starts without a tile and the
    // first row sees it appear.
    push(enterNotice({Participant{210, "Vi", 1, 0, {{0, 0}}}}));
    ASSERT_TRUE(spinUntil([&] { return user(210).UserID == 210; }));
    sync();
    int changes = 0;
    QObject::connect(manager->multiVideo(), &CMultiVideoUI::videosChanged, [&] { ++changes; });
    // One state notice and what must hold after it. The rows run on the same participant, so each
    // starts from what the previous one left.
    struct Row {
        int state;
        int tiles;
        int recv;
        int changes;  // tiles added or released by the notice
    };
    // Opening (2) adds the tile and closing (0) releases it. Waiting (1) on a closed camera
    // changes nothing. The last two rows send 2 twice: the first adds a tile, the repeat leaves
    // that one tile and reports no change.
    const Row rows[] = {{2, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 0, 0}, {2, 1, 1, 1}, {2, 1, 1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        const size_t before = log.video.size();
        // Reset for every row so that the count belongs to this notice alone.
        changes = 0;
        push(stateNotice(210, videoState(0, row.state)));
        ASSERT_TRUE(spinUntil([&] { return log.video.size() > before; }));
        // An entry of the video log holds the user, the state and the channel id, in that order.
        EXPECT_EQ(log.video.back(), std::make_tuple(210u, row.state, 0));
        EXPECT_EQ(tilesOf(210), row.tiles);
        EXPECT_EQ(channelOf(user(210), 0).RecvVideo, row.recv);
        EXPECT_EQ(changes, row.changes);
    }
    // A participant the core does not list: told on, nothing shown.
    manager->OnUserVideoState(999, 2, 0);
    // The signal still goes out for an unknown id, so listeners must cope with users for whom
    // there is no record.
    EXPECT_EQ(log.video.back(), std::make_tuple(999u, 2, 0));
    EXPECT_EQ(tilesOf(999), 0);
}

// An AV-info notice (a camera added, state 0) reports the first open channel, else the last
// channel waiting to open.
TEST_F(NotifyPeer, AVInfoReportsTheOpenChannelOrTheLastWaitingOne) {
    start();
    struct Row {
        Participant who;
        int state, id;
    };
    // In the first row channels 0 and 1 wait and 2 is open, so the report is state 2 for channel
    // 2. In the second none is open and both wait, so the last of them counts: state 1 for channel
    // 1.
    const Row rows[] = {{{220, "Av", 1, 1, {{0, 1}, {1, 1}, {2, 2}}}, 2, 2},
                        {{221, "Bv", 1, 2, {{0, 1}, {1, 1}}}, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.who.id);
        push(enterNotice({row.who}));
        ASSERT_TRUE(spinUntil([&] { return user(row.who.id).UserID == row.who.id; }));
        sync();
        const size_t before = log.video.size();
        // The notice adds channel 3, a channel that neither participant entered with. It must not
        // be the one reported, although it is the cause of the notice.
        push("<cmd id=\"6608\">" + field("UserID", row.who.id) + "<Video>" + field("Operation", 1) +
             field("ID", 3) + "<Name val=\"cam3\" /></Video></cmd>");
        ASSERT_TRUE(spinUntil([&] { return log.video.size() > before; }));
        EXPECT_EQ(log.video.back(), std::make_tuple(row.who.id, row.state, row.id));
        EXPECT_EQ(log.audio.back(), std::make_pair(row.who.id, row.who.audio));
        // The added channel is in the record with state 0; a missing one would read 0xFF.
        EXPECT_EQ(channelOf(user(row.who.id), 3).State, 0);
    }
}

// The reset needs two things at once, the local user and data state 2. The rows take away one of
// them at a time before giving both.
TEST_F(NotifyPeer, OnlyTheLocalUsersPresentingResetsTheWindowState) {
    start();
    push(enterNotice({Participant{240, "Cy", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(240).UserID == 240; }));
    struct Row {
        uint32_t who;
        int state;
        bool reset;
    };
    const Row rows[] = {{240, 2, false}, {kLocal, 0, false}, {kLocal, 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.who) + "/" + std::to_string(row.state));
        const size_t before = log.wnd.size();
        const size_t dataBefore = log.data.size();
        push(stateNotice(row.who, field("DataState", row.state)));
        ASSERT_TRUE(spinUntil([&] { return log.data.size() > dataBefore; }));
        sync();
        // The data state and the host notice are passed on for every row, whether or not the
        // window state is reset.
        EXPECT_EQ(log.data.back(), std::make_pair(row.who, row.state));
        EXPECT_EQ(log.hostNotices.back(), row.who);
        // This has to be an ASSERT: the row with a reset goes on to read log.wnd.back(), which is
        // undefined on an empty vector.
        ASSERT_EQ(log.wnd.size() - before, row.reset ? 1u : 0u);
        // A cleared state, an empty video list, full mode valid.
        if (row.reset) {
            EXPECT_EQ(log.wnd.back(), std::make_tuple(0, 0, 0, 1));
        }
    }
}

// The closing is followed in two stages: the cameras go off and the message box appears at once,
// while the request to close the meeting waits for the button.
TEST_F(NotifyPeer, ClosingTheRoomSwitchesOffEveryOpenCameraThenAsksOnce) {
    start();
    int closeRequests = 0;
    // KVSignaler is one shared instance, so the connection handle is kept in hubLinks instead of
    // being dropped.
    hubLinks.push_back(QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_closeRequest,
                                        [&] { ++closeRequests; }));
    // The second participant's camera is only waiting (1). It was never open, so no switch-off may
    // be reported for it.
    push(enterNotice(
        {Participant{230, "Ann", 1, 0, {{0, 2}, {1, 2}}}, Participant{231, "Ben", 1, 0, {{0, 1}}}}));
    ASSERT_TRUE(spinUntil([&] { return tilesOf(230) == 2 && user(231).UserID == 231; }));
    // Entries are user, state 0 and channel id. A set is used because the order in which the
    // cameras are switched off is not part of what is checked.
    std::set<std::tuple<uint32_t, int, int>> expected = {{230u, 0, 0}, {230u, 0, 1}};
    // Whether the local user has an open camera depends on the set-up, so his channels in state 2
    // are read from the record and added to the expectation.
    RoomUserInfo local = user(kLocal);
    for (const auto& [key, c] : local.VideoChannels.GetChannelMap())
        if (c.State == 2) expected.insert({kLocal, 0, c.ID});
    const size_t before = log.video.size();
    push("<cmd id=\"6607\">" + field("Reason", 0) + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return visibleBox() != nullptr; }));
    const std::vector<std::tuple<uint32_t, int, int>> told(log.video.begin() + long(before), log.video.end());
    const std::set<std::tuple<uint32_t, int, int>> toldSet(told.begin(), told.end());
    EXPECT_EQ(toldSet, expected);
    // A set swallows duplicates. Comparing the plain count as well proves that each camera was
    // switched off once.
    EXPECT_EQ(told.size(), expected.size());
    EXPECT_EQ(tilesOf(230), 0);
    QWidget* box = visibleBox();
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"))->text(),
              QStringLiteral("会议已结束!"));
    ASSERT_EQ(MessageboxManage::instance()->entries().size(), 1);
    EXPECT_EQ(MessageboxManage::instance()->entries().first().level, 4);
    // The box alone must not end anything: neither the flag nor the request may be there before
    // the button is pressed.
    EXPECT_FALSE(manager->isHostCloseMeeting());
    EXPECT_EQ(closeRequests, 0);
    box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))->click();
    // Objects released with deleteLater() go only when their deferred-delete events are handled,
    // so these are delivered here and not at some later turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(manager->isHostCloseMeeting());
    EXPECT_EQ(closeRequests, 1);
}

// The core takes over the new name in either case; what depends on being in a meeting is whether
// the window's title follows.
TEST_F(NotifyPeer, TheMeetingNameChangesTheTitleOnlyInAMeeting) {
    start();
    ASSERT_EQ(window->frame().getMeetingTitle(), QStringLiteral("Weekly"));
    client->container().SetInMeeting(false);
    push("<cmd id=\"6627\"><Name val=\"Renamed\" /></cmd>");
    // Waiting for the core's record first proves that the notice arrived. Without that, an
    // unchanged title could simply mean that the name was still on its way.
    ASSERT_TRUE(spinUntil([&] { return client->container().GetCurrentRoom().RoomName == L"Renamed"; }));
    sync();
    EXPECT_EQ(window->frame().getMeetingTitle(), QStringLiteral("Weekly"));
    client->container().SetInMeeting(true);
    push("<cmd id=\"6627\"><Name val=\"Monthly\" /></cmd>");
    EXPECT_TRUE(spinUntil([&] { return window->frame().getMeetingTitle() == QStringLiteral("Monthly"); }));
}

// The two ways of losing the session are played one after the other: a dropped connection, which
// the client restores by itself, and a goodbye from the server, which ends the session for good.
TEST_F(NotifyPeer, TheRoomSessionsLossAndEndReachTheHub) {
    start();
    int requests = 0;
    std::vector<MeetingResponse> responses;
    KVSignaler* hub = KVSignaler::instance();
    hubLinks.push_back(QObject::connect(hub, &KVSignaler::sig_meeting_reconnectRequest, [&] { ++requests; }));
    hubLinks.push_back(QObject::connect(hub, &KVSignaler::sig_meeting_reconnectResponse,
                                        [&](MeetingResponse r) { responses.push_back(r); }));
    EXPECT_NE(server->control(R"({"drop": "room"})").find(R"("ok": true)"), std::string::npos);
    ASSERT_TRUE(spinUntil([&] { return responses.size() == 1; }));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(responses[0].ok);
    EXPECT_TRUE(responses[0].reconnected);
    // The error code and return status are the same in both responses, so a listener has to tell
    // them apart by ok, reconnected and sessionClosed.
    EXPECT_EQ(responses[0].errorCode, -1);
    EXPECT_EQ(responses[0].returnStatus, 7);
    EXPECT_TRUE(responses[0].message.isEmpty());
    EXPECT_NE(server->control(R"({"bye": "room"})").find(R"("ok": true)"), std::string::npos);
    ASSERT_TRUE(spinUntil([&] { return responses.size() == 2; }));
    EXPECT_FALSE(responses[1].ok);
    EXPECT_TRUE(responses[1].sessionClosed);
    EXPECT_EQ(responses[1].errorCode, -1);
    EXPECT_EQ(responses[1].returnStatus, 7);
}

// --- the host's grants ------------------------------------------------------------------------

TEST_F(NotifyPeer, TheHostGivesTheFloorAndAnnotationOnlyWhileHost) {
    // The test runs in two phases, with the local user first as host and then as participant. The
    // grants are read from what the client wrote to the server, not from local records.
    start();
    push(enterNotice({Participant{240, "Cy", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(240).UserID == 240; }));
    // Counts the writes that open audio channel 0 for this user. The Audio group is cut out first,
    // so that ID and State are read from there and not from another part of the command.
    auto audioGrants = [&](uint32_t id) {
        int n = 0;
        for (const std::string& text : stateWrites(id)) {
            const std::string audio = groupOf(text, "Audio");
            if (valueOf(audio, "ID") == "0" && valueOf(audio, "State") == "2") ++n;
        }
        return n;
    };
    auto markGrants = [&](uint32_t id) {
        int n = 0;
        for (const std::string& text : stateWrites(id))
            if (valueOf(text, "WBMarkState") == "2") ++n;
        return n;
    };
    // As host: a raised hand (state 1) is answered at once, other states are not.
    struct AudioRow {
        int state;
        int grants;
    };
    // The expected grants are running totals: state 0 leaves 0, the raised hand makes it 1, and
    // state 2 adds none, so it stays 1.
    for (const AudioRow& row : {AudioRow{0, 0}, AudioRow{1, 1}, AudioRow{2, 1}}) {
        SCOPED_TRACE(row.state);
        push(stateNotice(240, audioState(0, row.state)));
        ASSERT_TRUE(spinUntil([&] { return user(240).Audio.State == row.state; }));
        if (row.grants > 0) {
            EXPECT_TRUE(spinUntil([&] { return audioGrants(240) == row.grants; }));
        } else {
            sync();
            JoinClient::spinFor(kSettle);
        }
        EXPECT_EQ(audioGrants(240), row.grants);
    }
    // Newcomers get the annotation right only while the room grants it to all.
    push(enterNotice({Participant{243, "Di", 1}}));
    // This participant is in the room before the setting changes and must therefore stay without
    // the right, even after the room grants it.
    ASSERT_TRUE(spinUntil([&] { return user(243).UserID == 243; }));
    push("<cmd id=\"6619\"><DataItem>" + field("ItemID", 0) + "<RoomData>" + field("AllowAllWBMark", 2) +
         "</RoomData></DataItem></cmd>");
    // The next participant may enter only after the setting has reached the core, or his entry
    // would be judged by the old value.
    ASSERT_TRUE(spinUntil([&] { return client->container().GetCurrentRoom().AllowAllWBMark == 2; }));
    push(enterNotice({Participant{241, "Ed", 1}}));
    EXPECT_TRUE(spinUntil([&] { return markGrants(241) == 1; }));
    // The awaited grant has arrived by now; the extra time would bring to light a second one, or a
    // late one for the earlier participant.
    JoinClient::spinFor(kSettle);
    EXPECT_EQ(markGrants(243), 0);
    EXPECT_EQ(markGrants(241), 1);

    // Another participant becomes host; the local user is a participant now.
    push(enterNotice({Participant{250, "Flo", 3}}));
    // A participant entering with right 3 becomes host in the user list. The local user's own
    // right is then taken back separately, and both must have landed before the second phase
    // begins.
    ASSERT_TRUE(spinUntil([&] { return users()->GetHostUserID() == 250; }));
    push(stateNotice(kLocal, field("Right", 0)));
    ASSERT_TRUE(spinUntil([&] { return user(kLocal).Right == 0; }));
    // The audio state was left at 2 by the loop above. Going through 0 makes the following 1 a
    // hand raised anew.
    push(stateNotice(240, audioState(0, 0)));
    push(stateNotice(240, audioState(0, 1)));
    ASSERT_TRUE(spinUntil([&] { return user(240).Audio.State == 1; }));
    push(enterNotice({Participant{242, "Gus", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(242).UserID == 242; }));
    sync();
    JoinClient::spinFor(kSettle);
    // The total is still the one grant from the first phase.
    EXPECT_EQ(audioGrants(240), 1);
    // The room setting still grants annotation to everyone, so the lost host role is what keeps
    // this newcomer without it.
    EXPECT_EQ(markGrants(242), 0);
}

// --- removal, chat, knocking ------------------------------------------------------------------

TEST_F(NotifyPeer, RemovalOfTheLocalUserNamesTheHostAsPlainText) {
    start();
    int closeRequests = 0;
    hubLinks.push_back(QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_closeRequest,
                                        [&] { ++closeRequests; }));
    // The host's name carries markup on purpose: it ends up in the message text, where a label
    // that guesses its format could render it.
    push(enterNotice({Participant{5, "<i>Bo</i>", 3}, Participant{240, "Cy", 1}}));
    ASSERT_TRUE(spinUntil([&] { return users()->GetHostUserID() == 5 && user(240).UserID == 240; }));
    // Another participant removed: told, nothing asked.
    push("<cmd id=\"6606\">" + field("KickID", 240) + field("UserID", 5) + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return !log.kicks.empty(); }));
    sync();
    JoinClient::spinFor(kSettle);
    // The removal of someone else is passed on as a signal, but it must open no box and ask for no
    // closing.
    EXPECT_EQ(log.kicks, std::vector<uint32_t>{240});
    EXPECT_EQ(visibleBox(), nullptr);
    EXPECT_EQ(closeRequests, 0);

    push("<cmd id=\"6606\">" + field("KickID", kLocal) + field("UserID", 5) + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return visibleBox() != nullptr; }));
    EXPECT_EQ(log.kicks, (std::vector<uint32_t>{240, kLocal}));
    QWidget* box = visibleBox();
    auto* label = box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    ASSERT_NE(label, nullptr);
    // The core keeps a name "first/last" as "first last"; the markup stays as it came.
    const QString expected =
        QStringLiteral("你已被%1请出会议室").arg(QString::fromStdWString(user(5).DisplayName));
    // Guards the test itself: had the name lost its markup on the way, the comparisons below would
    // hold without proving anything.
    ASSERT_TRUE(expected.contains(QStringLiteral("<i>Bo")));
    EXPECT_EQ(label->text(), expected);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The pixels: those of the same text drawn as plain text, not those of the markup.
    box->repaint();
    const QImage shown = label->grab().toImage();
    // The reference gets the same parent, object name, font, alignment, wrapping and geometry,
    // because style sheets and layout depend on them. What can then differ in the picture is how
    // the text is interpreted.
    auto* reference = new QLabel(label->parentWidget());
    reference->setObjectName(label->objectName());
    reference->setFont(label->font());
    reference->setAlignment(label->alignment());
    reference->setWordWrap(label->wordWrap());
    reference->setTextFormat(Qt::PlainText);
    reference->setText(expected);
    reference->setGeometry(label->geometry());
    reference->show();
    EXPECT_EQ(reference->grab().toImage(), shown);
    reference->setTextFormat(Qt::RichText);
    // The counter-check: drawn as rich text the same string must look different, or the equality
    // above could not have noticed rendered markup.
    EXPECT_NE(reference->grab().toImage(), shown);
    // The reference is a child of the box's widgets and is removed before the button is pressed,
    // so that the box is closed in its own state.
    delete reference;

    EXPECT_EQ(closeRequests, 0);
    box->findChild<QPushButton*>(QStringLiteral("MessageBox_yesBtn"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(closeRequests, 1);
    // Besides the request to the hub the manager notes for itself that it has to close; both
    // follow from the confirmation.
    EXPECT_TRUE(manager->isNeedClose());
}

// The chat message must keep its text and its look, and knocks must reach the join-request hook as
// additions and removals in the order they were sent.
TEST_F(NotifyPeer, ChatAndKnocksReachTheirTargets) {
    start();
    push(enterNotice({Participant{240, "Cy", 1}}));
    // The colour value has red in its lowest byte, so 0x0000FF must come out as QColor(255, 0, 0)
    // and not as blue. The font size is taken from pointsize, 11, and not from the height of -16.
    push("<cmd id=\"6612\">" + field("SrcUserID", 240) + field("DstUserID", 0) + field("Color", 0x0000FF) +
         "<Text val=\"" + xmlEscaped("<b>hi</b> & you") +
         "\" /><Font Name=\"Arial\" Height=\"-16\" Weight=\"700\" Italic=\"1\" pointsize=\"11\" /></cmd>");
    ASSERT_TRUE(spinUntil([&] { return !log.chats.empty(); }));
    const SignalLog::Chat& chat = log.chats.back();
    EXPECT_EQ(chat.src, 240);
    EXPECT_EQ(chat.dst, 0);
    EXPECT_EQ(chat.color, QColor(255, 0, 0));
    // The text is unescaped exactly once on its way: the entities are gone, but the tags remain as
    // literal characters.
    EXPECT_EQ(chat.text, QStringLiteral("<b>hi</b> & you"));
    EXPECT_EQ(chat.font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(chat.font.pointSize(), 11);
    EXPECT_TRUE(chat.font.italic());
    // Bold comes from the weight of 700 in the notice.
    EXPECT_TRUE(chat.font.bold());

    ASSERT_NE(hooks.joinRequest, nullptr);
    // Online 1 announces a knock and Online 0 withdraws it. The withdrawal also carries a name,
    // but the hook is given just the id.
    push("<cmd id=\"6604\">" + field("UserID", 260) + "<DisplayName val=\"Kim\" />" + field("Online", 1) +
         "</cmd>");
    push("<cmd id=\"6604\">" + field("UserID", 261) + "<DisplayName val=\"Lu\" />" + field("Online", 1) +
         "</cmd>");
    push("<cmd id=\"6604\">" + field("UserID", 260) + "<DisplayName val=\"Kim\" />" + field("Online", 0) +
         "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return hooks.joinRequest->calls.size() == 3; }));
    EXPECT_EQ(hooks.joinRequest->calls, (std::vector<std::string>{"add 260 Kim", "add 261 Lu", "del 260"}));
}

// --- the share view ---------------------------------------------------------------------------

const _GUID kVncGuid = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
// The same identifier as kVncGuid in its byte order in memory: the first three fields are
// little-endian, so 0x01020304 turns into 04030201, while the last eight bytes stay in order.
const char kVncGuidHex[] = "0403020106050807090a0b0c0d0e0f10";
constexpr uint32_t kVncCheck = 4242;

// The share is started twice. The first time the sharer has a video tile, and the real viewer is
// checked up to its login and its drawing area; the second time he has none, and the size of the
// view is followed as video and device flags change.
TEST_F(NotifyPeer, AnotherUsersShareIsViewedInTheShareView) {
    constexpr uint32_t kSharer = 5;
    // The server is started with the identifier, users and check code that the client is given
    // below. Its verdict on whether they agree is read from the login event later on.
    kvtest::SharingServerProcess vnc({"--guid", kVncGuidHex, "--user", std::to_string(kLocal),
                                      "--remote-user", std::to_string(kSharer), "--check",
                                      std::to_string(kVncCheck), "--no-echo"});
    ASSERT_FALSE(vnc.link().empty()) << vnc.output();
    start();
    // The viewer takes its connection data from here, so the fields must be filled before the
    // sharing notice makes it log in.
    RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
    servers->VNCSrvGuid = kVncGuid;
    servers->VNCSrvCheckCode = kVncCheck;
    servers->VNCSrvAppID = 0x0603;
    servers->VNCSrvAddrLink = vnc.link();
    // Long enough not to fit into the 100 pixels the caption allows for a name, so that the
    // shortening really takes place; the ASSERT_NE below makes sure of it.
    const std::string name = "Maximiliane Adalbertine Longname-Sharer";
    push(enterNotice({Participant{kSharer, name, 1, 0, {{0, 2}}}}));
    ASSERT_TRUE(spinUntil([&] { return tilesOf(kSharer) == 1; }));
    CMultiVideoUI* area = manager->multiVideo();
    const int layoutBefore = area->getCurLayoutMode();

    push(stateNotice(kSharer, field("VNCState", 2)));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getShareView()->isVisible(); }));
    QWidget* stage = window->stage();
    // With a video tile present the view gets three quarters of the stage's height, cut down to
    // whole pixels: 601 would give 450.
    EXPECT_EQ(window->shares().getShareView()->geometry(),
              QRect(0, 0, stage->width(), int(stage->height() * 0.75)));
    EXPECT_EQ(area->getCurLayoutMode(), CMultiVideoUI::NormalData);
    // The layout mode from before the share is remembered, because it has to be put back when the
    // share ends.
    EXPECT_EQ(window->shares().getSavedLayoutMode(), layoutBefore);
    const QString elided = window->fontMetrics().elidedText(qs(name), Qt::ElideRight, 100);
    ASSERT_NE(elided, qs(name));
    EXPECT_EQ(window->shares().getShareControl()->text(), QStringLiteral("正在查看%1的桌面").arg(elided));
    EXPECT_EQ(window->shares().getShareControl()->caption()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(window->shares().getShareControl()->releaseCtrlBtn()->isVisible());
    EXPECT_FALSE(window->shares().getShareControl()->percentBtn()->isVisible());
    EXPECT_FALSE(window->isCurControled());
    EXPECT_EQ(window->getCurShareState(), 2);
    EXPECT_EQ(window->getCurShareHostID(), kSharer);

    // The real viewer: logged in for this user and the sharer, drawing into the share area.
    IVncViewMP* viewer = client->container().GetVncView();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(kvtest::waitFor([&] { return !vnc.Events("viewreq").empty(); }, std::chrono::seconds(10)));
    // One login and no more: a viewer made twice would log in twice.
    ASSERT_EQ(vnc.Events("viewreq").size(), 1u);
    EXPECT_EQ(kvtest::jsonField(vnc.Events("viewreq")[0], "match"), "true");
    QWidget* area2 = window->shares().getShareArea();
    VNCViewConfig config{};
    // The viewer may take over the final size later than the widget does, so its configuration is
    // read again on each turn until the two agree.
    EXPECT_TRUE(spinUntil([&] {
        viewer->GetConfig(&config);
        return config.viewRect.left == 0 && config.viewRect.top == 0 &&
               config.viewRect.right == area2->width() && config.viewRect.bottom == area2->height();
    })) << config.viewRect.right
        << "x" << config.viewRect.bottom << " against " << area2->width() << "x" << area2->height();
    // Without this an area of height 0 would match an equally empty rectangle.
    EXPECT_GT(area2->height(), 0);
    EXPECT_EQ(config.parentView, static_cast<void*>(area2));
    // Keys, pointer and clipboard text are all switched off: the window starts by watching and
    // sends no input to the sharer.
    EXPECT_EQ(config.allowKeyEvent, 0);
    EXPECT_EQ(config.allowPointerEvent, 0);
    EXPECT_EQ(config.allowSendCutText, 0);
    window->repaint();
    saveShot(window, QStringLiteral("share_view"));

    // Of the four states only 2 turns the button's tip into the one for releasing control. The tip
    // changes without making the button visible.
    for (unsigned char state : {0, 1, 2, 3}) {
        window->shares().getShareControl()->setTips(state);
        EXPECT_EQ(window->shares().getShareControl()->releaseCtrlBtn()->toolTip(),
                  state == 2 ? QStringLiteral("释放控制") : QStringLiteral("请求控制"))
            << int(state);
        EXPECT_FALSE(window->shares().getShareControl()->releaseCtrlBtn()->isVisible());
    }

    // The share ends: the layout comes back and the viewer goes.
    push(stateNotice(kSharer, field("VNCState", 0)));
    ASSERT_TRUE(spinUntil([&] { return !window->shares().getShareView()->isVisible(); }));
    EXPECT_EQ(area->getCurLayoutMode(), layoutBefore);
    // The viewer belongs to the share and ends with it, so the pointer fetched above must not be
    // used from here on.
    EXPECT_EQ(client->container().GetVncView(), nullptr);
    EXPECT_EQ(window->getCurShareState(), 0);
    EXPECT_TRUE(kvtest::waitFor([&] { return !vnc.Events("viewbye").empty(); }, std::chrono::seconds(10)));

    // Without video the view takes the whole stage; in a device meeting too.
    push(stateNotice(kSharer, videoState(0, 0)));
    ASSERT_TRUE(spinUntil([&] { return tiles() == 0; }));
    push(stateNotice(kSharer, field("VNCState", 2)));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getShareView()->isVisible(); }));
    EXPECT_EQ(window->shares().getShareView()->geometry(), QRect(0, 0, stage->width(), stage->height()));
    push(stateNotice(kSharer, videoState(0, 2)));
    ASSERT_TRUE(spinUntil([&] { return tiles() == 1; }));
    // The tile came back while the share was already running; the call makes the view fit the new
    // situation, and it shrinks to three quarters again.
    window->resizeShareView();
    EXPECT_EQ(window->shares().getShareView()->geometry(),
              QRect(0, 0, stage->width(), int(stage->height() * 0.75)));
    // With both device flags set the view takes the whole stage although a tile is present.
    MeetingStator::instance()->t5Control(1);
    MeetingStator::instance()->t5Meeting(1);
    window->resizeShareView();
    EXPECT_EQ(window->shares().getShareView()->geometry(), QRect(0, 0, stage->width(), stage->height()));
    // The flags live in a shared instance and would otherwise carry over into later tests.
    MeetingStator::instance()->clear();
    push(stateNotice(kSharer, field("VNCState", 0)));
    ASSERT_TRUE(spinUntil([&] { return !window->shares().getShareView()->isVisible(); }));
}

// Neither of these shares gets a viewer, but they differ in the view: the account's own share from
// another user id is announced in it, while the local one leaves it hidden.
TEST_F(NotifyPeer, TheAccountsOwnShareIsShownUnviewedAndTheLocalShareNotAtAll) {
    start();
    constexpr uint32_t kElsewhere = 6;
    // This makes user 6 another presence of the local user's account, which is what keeps the
    // viewer from being created.
    users()->SetAccountUserID(kElsewhere);
    push(enterNotice({Participant{kElsewhere, "Ann on the tablet", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(kElsewhere).UserID == kElsewhere; }));
    push(stateNotice(kElsewhere, field("VNCState", 2)));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getShareView()->isVisible(); }));
    EXPECT_EQ(client->container().GetVncView(), nullptr);
    EXPECT_EQ(viewersMade, 0);
    EXPECT_TRUE(window->shares().getShareControl()->text().startsWith(QStringLiteral("正在查看")));
    push(stateNotice(kElsewhere, field("VNCState", 0)));
    ASSERT_TRUE(spinUntil([&] { return !window->shares().getShareView()->isVisible(); }));

    const size_t before = log.vnc.size();
    push(stateNotice(kLocal, field("VNCState", 2)));
    // The signal shows that the local share was noticed, so the hidden view afterwards is a
    // decision and not a notice still under way.
    ASSERT_TRUE(spinUntil([&] { return log.vnc.size() > before; }));
    sync();
    EXPECT_FALSE(window->shares().getShareView()->isVisible());
    EXPECT_EQ(client->container().GetVncView(), nullptr);
}

// --- the whiteboard view ----------------------------------------------------------------------

// service/servers/whiteboard_server.py as a child process.
class WhiteboardServer {
public:
    // Starts the server and waits for its ready file, from which the port is read. If the server
    // does not come up, link_ stays empty, and logIn() fails on that before anything tries to
    // connect.
    WhiteboardServer() {
        process_.reset(new kvtest::PeerProcess(
            {"/usr/bin/python3", kvtest::sourceDir() + "/service/servers/whiteboard_server.py", "--ready",
             dir_.file("ready"), "--record", dir_.file("record")},
            dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(dir_.file("ready")).good(); }, std::chrono::seconds(10));
        // The file holds triples of role, host and port. Reading stops at the end or at the first
        // incomplete triple, and just the "wb" entry is used.
        std::ifstream in(dir_.file("ready"));
        std::string role, host;
        int port = 0;
        while (in >> role >> host >> port)
            if (role == "wb") link_ = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    }
    const std::string& link() const { return link_; }

private:
    // Declared before the process and so destroyed after it: the folder with the server's files
    // outlasts the process that writes to them.
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    std::string link_;
};

const _GUID kWbGuid = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};

// Adds a whiteboard server and a record of the toasts to the rig. GoogleTest builds the fixture
// anew for each test, so none of them sees another's server or toasts.
class WhiteboardPeer : public NotifyPeer {
protected:
    // Logs the whiteboard into the server, as the whiteboard panel does when it is made.
    void logIn() {
        // The address and access data must be in the container before CreateWhiteBoard() starts
        // the login. The function returns once the board reports status 5, which these tests take
        // as logged in.
        ASSERT_FALSE(wbServer.link().empty());
        RoomSrvInfo* servers = client->container().GetRoomSrvInfo();
        servers->WBSrvGuid = kWbGuid;
        servers->WBSrvCheckCode = 31;
        servers->WBSrvAppID = 30;
        servers->WBSrvAddrLink = wbServer.link();
        ASSERT_NE(board, nullptr);
        ASSERT_NE(client->container().CreateWhiteBoard(manager->multiWB(), 0), nullptr);
        ASSERT_TRUE(spinUntil([&] { return board->GetWBServerStatus() == 5; }));
    }
    QPushButton* saveButton() {
        return window->findChild<QPushButton*>(QStringLiteral("meetingui_clientSaveWBBtn"));
    }
    // Waits until no toast is on screen (they last 1.5 s).
    void drainToasts() {
        // A toast left over from an earlier step could otherwise be mistaken for one caused by the
        // next.
        ASSERT_TRUE(spinUntil([] { return !ToastSpy::anyOnScreen(); }));
    }

    WhiteboardServer wbServer;
    ToastSpy toasts;
};

// The same notice is played before and after the login. The view appears both times, but the
// loading toast belongs to the first alone.
TEST_F(WhiteboardPeer, AnotherUsersWhiteboardShowsTheViewTheSaveButtonAndTheLoadingToast) {
    start();
    // The last value is the participant's data state; with 2 he becomes the data user, whose name
    // the toast is to carry.
    push(enterNotice({Participant{5, "Wendy", 1, 0, {}, 2}}));
    ASSERT_TRUE(spinUntil([&] { return users()->GetDataUserID() == 5; }));
    ASSERT_NE(board, nullptr);
    // The toast depends on the board not being logged in yet, so that is made certain before the
    // notice is sent.
    ASSERT_NE(board->GetWBServerStatus(), 5);
    push(wndNotice(2, 10));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getWbView()->isVisible(); }));
    EXPECT_TRUE(saveButton()->isVisible());
    EXPECT_TRUE(window->isCurShareWB());
    EXPECT_EQ(manager->multiVideo()->getCurLayoutMode(), CMultiVideoUI::NormalData);
    QWidget* stage = window->stage();
    // No video: the whole stage.
    EXPECT_EQ(window->shares().getWbView()->geometry(), QRect(0, 0, stage->width(), stage->height()));
    EXPECT_TRUE(window->shares().getWbView()->isAncestorOf(manager->multiWB()));
    // Counting this one text allows for other toasts in between but still fails if it is shown
    // twice.
    EXPECT_TRUE(spinUntil([&] {
        return std::count(toasts.shown.begin(), toasts.shown.end(),
                          QStringLiteral("正在加载Wendy的电子白板")) == 1;
    }));
    push(wndNotice(1, 0));
    ASSERT_TRUE(spinUntil([&] { return !window->shares().getWbView()->isVisible(); }));
    EXPECT_FALSE(saveButton()->isVisible());
    EXPECT_EQ(manager->multiVideo()->getCurLayoutMode(), window->shares().getSavedLayoutMode());

    // Once logged in nothing is loading any more.
    logIn();
    drainToasts();
    // Cleared after the old toasts have gone, so that whatever is listed below was caused by the
    // second showing.
    toasts.shown.clear();
    push(wndNotice(2, 11));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getWbView()->isVisible(); }));
    sync();
    // The view is already visible at this point; the extra time is for a toast that might follow
    // it.
    JoinClient::spinFor(kSettle);
    EXPECT_TRUE(toasts.shown.empty()) << toasts.shown.front().toStdString();
}

TEST_F(WhiteboardPeer, TheAnnotationRightSetsAccessToolAndToast) {
    start();
    push(enterNotice({Participant{5, "Wendy", 1}}));
    ASSERT_TRUE(spinUntil([&] { return user(5).UserID == 5; }));
    logIn();
    const QString granted = QStringLiteral("你现在可以白板标注了");
    const QString revoked = QStringLiteral("你的标注权限已被取消!");
    // The local user's situation, the annotation state he is told, and the resulting access mode,
    // tool and toast.
    struct Row {
        int dataState, right, mark;
        uint32_t mode;
        int tool;  // the last tool set, -1 for none
        const char* toast;
    };
    // An ordinary participant gets mode 1 and tool 7 with the right, mode 0 and tool 6 without it,
    // and a toast each time. With right 3 he keeps mode 1 and tool 7 either way. With data state 2
    // the mode is 65535; granting then sets no tool and revoking sets 7. The last four rows show
    // no toast.
    const Row rows[] = {
        {0, 0, 2, 1, 7, "granted"}, {0, 0, 0, 0, 6, "revoked"},    {0, 3, 2, 1, 7, nullptr},
        {0, 3, 0, 1, 7, nullptr},   {2, 0, 2, 65535, -1, nullptr}, {2, 0, 0, 65535, 7, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dataState) + "/" + std::to_string(row.right) + "/" +
                     std::to_string(row.mark));
        // The whiteboard shown afresh to a local user of that data state and right, without
        // the annotation right.
        push(wndNotice(1, 0));
        // The right and the data state are sent while the whiteboard is hidden, so that showing it
        // afterwards starts from the new values.
        push(stateNotice(kLocal, field("Right", row.right)));
        push(stateNotice(kLocal, field("DataState", row.dataState)));
        push(stateNotice(kLocal, field("WBMarkState", 0)));
        push(wndNotice(2, 10));
        ASSERT_TRUE(spinUntil([&] {
            const RoomUserInfo local = user(kLocal);
            return local.Right == row.right && local.DataState == row.dataState;
        }));
        sync();
        // A local user with data state 2 is the one presenting, so the whiteboard does not count
        // as someone else's share.
        EXPECT_EQ(window->isCurShareWB(), row.dataState != 2);
        drainToasts();
        toasts.shown.clear();
        // Setting up the row has already made calls to the board; they are dropped so that the
        // checks see the calls caused by the annotation notice.
        board->modes.clear();
        board->tools.clear();

        // In the rows with mark 0 the record already holds 0. The notice must take effect all the
        // same: the second row expects the revoked toast from such a repeat.
        push(stateNotice(kLocal, field("WBMarkState", row.mark)));
        ASSERT_TRUE(spinUntil([&] { return user(kLocal).WBMarkState == row.mark; }));
        sync();
        ASSERT_FALSE(board->modes.empty());
        EXPECT_EQ(board->modes.back(), row.mode);
        if (row.tool < 0) {
            EXPECT_TRUE(board->tools.empty());
        } else {
            // The whole list is compared, so setting the tool twice, or setting a wrong one first,
            // fails too.
            EXPECT_EQ(board->tools, std::vector<uint32_t>{uint32_t(row.tool)});
        }
        if (row.toast) {
            // The conversion to std::string makes this a comparison of the characters; two plain
            // pointers would be compared by address.
            const QString text = std::string(row.toast) == "granted" ? granted : revoked;
            EXPECT_TRUE(spinUntil([&] { return !toasts.shown.empty(); }));
            EXPECT_EQ(toasts.shown, std::vector<QString>{text});
        } else {
            JoinClient::spinFor(kSettle);
            EXPECT_TRUE(toasts.shown.empty());
        }
    }
}

// The pictures folder of the platform's paths, in a folder of the test's own.
class PicturesFolder {
public:
    // Whether the variable was set is kept apart from its value, because qgetenv() gives an empty
    // array both for an unset and for an empty one. The user-dirs.dirs file is written and closed
    // before the variable points to its folder.
    PicturesFolder()
        : saved_(qgetenv("XDG_CONFIG_HOME")), had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        std::ofstream(dir_.file("user-dirs.dirs")) << "XDG_PICTURES_DIR=\"" << dir_.path() << "/Pictures\"\n";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path()));
    }
    ~PicturesFolder() {
        // The save test takes the write permission away from this folder. It is given back first,
        // since dir_ is destroyed after this body and could not empty a read-only folder as an
        // ordinary user.
        chmod(wbFolder().toLocal8Bit().constData(), 0755);
        if (had_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString wbFolder() const { return qs(dir_.path()) + "/Pictures/Korvani/WB"; }

private:
    kvtest::TempDir dir_;
    QByteArray saved_;
    bool had_;
};

TEST_F(WhiteboardPeer, SavingWritesATiffUnderThePicturesFolderAndOffersIt) {
    // The redirection is in place before the meeting starts and before any path is asked for, so
    // the test does not write into the real pictures folder.
    PicturesFolder pictures;
    platform::SyntheticFileManager files;
    platform::setFileManager(&files);
    start();
    push(enterNotice({Participant{5, "Wendy", 1, 0, {}, 2}}));
    ASSERT_TRUE(spinUntil([&] { return users()->GetDataUserID() == 5; }));
    push(wndNotice(2, 10));
    ASSERT_TRUE(spinUntil([&] { return window->shares().getWbView()->isVisible(); }));
    logIn();
    // A page must be open before there is anything to save; a result of 0 would mean that none was
    // opened.
    ASSERT_NE(board->Open(nullptr), 0u);

    saveButton()->click();
    // Checked right after the click without running the loop: the save is finished by the time the
    // click returns.
    ASSERT_EQ(board->saves, std::vector<HRESULT>{S_OK});
    const QString path = window->shares().getSavedWbPath();
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath(), pictures.wbFolder());
    // The file name is the page's name, an underscore and 14 digits. The digits are captured so
    // that the notice can be compared with the very file that was written.
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^new1_(\\d{14})\\.tiff$")).match(file.fileName());
    ASSERT_TRUE(name.hasMatch()) << file.fileName().toStdString();
    ASSERT_TRUE(file.exists());
    // A program from outside reads the file, so the check does not rest on the code that wrote it.
    // If it is missing the test fails openly and does not skip the check.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/tiffinfo"))) {
        QProcess tiffinfo;
        tiffinfo.start(QStringLiteral("/usr/bin/tiffinfo"), {path});
        ASSERT_TRUE(tiffinfo.waitForFinished(30000));
        EXPECT_EQ(tiffinfo.exitCode(), 0) << tiffinfo.readAllStandardError().toStdString();
        EXPECT_TRUE(tiffinfo.readAllStandardOutput().contains("Image Width:"));
    } else {
        ADD_FAILURE() << "tiffinfo (libtiff-tools) is missing";
    }
    QLabel* tip = window->shares().getTipLabel();
    EXPECT_TRUE(tip->isVisible());
    // Rich text is needed for the link here; the failure notice further down has no link and goes
    // back to plain text.
    EXPECT_EQ(tip->textFormat(), Qt::RichText);
    EXPECT_EQ(tip->text(), QStringLiteral("电子白板 new1_%1.tiff已保存。打开<a href=\"folder\" "
                                          "style=\"color:#00AEFF;\">文件夹</a>")
                               .arg(name.captured(1)));
    window->repaint();
    saveShot(window, QStringLiteral("whiteboard_saved"));
    // The signal is emitted directly, which spares the test from finding the link's position in
    // the drawn text. The file manager is handed the saved file itself and not its folder.
    emit tip->linkActivated(QStringLiteral("folder"));
    EXPECT_EQ(files.paths, std::vector<QString>{path});

    // A folder this user may not write to: the notice says the save failed.
    ASSERT_EQ(chmod(pictures.wbFolder().toLocal8Bit().constData(), 0555), 0);
    // Root writes everywhere; the save runs with the file rights of another user.
    const bool root = geteuid() == 0;
    // setfsuid() changes just the identity used for file access, and only for the calling thread.
    // That is enough because the save runs inside the click, and it is set back at once so that
    // nothing later is affected.
    if (root) setfsuid(65534);
    saveButton()->click();
    if (root) setfsuid(0);
    // The list is not cleared between the saves: the first entry is the success from above and the
    // second this failure.
    ASSERT_EQ(board->saves.size(), 2u);
    EXPECT_NE(board->saves.back(), S_OK);
    // The first file still exists, so this also shows that the path now belongs to the failed
    // attempt and that no partial file was left under it.
    EXPECT_FALSE(QFileInfo::exists(window->shares().getSavedWbPath()));
    EXPECT_EQ(tip->text(), QStringLiteral("电子白板保存失败"));
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    platform::setFileManager(nullptr);
}

// --- the local camera -------------------------------------------------------------------------

TEST_F(NotifyPeer, WithoutAVideoAreaNothingIsAddedAndTheLocalCameraComesBackOnce) {
    {
        // This manager has a window but has joined no meeting, so it has no video area. It is
        // released inside this block, before start() sets up the meeting used by the rest of the
        // test.
        CMeetingManager bare;
        bare.context().hooks = &hooks;
        bare.createMeetingUi();
        auto* tiled = bare.meetingUi()->findChild<QWidget*>(QStringLiteral("tiledBtn"));
        ASSERT_NE(tiled, nullptr);
        // The button is compared with its own earlier state, since what matters is that the failed
        // call leaves it as it was.
        const bool shown = tiled->isVisible();
        EXPECT_FALSE(bare.AddVideoAndRelayWindow(5, 0));
        EXPECT_EQ(bare.multiVideo(), nullptr);
        EXPECT_EQ(tiled->isVisible(), shown);
        bare.releaseMeeting();
    }
    start();
    EXPECT_EQ(tilesOf(kLocal), 0);
    // The camera is added, removed and added again, then removed and added twice in a row. The
    // tile must return after each removal, and the doubled call must not produce a second one.
    manager->AddLocalVideo(0);
    ASSERT_EQ(tilesOf(kLocal), 1);
    manager->RemoveLocalVideo(0);
    EXPECT_EQ(tilesOf(kLocal), 0);
    manager->AddLocalVideo(0);
    EXPECT_EQ(tilesOf(kLocal), 1);
    manager->RemoveLocalVideo(0);
    manager->AddLocalVideo(0);
    manager->AddLocalVideo(0);
    EXPECT_EQ(tilesOf(kLocal), 1);
}

}  // namespace
}  // namespace notifypeer
