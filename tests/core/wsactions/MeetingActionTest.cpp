// Scheduling, listing and deleting meetings, against the scripted HTTP peer (captured
// requests, chosen answers) and the spyne service.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/actions/WebActionSupport.h"
#include "webservice/ScriptedHttpPeer.h"
#include "webservice/SoapTestSupport.h"
#include "webservice/SpynePeer.h"
#include "core/wsactions/WebActionTestSupport.h"

using namespace kvtest;

namespace {

// The suite shares one spyne peer, while each test gets its own ActionFixture with a fresh
// configuration, container and report list. Entries from an earlier test may therefore already be
// in the journal, which is why the tests look at its last line and not at a fixed index.
class SpyneMeetingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { peer_ = new SpynePeer; }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use f_ without
        // checking it.
        ASSERT_TRUE(peer_->ready()) << peer_->log();
        f_ = std::make_unique<ActionFixture>(peer_->endpoint());
        f_->editLogin([](LoginParam& p) { p.KeyCode = L"KEY-6B3F"; });
        // The add request takes its key from the meeting record, not from the login record, so
        // both are set to the same value.
        f_->editAddMeeting([](AddMeetingParam& p) { p.KeyCode = L"KEY-6B3F"; });
    }
    static SpynePeer* peer_;
    std::unique_ptr<ActionFixture> f_;
};
SpynePeer* SpyneMeetingTest::peer_ = nullptr;

// The texts of AddMeetingParam reach the request cut to their limits, never inside a
// character; a default record sends room type "0" and no users.
TEST(AddMeetingRequest, ObeysTheFieldLimits) {
    ScriptedHttpPeer peer;
    ASSERT_TRUE(peer.ready());
    // The one scripted answer serves both requests below. Its nonzero code makes each action
    // report 9, so the test covers only what is sent and nothing may be stored.
    peer.script({xmlAnswer(soapOut("addRoominfo", "<r:code>9</r:code>"))});
    ActionFixture f(peer.endpoint());

    std::string name600;  // 200 three-byte characters
    for (int i = 0; i < 200; ++i) name600 += "\xe4\xbc\x9a";
    f.editAddMeeting([&](AddMeetingParam& p) {
        // 170 characters take 510 bytes and the 171st would end at 513, so the expected text shows
        // the cut falling back to a whole character.
        p.RoomName = wide(name600);
        p.RoomType = L"1234567890";
        p.MaxUserCount = 25;
        p.KeyCode = std::wstring(300, L'k');
        // 34 characters, of which the first 31 arrive, ending inside the word in brackets. The 19
        // characters of EndTime pass unchanged.
        p.StartTime = L"2024-05-01 09:00:00 +08:00 (China)";
        p.EndTime = L"2024-05-01 10:00:00";
    });
    ASSERT_TRUE(f.addMeetingAction.Excute());
    // Waits for the first report, so the request has been captured by the time it is read.
    ASSERT_EQ(9, f.result(1).result);
    std::string body = bodyOf(peer.request(1));
    EXPECT_EQ(name600.substr(0, 510), requestMember(body, "roomName").value_or("<nil>"));  // 170 characters
    EXPECT_EQ("123456789", requestMember(body, "roomType").value_or("<nil>"));
    EXPECT_EQ("25", requestMember(body, "maxUserCount").value_or("<nil>"));
    EXPECT_EQ(std::string(255, 'k'), requestMember(body, "keyCode").value_or("<nil>"));
    EXPECT_EQ("2024-05-01 09:00:00 +08:00 (Chi", requestMember(body, "startTime").value_or("<nil>"));
    EXPECT_EQ("2024-05-01 10:00:00", requestMember(body, "endTime").value_or("<nil>"));

    // Written directly, because editAddMeeting starts from the stored record and would keep the
    // long texts.
    f.conf.config().WriteAddMeetingParam(AddMeetingParam());
    ASSERT_TRUE(f.addMeetingAction.Excute());
    ASSERT_EQ(9, f.result(2).result);
    body = bodyOf(peer.request(2));
    EXPECT_EQ("0", requestMember(body, "roomType").value_or("<nil>"));
    EXPECT_EQ("0", requestMember(body, "maxUserCount").value_or("<nil>"));
    EXPECT_TRUE(requestMemberNil(body, "roomName"));  // an empty text is sent as absent
    // Runs whatever the actions may have queued; without it the empty change list would prove
    // nothing about deferred work.
    f.main.drain();
    EXPECT_TRUE(f.container->changes().empty());
}

