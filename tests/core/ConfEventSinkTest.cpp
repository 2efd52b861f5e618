// The event sink with the test hand-off to the main thread: the notify records it hands out,
// the dispatch table, the node pool, the drain of session events (conference data decoded by
// the real message processor) and the registry.
#include "core/container/ConfEventSink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/NullConfDataContainer.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "platform/MainThreadPost.h"

namespace {

using Calls = std::vector<std::string>;

// Records the callbacks it receives; a test may give it something to do on a closed session.
class Callback : public IConfEventCallback {
public:
    // The name goes in front of each recorded call, so a test with several callbacks can tell
    // which one was called, for example "main.OnSilentNotify()" from "cb.OnSilentNotify()".
    explicit Callback(std::string name = "cb") : name_(std::move(name)) {}
    Calls calls;
    // Runs after the call has been recorded, so whatever the hook causes lands later in the list.
    // An empty hook is skipped.
    std::function<void()> onClosed;
    std::function<void()> onUpdate;

    void OnSilentNotify() override { add("OnSilentNotify()"); }
    void OnSessionReconnecting(uint16_t s) override {
        add("OnSessionReconnecting(" + std::to_string(s) + ")");
    }
    void OnSessionReconnected(uint16_t s) override { add("OnSessionReconnected(" + std::to_string(s) + ")"); }
    void OnSessionCreateFailed(uint16_t s) override {
        add("OnSessionCreateFailed(" + std::to_string(s) + ")");
    }
    void OnSessionClosed(uint16_t s) override {
        add("OnSessionClosed(" + std::to_string(s) + ")");
        if (onClosed) onClosed();
    }
    void OnSessionCreated(uint16_t s) override { add("OnSessionCreated(" + std::to_string(s) + ")"); }
    void OnTimer(uint32_t v) override { add("OnTimer(" + std::to_string(v) + ")"); }
    void OnAVMPLoginResult(int r) override { add("OnAVMPLoginResult(" + std::to_string(r) + ")"); }
    void OnCMNotify(uint64_t w, int64_t l) override {
        add("OnCMNotify(" + std::to_string(w) + "," + std::to_string(l) + ")");
    }
    void OnFileServerLoginResult(int r) override {
        add("OnFileServerLoginResult(" + std::to_string(r) + ")");
    }
    // Reads the item while the call lasts and keeps just the first field of its Guid as the file's
    // label, so tests give files small numbers there. The item must not be null.
    void OnAddFile(const WFILELISTITEM* i) override {
        add("OnAddFile(" + std::to_string(i->Guid.Data1) + ")");
    }
    void OnRenameRep(const _GUID& id, const wchar_t* n, uint16_t r) override {
        add("OnRenameRep(" + std::to_string(id.Data1) + "," + kvtest::narrow(n) + "," + std::to_string(r) +
            ")");
    }
    void OnMoveFileRep(const _GUID& id, const _GUID& t, uint16_t r) override {
        add("OnMoveFileRep(" + std::to_string(id.Data1) + "," + std::to_string(t.Data1) + "," +
            std::to_string(r) + ")");
    }
    void OnUpdateNotify(uint32_t v) override {
        add("OnUpdateNotify(" + std::to_string(v) + ")");
        if (onUpdate) onUpdate();
    }
    void OnRegNotify(uint32_t v) override { add("OnRegNotify(" + std::to_string(v) + ")"); }
    void OnLoginNotify(uint32_t v) override { add("OnLoginNotify(" + std::to_string(v) + ")"); }
    void OnAddMeetingNotify(uint32_t v) override { add("OnAddMeetingNotify(" + std::to_string(v) + ")"); }
    void OnMeetingLstNotify(uint32_t v) override { add("OnMeetingLstNotify(" + std::to_string(v) + ")"); }
    void OnDelMeetingNotify(uint32_t v) override { add("OnDelMeetingNotify(" + std::to_string(v) + ")"); }
    void OnVncHostNotify(uint32_t v) override { add("OnVncHostNotify(" + std::to_string(v) + ")"); }

private:
    void add(std::string c) { calls.push_back(name_ + "." + c); }
    std::string name_;
};

// A container with the parts the sink uses: the session manager, a real message processor,
// the main-room session id and the room file list.
class SinkContainer : public kvtest::NullConfDataContainer {
public:
    // The processor gets the same session manager that the container hands out, so the data the
    // sink drains and the commands the processor writes go through one fake. The manager must
    // outlive the container, whose destructor releases the processor.
    explicit SinkContainer(ISessionManager2* sessions) : sessions_(sessions) { processor.Init(sessions); }
    ~SinkContainer() override { processor.Release(); }

    CConfMsgProcessor processor;
    uint16_t mainRoomSession = 0;
    Calls calls;

    ISessionManager2* GetSessionManager() override { return sessions_; }
    IConfMsgWriter* GetMsgWriter() override { return &processor; }
    uint16_t GetMainRoomSessionID() override { return mainRoomSession; }
    // Recorded in the container's own list rather than a callback's, which lets a test show that a
    // device change arrives even when no callback is set.
    void OnDeviceChange(uint64_t w, int64_t l) override {
        calls.push_back("OnDeviceChange(" + std::to_string(w) + "," + std::to_string(l) + ")");
    }
    // Stores a copy, so the caller's item may go away after the call.
    void AddRoomFile(const WFILELISTITEM* item) override { files.push_back(*item); }
    void RenameRoomFile(const _GUID&, const wchar_t* name) override {
        calls.push_back("RenameRoomFile(" + kvtest::narrow(name) + ")");
    }
    void MoveFile(const _GUID&, const _GUID&) override { calls.push_back("MoveFile"); }

private:
    ISessionManager2* sessions_;
};

// One conference command as the server sends it: flag byte 0 (plain text), then the compact
// XML text. 6614 (everybody muted) carries no field.
const std::string kSilent = std::string(1, '\0') + "<cmd id=\"6614\" />";

// Member order matters: sessions writes to log, container points at sessions, and sink is given
// container and posts through post. Each is declared after what it depends on, so destruction in
// reverse order never leaves a live member pointing at a dead one on this path.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setMainThreadPost(&post);
        sink.SetContainer(&container);
    }
    // Runs before the fixture's members are destroyed, so the global hand-off never points at a
    // dead post object.
    void TearDown() override { platform::setMainThreadPost(nullptr); }

    // Reports as a component would, through a record the sink handed out.
    void report(uint32_t msgId, uint64_t wParam, int64_t lParam) {
        // The record supplies the function to call and the sink as its user value; replacing msgId
        // afterwards lets this one helper send any message. The expected 1 means that the report
        // was accepted, not that a callback has run: that takes a runMain().
        WBASE_NOTIFY n{};
        sink.GetCMNotify(n);
        n.msgId = msgId;
        EXPECT_EQ(WBASELIB::DeliverNotify(n, wParam, lParam), 1);
    }
    void runMain() {
        // Repeats because a handler may post more work while it runs. The limit of 100 turns ends
        // the test instead of hanging it if work keeps producing work.
        for (int turn = 0; turn < 100 && post.pending() > 0; ++turn) post.runPending();
    }

    platform::SyntheticMainThreadPost post;
    kvtest::CallLog log;
    kvtest::FakeSessionManager sessions{log};
    SinkContainer container{&sessions};
    CConfEventSink sink;
    Callback cb;
};

TEST_F(SinkTest, NotifyRecordsCallTheSinkWithTheirMessageIds) {
    using Getter = void (CConfEventSink::*)(WBASE_NOTIFY&);
    // One getter per message id, so a record filled with a neighbour's id shows up here. The loop
    // below checks that the other fields are the same for each of them: the static function as
    // target and the sink's address as user.
    const std::pair<Getter, uint32_t> getters[] = {
        {&CConfEventSink::GetSessionNotify, 200},    {&CConfEventSink::GetAVMPNotify, 203},
        {&CConfEventSink::GetWBNotify, 204},         {&CConfEventSink::GetWebNotify, 205},
        {&CConfEventSink::GetVNCHostNotify, 206},    {&CConfEventSink::GetVNCViewNotify, 207},
        {&CConfEventSink::GetUpdateNotify, 209},     {&CConfEventSink::GetCMNotify, 210},
        {&CConfEventSink::GetRegNotify, 211},        {&CConfEventSink::GetLoginNotify, 212},
        {&CConfEventSink::GetAddMeetingNotify, 213}, {&CConfEventSink::GetMeetingLstNotify, 214},
        {&CConfEventSink::GetDelMeetingNotify, 215},
    };
    for (const auto& [get, id] : getters) {
        WBASE_NOTIFY n{};
        (sink.*get)(n);
        EXPECT_EQ(n.mode, 5u);  // call a function
        EXPECT_EQ(n.target, reinterpret_cast<uint64_t>(&CConfEventSink::OnMsgCallback));
        EXPECT_EQ(n.user, reinterpret_cast<uint64_t>(&sink));
        EXPECT_EQ(n.msgId, id);
    }
    // The last argument is the user value that normally carries the sink's address. With 0 there
    // is nothing to deliver to, so the call answers 0 and, as the next check shows, posts nothing.
    EXPECT_EQ(CConfEventSink::OnMsgCallback(210, 1, 2, 0, 0), 0) << "no sink";
    EXPECT_EQ(post.pending(), 0);
}