// A scheduled meeting becomes the processing room (on the main thread); deleting it then
// succeeds once and is refused with the service's code 1 the second time.
TEST_F(SpyneMeetingTest, AddThenDelete) {
    ActionFixture& f = *f_;
    // Changes the name only; the key code written in SetUp stays in the record.
    f.editAddMeeting([](AddMeetingParam& p) { p.RoomName = L"Weekly \u4f1a\u8bae"; });
    // A leftover from another room, which the new meeting has to clear.
    f.container->processing().RoomNodeID = "node-7";
    ASSERT_TRUE(f.addMeetingAction.Excute());
    const Reported added = f.result(1);
    EXPECT_EQ(0, added.result);
    EXPECT_EQ(3u, added.type);
    EXPECT_EQ(0u, f.container->processing().LoginRoomNo);  // not yet: stored on the main thread
    f.main.drain();
    // Refers to the container's own record, not a copy. The queue is not drained again after this,
    // so the room number compared with the delete request further down is still the one stored
    // here.
    const RoomInfo& room = f.container->processing();
    EXPECT_TRUE(f.container->onlyOn(f.main.id()));
    EXPECT_NE(0u, room.LoginRoomNo);
    EXPECT_NE(0u, room.RoomID);
    EXPECT_EQ(11, room.RoomAppID);
    EXPECT_EQ("", room.RoomNodeID);
    EXPECT_EQ(L"https://meet.example/j/" + std::to_wstring(room.LoginRoomNo), room.AttendUrl);
    const auto add = journalFields(peer_->journal().back());
    EXPECT_EQ(jsonString("Weekly \xe4\xbc\x9a\xe8\xae\xae"), add.at("roomName"));
    EXPECT_EQ(jsonString("KEY-6B3F"), add.at("keyCode"));

    // Takes no room number: the journal shows that the action sends the number of the processing
    // room, which is why the add had to be drained first.
    ASSERT_TRUE(f.delMeetingAction.Excute());
    EXPECT_EQ(0, f.result(2).result);
    EXPECT_EQ(6u, f.result(2).type);
    const auto del = journalFields(peer_->journal().back());
    EXPECT_EQ(std::to_string(room.LoginRoomNo), del.at("loginRoomNo"));
    EXPECT_EQ(jsonString("KEY-6B3F"), del.at("keyCode"));
    // The same number goes out again, as the processing room still holds it. With SOAP status 0
    // the report is the service's code alone, here 1.
    ASSERT_TRUE(f.delMeetingAction.Excute());
    EXPECT_EQ(1, f.result(3).result);
    EXPECT_EQ(6u, f.result(3).type);
}

// Page 1 replaces the room list, page 2 is appended to it; the page record and the rooms'
// fields come from the reply, converted on the main thread.
TEST_F(SpyneMeetingTest, ListPageOneReplacesPageTwoAppends) {
    ActionFixture& f = *f_;
    f.container->rooms().push_back(RoomInfo());  // left from an earlier listing
    ASSERT_TRUE(f.listAction.Excute(1, 3));
    const Reported first = f.result(1);
    EXPECT_EQ(0, first.result);
    EXPECT_EQ(7u, first.type);
    // Still only the leftover room, since the reply's rooms wait in the main thread's queue.
    EXPECT_EQ(1u, f.container->rooms().size());
    f.main.drain();
    ASSERT_EQ(3u, f.container->rooms().size());
    EXPECT_EQ(1, f.container->page().PageNo);
    EXPECT_EQ(3, f.container->page().PageSize);
    EXPECT_EQ(3, f.container->page().TotalCount);
    const RoomInfo& room = f.container->rooms().front();
    EXPECT_EQ(L"room 0", room.RoomName);
    EXPECT_EQ(1000u, room.RoomID);
    EXPECT_EQ(880000u, room.LoginRoomNo);
    EXPECT_EQ(1u, room.RoomType);
    EXPECT_EQ(1u, room.Status);
    EXPECT_EQ(25u, room.MaxUserCount);
    EXPECT_EQ(0u, room.CurUserCount);  // absent from the reply
    EXPECT_EQ(11, room.RoomAppID);
    EXPECT_EQ(1714554000, room.PlanStartTime);  // 2024-05-01 09:00:00 UTC
    EXPECT_EQ(1714557600, room.PlanEndTime);
    EXPECT_EQ(0, room.ActualStartTime);
    const auto request = journalFields(peer_->journal().back());
    // The journal holds JSON values, so a bare null is an absent search name; a text of those four
    // letters would stand in quotes.
    EXPECT_EQ("0", request.at("loginRoomNo"));
    EXPECT_EQ("null", request.at("searchName"));
    EXPECT_EQ(jsonString("KEY-6B3F"), request.at("keyCode"));

    // Page size 2 makes the counts telling: three rooms of page 1 plus two give five, where a
    // replacement would leave two.
    ASSERT_TRUE(f.listAction.Excute(2, 2));
    EXPECT_EQ(0, f.result(2).result);
    f.main.drain();
    ASSERT_EQ(5u, f.container->rooms().size());
    EXPECT_EQ(2000u, std::next(f.container->rooms().begin(), 3)->RoomID);  // page 2 follows page 1
    EXPECT_EQ(2001u, f.container->rooms().back().RoomID);
    EXPECT_EQ(2, f.container->page().PageNo);
    EXPECT_TRUE(f.container->onlyOn(f.main.id()));
}