// One row: the message put in, whether OnMessage should claim it, and the calls the event callback
// should see when one is set.
struct Dispatch {
    uint32_t id;
    uint64_t wParam;
    int64_t lParam;
    bool handled;
    Calls calls;
};

TEST_F(SinkTest, EachMessageIdGoesToItsCallback) {
    // Some rows show a conversion. The timer value keeps its low 32 bits, so 0x100000007 arrives
    // as 7. For 203 a nonzero wParam means success and becomes result 0, while 0 becomes 4097.
    // Rows with an empty list and true are claimed without reaching the callback; 207 and 999 are
    // not claimed at all.
    const Dispatch cases[] = {
        {198, 0x100000007ull, 0, true, {"cb.OnTimer(7)"}},
        {203, 5, 0, true, {"cb.OnAVMPLoginResult(0)"}},
        {203, 0, 0, true, {"cb.OnAVMPLoginResult(4097)"}},
        {204, 1, 1, true, {}},
        {205, 1, 1, true, {}},
        // The host's code rides in the fourth value, which this table does not give.
        {206, 1, 1, true, {"cb.OnVncHostNotify(0)"}},
        {207, 1, 1, false, {}},
        {208, 9, 0, true, {"cb.OnFileServerLoginResult(9)"}},
        {210, 3, -4, true, {"cb.OnCMNotify(3,-4)"}},
        {211, 1, 0, true, {"cb.OnRegNotify(1)"}},
        {212, 2, 0, true, {"cb.OnLoginNotify(2)"}},
        {213, 3, 0, true, {"cb.OnAddMeetingNotify(3)"}},
        {214, 4, 0, true, {"cb.OnMeetingLstNotify(4)"}},
        {215, 5, 0, true, {"cb.OnDelMeetingNotify(5)"}},
        {537, 6, 7, true, {}},
        {999, 1, 1, false, {}},
    };
    // The second pass has no callback set. The return value must stay the same, because whether a
    // message is claimed depends on its id and not on who is listening.
    for (bool withCallback : {true, false}) {
        sink.SetEventCallback(withCallback ? &cb : nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            cb.calls.clear();
            EXPECT_EQ(sink.OnMessage(c.id, c.wParam, c.lParam), c.handled);
            EXPECT_EQ(cb.calls, withCallback ? c.calls : Calls());
        }
    }
    // Two entries, one for each pass over the table: 537 goes to the container, with or without a
    // callback.
    EXPECT_EQ(container.calls, Calls({"OnDeviceChange(6,7)", "OnDeviceChange(6,7)"}));
    // Without a container there is no one to tell about devices and no session manager to drain,
    // yet both ids still count as handled.
    sink.SetContainer(nullptr);
    EXPECT_TRUE(sink.OnMessage(537, 1, 1));
    EXPECT_TRUE(sink.OnMessage(200, 1, 1));
}

// The sharing host calls its record with the code as the fourth value (wParam and lParam stay
// 0), from its worker thread; each code reaches the callback on the main thread, in order.
TEST_F(SinkTest, TheSharingHostsCodeReachesTheCallbackFromItsFourthValue) {
    sink.SetEventCallback(&cb);
    WBASE_NOTIFY n{};
    sink.GetVNCHostNotify(n);
    // Called directly through the record's target because the code travels as the fourth argument,
    // which the report() helper has no parameter for.
    auto fn = reinterpret_cast<WBASE_NOTIFY_FUNC>(n.target);
    for (uint32_t code : {1u, 2u, 3u, 4u}) EXPECT_EQ(fn(n.msgId, 0, 0, code, n.user), 1);
    EXPECT_TRUE(cb.calls.empty()) << "nothing runs before the main thread's turn";
    runMain();
    EXPECT_EQ(cb.calls, Calls({"cb.OnVncHostNotify(1)", "cb.OnVncHostNotify(2)", "cb.OnVncHostNotify(3)",
                               "cb.OnVncHostNotify(4)"}));
    // Without a current callback the code goes nowhere.
    sink.SetEventCallback(nullptr);
    cb.calls.clear();
    // Still 1: the report is accepted when it is posted, and the missing callback matters when the
    // main thread handles it.
    EXPECT_EQ(fn(n.msgId, 0, 0, 2, n.user), 1);
    runMain();
    EXPECT_TRUE(cb.calls.empty());
}

TEST_F(SinkTest, ReportsArriveOnTheMainThreadInOrderAndThePoolGrowsByTen) {
    sink.SetEventCallback(&cb);
    // The pool starts empty; the first batch of nodes is made when a report needs one.
    EXPECT_EQ(sink.GetPoolNodeCount(), 0u);
    // Eleven reports wait at once: the first ten use up one batch of 10 and the eleventh needs a
    // second, which gives the 20 nodes expected below.
    for (int i = 0; i < 11; ++i) report(210, 1, i);
    EXPECT_TRUE(cb.calls.empty()) << "nothing runs before the main thread's turn";
    EXPECT_EQ(sink.GetPoolNodeCount(), 20u);
    runMain();
    Calls want;
    for (int i = 0; i < 11; ++i) want.push_back("cb.OnCMNotify(1," + std::to_string(i) + ")");
    EXPECT_EQ(cb.calls, want);

    // Nodes are reused: rounds of up to 20 in flight need no new node.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i) report(210, 2, i);
        runMain();
    }
    EXPECT_EQ(sink.GetPoolNodeCount(), 20u);
    EXPECT_EQ(cb.calls.size(), 11u + 50u * 20u);
    // With 20 nodes free, the twenty-first waiting report forces one more batch, so the count goes
    // from 20 to 30.
    for (int i = 0; i < 21; ++i) report(210, 3, i);
    EXPECT_EQ(sink.GetPoolNodeCount(), 30u);
    runMain();

    sink.handleMsg(nullptr);  // does nothing
    EXPECT_EQ(cb.calls.size(), 11u + 50u * 20u + 21u);
}

TEST_F(SinkTest, ACallbackRunningAnEventLoopStillSeesTheLaterReportsInOrder) {
    sink.SetEventCallback(&cb);
    // The first report's handler turns the main loop, as a modal dialog would.
    bool nested = false;
    // The flag is set before the inner loop starts, so a further 209 handled inside it would
    // return at once instead of nesting again.
    cb.onUpdate = [&] {
        if (nested) return;
        nested = true;
        runMain();
    };
    // Message 209 goes to the callbacks registered for it, while 210 goes to the one set with
    // SetEventCallback. The test needs both kinds, so cb is entered in both places, and it still
    // hears 209 just once.
    sink.RegEventCallback(209, &cb);
    report(209, 1, 0);
    report(210, 1, 1);
    report(210, 1, 2);
    runMain();
    EXPECT_EQ(cb.calls, Calls({"cb.OnUpdateNotify(1)", "cb.OnCMNotify(1,1)", "cb.OnCMNotify(1,2)"}));
}