// Results of the three actions as the SOAP status and the service's code compose them;
// failures change nothing, a success lacking the meeting's numbers is a failure, and a null
// item of a list is skipped.
TEST(MeetingResult, ComposedFromStatusAndCode) {
    const ScriptedAnswer unavailable = xmlAnswer("", "HTTP/1.1 503 Service Unavailable");
    // The two real rooms fill different fields, so a value carried over from one item to the next
    // would show: the first has no curUserCount and must read 0 although the last has 4.
    const std::string twoRooms =
        "<r:code>0</r:code><r:page><v:pageNo>1</v:pageNo></r:page><r:rooms>"
        "<v:RoominfoVO><v:roomId>1</v:roomId><v:status>2</v:status><v:roomType>1</v:roomType></v:RoominfoVO>"
        "<v:RoominfoVO xsi:nil=\"true\"/>"
        "<v:RoominfoVO><v:roomId>2</v:roomId><v:curUserCount>4</v:curUserCount></v:RoominfoVO></r:rooms>";
    enum Which { kAdd, kDel, kList };
    // A result is the SOAP status shifted left by 16 bits, or'ed with the code. Status 503 gives
    // 32964608, while a refusal has status 0 and reports its code unchanged.
    struct Row {
        const char* what;
        Which action;
        ScriptedAnswer answer;
        int32_t result;
        size_t rooms;  // in the list afterwards (one was there before)
    } rows[] = {
        {"add refused", kAdd, xmlAnswer(soapOut("addRoominfo", "<r:code>7</r:code>")), 7, 1},
        {"add unavailable", kAdd, unavailable, 503 << 16, 1},
        {"add without roomId", kAdd,
         xmlAnswer(soapOut("addRoominfo", "<r:code>0</r:code><r:loginRoomNo>5</r:loginRoomNo>")),
         int32_t(0x80004005), 1},
        {"delete refused", kDel, xmlAnswer(soapOut("delRoom", "<r:code>1</r:code>")), 1, 1},
        {"delete fault", kDel, faultAnswer("s:Client"), 1 << 16, 1},
        {"delete without out", kDel, xmlAnswer(envelope11("<k:delRoomResponse/>")), int32_t(0x80004005), 1},
        {"list refused", kList, xmlAnswer(soapOut("getRoominfo", "<r:code>10003</r:code>")), 10003, 1},
        {"list unavailable", kList, unavailable, 503 << 16, 1},
        {"list with a null item", kList, xmlAnswer(soapOut("getRoominfo", twoRooms)), 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Peer and fixture are new for each row, so the report is number 1 and the list starts
        // with exactly one room.
        ScriptedHttpPeer peer;
        ASSERT_TRUE(peer.ready());
        peer.script({row.answer});
        ActionFixture f(peer.endpoint());
        f.container->rooms().push_back(RoomInfo());
        // The conditional operator needs one common type for the three action classes. Through
        // IAction the listing also runs without the page arguments used above.
        IAction* action = row.action == kAdd   ? static_cast<IAction*>(&f.addMeetingAction)
                          : row.action == kDel ? static_cast<IAction*>(&f.delMeetingAction)
                                               : static_cast<IAction*>(&f.listAction);
        ASSERT_TRUE(action->Excute());
        EXPECT_EQ(row.result, f.result(1).result);
        EXPECT_EQ(row.action == kAdd ? 3u : row.action == kDel ? 6u : 7u, f.result(1).type);
        f.main.drain();
        EXPECT_EQ(row.rooms, f.container->rooms().size());
        // The listing is the only row with result 0, so the other branch checks its rooms; a
        // successful add or delete row would need checks of its own.
        if (row.result != 0) {
            EXPECT_EQ(0u, f.container->processing().RoomID);
            EXPECT_EQ(0, f.container->page().PageNo);
        } else {
            EXPECT_EQ(2u, f.container->rooms().front().Status);
            EXPECT_EQ(1u, f.container->rooms().front().RoomType);
            EXPECT_EQ(0u, f.container->rooms().front().CurUserCount);
            EXPECT_EQ(4u, f.container->rooms().back().CurUserCount);
        }
    }
}

}  // namespace