TEST_F(SinkTest, SessionEventsWaitForACallbackAndThenDrainInOrder) {
    sessions.queue(12, SESSION_EVENT_CREATED);
    // For message 200 lParam carries the session id. The report only says that the session has
    // something queued; the events themselves stay with the session manager until the sink takes
    // them.
    report(200, 0, 12);
    runMain();
    EXPECT_EQ(sessions.queued(12), 1u) << "no callback: the event stays with the session";
    // A direct call shows the refusal as -1. The event must not be taken out here, since there
    // would be nobody to give it to and it would be lost.
    EXPECT_EQ(sink.OnSessionNotify(0, 12), -1);

    sink.SetEventCallback(&cb);
    for (uint32_t type : {SESSION_EVENT_ACCEPTED, SESSION_EVENT_DATA, SESSION_EVENT_RECONNECTING,
                          SESSION_EVENT_RECONNECTED, SESSION_EVENT_CREATEFAILED, SESSION_EVENT_CLOSED})
        sessions.queue(12, type, type == SESSION_EVENT_DATA ? kSilent : std::string());
    // A single report is enough to drain the whole queue, including the CREATED event left over
    // from before the callback was set.
    report(200, 0, 12);
    runMain();
    // Seven events give six calls, because CREATED and ACCEPTED together lead to one
    // OnSessionCreated. The data event shows up as the decoded command, not as a session call.
    EXPECT_EQ(cb.calls, Calls({"cb.OnSessionCreated(12)", "cb.OnSilentNotify()",
                               "cb.OnSessionReconnecting(12)", "cb.OnSessionReconnected(12)",
                               "cb.OnSessionCreateFailed(12)", "cb.OnSessionClosed(12)"}));
    EXPECT_EQ(sessions.queued(12), 0u);
    // One event from the first part plus six from the loop: each one taken is given back once,
    // whether or not it led to a call.
    EXPECT_EQ(sessions.freed, 7);
    EXPECT_EQ(sessions.wrongFrees, 0);
}

TEST_F(SinkTest, ACallbackThatLeavesDuringTheDrainGetsNoMoreEvents) {
    sink.SetEventCallback(&cb);
    // Detaches the callback from inside its own call, in the middle of the drain. The sink
    // therefore has to look at the current callback again for each event instead of keeping the
    // pointer it started with.
    cb.onClosed = [&] { sink.SetEventCallback(nullptr); };
    sessions.queue(12, SESSION_EVENT_CLOSED);
    sessions.queue(12, SESSION_EVENT_DATA, kSilent);
    sessions.queue(12, SESSION_EVENT_RECONNECTED);
    // The drain goes on after the callback has left: the two remaining events are taken and freed
    // without being delivered, so freed reaches 3 and the queue ends empty.
    EXPECT_EQ(sink.OnSessionNotify(0, 12), 0);
    EXPECT_EQ(cb.calls, Calls({"cb.OnSessionClosed(12)"}));
    EXPECT_EQ(sessions.freed, 3);
    EXPECT_EQ(sessions.queued(12), 0u);
}

TEST_F(SinkTest, MainRoomDataGoesOnlyToTheMainRoomCallback) {
    Callback mainRoom("main");
    sink.SetEventCallback(&cb);
    // Makes 13 the main room's session; 12 then stands for the group room.
    container.mainRoomSession = 13;

    // Without a main-room callback the main room's data is dropped; the group room's is not.
    sessions.queue(13, SESSION_EVENT_DATA, kSilent);
    sessions.queue(12, SESSION_EVENT_DATA, kSilent);
    report(200, 0, 13);
    report(200, 0, 12);
    runMain();
    EXPECT_EQ(cb.calls, Calls({"cb.OnSilentNotify()"}));
    // Both data events are freed, the dropped one as well as the delivered one.
    EXPECT_EQ(sessions.freed, 2);

    sink.SetMainRoomEventCallback(&mainRoom);
    cb.calls.clear();
    sessions.queue(13, SESSION_EVENT_DATA, kSilent);
    sessions.queue(13, SESSION_EVENT_CLOSED);
    report(200, 0, 13);
    runMain();
    EXPECT_EQ(mainRoom.calls, Calls({"main.OnSilentNotify()"}));
    EXPECT_EQ(cb.calls, Calls({"cb.OnSessionClosed(13)"}))
        << "other events of that session stay with the action";
}

TEST_F(SinkTest, AWritableSessionSendsWhatItRefusedAndAClosedOneDropsIt) {
    sink.SetEventCallback(&cb);
    sink.SetMsgProcessor(&container.processor);
    container.processor.SetSessionID(12);
    // One refusal is enough to hold back both writes: the second command waits behind the first,
    // since sending it straight away would overtake the one still waiting.
    sessions.answers = {SESSION_E_WOULDBLOCK};
    container.processor.WriteCmdSilent();
    container.processor.WriteCmdSilent();
    EXPECT_EQ(container.processor.GetPendingCount(), 2u);
    EXPECT_TRUE(sessions.sent.empty());

    // WRITABLE is the signal to try again. Both waiting commands go out, and the event is handled
    // between sink and processor without telling the callback.
    sessions.queue(12, SESSION_EVENT_WRITABLE);
    report(200, 0, 12);
    runMain();
    EXPECT_EQ(sessions.sent.size(), 2u);
    EXPECT_EQ(container.processor.GetPendingCount(), 0u);
    EXPECT_TRUE(cb.calls.empty());

    sessions.answers = {SESSION_E_WOULDBLOCK};
    container.processor.WriteCmdSilent();
    // Closing the session empties the waiting list without sending: the pending count falls to 0
    // while the sent count stays at the 2 from before.
    sessions.queue(12, SESSION_EVENT_CLOSED);
    report(200, 0, 12);
    runMain();
    EXPECT_EQ(container.processor.GetPendingCount(), 0u);
    EXPECT_EQ(sessions.sent.size(), 2u);
}

TEST_F(SinkTest, RegisteredCallbacksHearTheUpgradeNotifyInOrder) {
    Callback a("a"), b("b");
    // Removes a from the list while the sink is calling through that list. The call to b must
    // still happen, so the dispatch has to cope with entries disappearing under it.
    a.onUpdate = [&] { sink.UnRegEventCallback(209, &a); };
    sink.RegEventCallback(209, &a);
    sink.RegEventCallback(209, &b);
    // A null registration must do no harm: the dispatch below still calls a and b and nothing
    // else.
    sink.RegEventCallback(209, nullptr);
    sink.RegEventCallback(210, &a);
    // The callback takes 32 bits, so the high part of 0x100000004 is dropped and 4 arrives.
    EXPECT_EQ(sink.EventRouting(209, 0x100000004ull, 0), 1);
    EXPECT_EQ(a.calls, Calls({"a.OnUpdateNotify(4)"}));
    EXPECT_EQ(b.calls, Calls({"b.OnUpdateNotify(4)"}));
    EXPECT_EQ(sink.EventRouting(210, 1, 0), 1) << "only 209 calls anything";
    EXPECT_EQ(a.calls.size(), 1u);

    // Registered twice, removed once: still called once.
    sink.RegEventCallback(209, &b);
    // The list holds b twice at this point and one removal takes out one entry, so the next 209
    // calls b exactly once.
    sink.UnRegEventCallback(209, &b);
    sink.UnRegEventCallback(209, &a);  // no longer there
    b.calls.clear();
    sink.OnMessage(209, 5, 0);
    EXPECT_EQ(b.calls, Calls({"b.OnUpdateNotify(5)"}));
    // Still the single call from the first dispatch, because a removed itself then.
    EXPECT_TRUE(a.calls.size() == 1u);
}

TEST_F(SinkTest, TheSinksOwnFileListCallbacksFollowTheServersAnswer) {
    sink.SetEventCallback(&cb);
    WFILELISTITEM item{};
    item.Guid.Data1 = 1;
    sink.OnAddFile(&item);
    _GUID id{};
    id.Data1 = 1;
    _GUID folder{};
    folder.Data1 = 2;
    // A nonzero answer is a refusal: the callback is told so that it can react, but the
    // container's file list is left alone. With the answer 0 further down, the container is
    // changed too.
    sink.OnRenameRep(id, L"refused", 9);
    sink.OnMoveFileRep(id, folder, 9);
    sink.OnRenameRep(id, L"accepted", 0);
    sink.OnMoveFileRep(id, folder, 0);
    // The fourth argument is the result that reaches the callback, here 6. These methods act at
    // once on the calling thread, so the checks below need no runMain().
    sink.OnLoginResult(1, 0, 0, 6);
    EXPECT_EQ(container.files.size(), 1u);
    EXPECT_EQ(container.calls, Calls({"RenameRoomFile(accepted)", "MoveFile"}));
    EXPECT_EQ(cb.calls, Calls({"cb.OnAddFile(1)", "cb.OnRenameRep(1,refused,9)", "cb.OnMoveFileRep(1,2,9)",
                               "cb.OnRenameRep(1,accepted,0)", "cb.OnMoveFileRep(1,2,0)",
                               "cb.OnFileServerLoginResult(6)"}));
}

}  // namespace
