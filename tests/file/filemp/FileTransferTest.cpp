// Transfers and channels on the session manager double: the test scripts the server's side
// (session events and replies, written by hand) and checks what the client sends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "file/filemp/FileChannel.h"
#include "file/filemp/FileTransfer.h"
#include "FileMPTestSupport.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

namespace {

using filetest::Bytes;
using filetest::U16;
using filetest::U32;
using std::chrono::milliseconds;

// One identity serves all the transfers here; tests tell them apart by transfer id and session.
const _GUID kGuid = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
constexpr uint32_t kUser = 1002, kCheck = 0xC0DE;
constexpr uint16_t kApp = 0x0701;
const char* const kLink = "TCP:127.0.0.1:9";
constexpr uint32_t kChunk = kFileChunkBytes;

class TransferTest : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp keeps the test body from running, so tests can use mp without
    // checking it.
    void SetUp() override { ASSERT_TRUE(mp.ready()); }

    uint32_t StartUpload(const std::string& path, uint8_t compress = 0) {
        notify = events.Notify();
        _GUID guid = kGuid;
        const std::wstring local = filetest::Wide(path);
        std::wstring temp = filetest::Wide(dir.file("temp"));
        return mp->StartSendFile(&guid, kUser, kCheck, kApp, kLink, compress, local.c_str(), nullptr, &notify,
                                 &temp[0]);
    }
    uint32_t StartDownload(const std::string& folder, const wchar_t* saveAs = nullptr, int8_t skip = 0) {
        notify = events.Notify();
        _GUID guid = kGuid;
        const std::wstring local = filetest::Wide(folder);
        std::wstring temp = filetest::Wide(dir.file("temp"));
        return mp->StartRecvFile(&guid, kUser, kCheck, kApp, kLink, local.c_str(), saveAs, skip, &notify,
                                 &temp[0]);
    }
    // The id of the n-th session once it exists (0 when it did not come).
    uint16_t Session(size_t n) {
        // Sessions are numbered in order of creation over the whole test, not per transfer. The
        // first transfer's control session is 0 and its first data session 1; a second transfer
        // continues from there.
        main.Until([&] { return sm.SessionCount() > n; });
        return sm.SessionAt(n);
    }
    // Counts messages the session accepted. A send answered with E_PENDING is not among them and
    // shows up in Calls() instead.
    bool Taken(uint16_t sid, uint16_t id, size_t count = 1) {
        return main.Until([&] { return sm.Taken(sid, id).size() >= count; });
    }
    // Until every event raised on `sid` has been taken and handled.
    bool Handled(uint16_t sid) {
        return main.Until([&] { return sm.Pending(sid) == 0; });
    }
    // The control session, created and answered with a successful login.
    uint16_t LogIn(bool upload, uint32_t total = 0, uint16_t count = 1) {
        // Looks at session 0, so it fits only the first transfer of a test; a later one has to be
        // logged in by hand with its own index.
        const uint16_t ctrl = Session(0);
        sm.Raise(ctrl, SESSION_EVENT_CREATED);
        // The reply is raised only once the client's login has been taken: 0x1400 for an upload,
        // 0x1401 for a download.
        EXPECT_TRUE(Taken(ctrl, upload ? 0x1400 : 0x1401));
        sm.Data(ctrl, upload ? filetest::SendLoginRep(0, "http://u/1")
                             : filetest::RecvLoginRep(0, total, count, "http://u/1"));
        return ctrl;
    }
    // The bytes of every FileData taken on `sid`, in order, checked to follow one another.
    Bytes Assembled(uint16_t sid, uint32_t fileId) {
        Bytes out;
        // A FileData message holds the file id at byte 2, the offset at byte 6 and the payload
        // from byte 14. Each offset must equal the number of bytes collected so far, which rules
        // out gaps, repeats and swaps.
        for (const Bytes& m : sm.Taken(sid, 0x1425)) {
            EXPECT_EQ(U32(m, 2), fileId);
            EXPECT_EQ(U32(m, 6), out.size());
            out.insert(out.end(), m.begin() + 14, m.end());
        }
        return out;
    }

    filetest::ShortTimes times;
    filetest::MainThread main;
    filetest::SessionManagerDouble sm;
    filetest::TestFactory factory;
    filetest::EventLog events;
    kvtest::TempDir dir;
    WBASE_NOTIFY notify{};
    // Declared last and so destroyed first, while the session manager and the factory it points to
    // are still alive.
    filetest::Component mp{&sm, &factory};
};

TEST_F(TransferTest, ARefusedChunkIsSentAgainWithItsOffsetWhenWritable) {
    // Makes five chunks, four full ones and one of 100 bytes.
    const Bytes file = filetest::Pattern(4 * kChunk + 100);
    ASSERT_TRUE(filetest::WriteFile(dir.file("f.bin"), file));
    const uint32_t id = StartUpload(dir.file("f.bin"));
    ASSERT_EQ(id, 1u);
    const uint16_t ctrl = LogIn(true);
    ASSERT_TRUE(Taken(ctrl, 0x1404));
    sm.Data(ctrl, filetest::SendRep(0, 0, 501, 0x77));
    const uint16_t ds = Session(1);
    ASSERT_NE(ds, 0);
    // A data session is tagged with the file id from the server's reply, the control session with
    // the transfer id and the user.
    EXPECT_EQ(sm.UserData(ds), (std::pair<uint64_t, uint64_t>{501, 0}));
    EXPECT_EQ(sm.UserData(ctrl), (std::pair<uint64_t, uint64_t>{id, kUser}));
    // The third chunk finds the session's window full, once.
    int refusals = 0;
    // The counter comes last in the condition, so it moves only when the chunk at this offset is
    // sent: the first try is refused and the repeat is accepted.
    sm.SetSendAnswer([&](uint16_t, const Bytes& m) {
        return filetest::Id(m) == 0x1425 && U32(m, 6) == 2 * kChunk && refusals++ == 0 ? E_PENDING : S_OK;
    });
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Taken(ds, 0x1420));
    // Numbers are little-endian: 0x1420 is sent as 20 14, and file id 501 (0x01F5) as f5 01 00 00.
    // The 0x77 comes back from the server's reply.
    EXPECT_EQ(sm.Taken(ds, 0x1420)[0], (Bytes{0x20, 0x14, 1, 0, 0xf5, 0x01, 0, 0, 0x77, 0, 0, 0}));
    sm.Data(ds, filetest::FileSeek(501, 0));
    ASSERT_TRUE(Taken(ds, 0x1425, 2));
    // After a refusal the client must wait for the writable event, neither retrying by itself nor
    // going on to the fourth chunk.
    EXPECT_TRUE(main.Never([&] { return sm.Taken(ds, 0x1425).size() > 2; }, milliseconds(100)));
    Bytes refused;
    // Taken does not hold the refused message, so its bytes come from the call log to be compared
    // with the repeat.
    for (const auto& c : sm.Calls())
        if (c.answer == E_PENDING) refused = c.bytes;
    ASSERT_FALSE(refused.empty());

    sm.Raise(ds, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(Taken(ds, 0x1423));  // SendOK after the last chunk
    const auto chunks = sm.Taken(ds, 0x1425);
    ASSERT_EQ(chunks.size(), 5u);
    // Equal to the last byte, header included: the held chunk goes out with its old offset and is
    // not replaced by the next one.
    EXPECT_EQ(chunks[2], refused);
    EXPECT_EQ(Assembled(ds, 501), file);
    // The server's answer to SendOK; the events that report the end are awaited after it.
    sm.Data(ds, filetest::RecvOK(501));
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
    EXPECT_EQ(events.Count(FILEMP_EVENT_SUBFILE_DONE), 1u);
    EXPECT_EQ(events.LastMsgId(), 77u);
    uint32_t total = 0, done = 0;
    EXPECT_EQ(mp->GetProgress(id, &total, &done), S_OK);
    EXPECT_EQ(total, file.size());
    EXPECT_EQ(done, file.size());
}

TEST_F(TransferTest, ASecondSeekDropsTheHeldChunk) {
    const Bytes file = filetest::Pattern(4 * kChunk, 3);
    ASSERT_TRUE(filetest::WriteFile(dir.file("f.bin"), file));
    StartUpload(dir.file("f.bin"));
    const uint16_t ctrl = LogIn(true);
    ASSERT_TRUE(Taken(ctrl, 0x1404));
    sm.Data(ctrl, filetest::SendRep(0, 0, 502, 1));
    const uint16_t ds = Session(1);
    bool refuse = true;
    sm.SetSendAnswer([&](uint16_t, const Bytes& m) {
        // Unlike a one-time refusal, this holds back the third chunk until the test clears the
        // flag.
        return filetest::Id(m) == 0x1425 && U32(m, 6) == 2 * kChunk && refuse ? E_PENDING : S_OK;
    });
    sm.Raise(ds, SESSION_EVENT_CREATED);
    sm.Data(ds, filetest::FileSeek(502, 0));
    ASSERT_TRUE(Taken(ds, 0x1425, 2));
    // The refusal must be on record before the flag is cleared, or the third chunk could slip
    // through and nothing would be held.
    ASSERT_TRUE(main.Until([&] { return sm.Calls().back().answer == E_PENDING; }));
    refuse = false;
    // The server asks from the second chunk: the held third chunk is not what comes next.
    sm.Data(ds, filetest::FileSeek(502, kChunk));
    ASSERT_TRUE(Taken(ds, 0x1423));
    const auto chunks = sm.Taken(ds, 0x1425);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(U32(chunks[2], 6), kChunk);
    // The file is an exact multiple of the chunk size, so the last chunk is full as well and the
    // range stays within the file.
    for (size_t i = 2; i < chunks.size(); ++i)
        EXPECT_EQ(Bytes(chunks[i].begin() + 14, chunks[i].end()),
                  Bytes(file.begin() + U32(chunks[i], 6), file.begin() + U32(chunks[i], 6) + kChunk));
}

// The transfer's channel machinery driven directly, on this thread.
class ChannelHarness : public CFileTransfer {
public:
    using CFileTransfer::CloseChannel;
    using CFileTransfer::InitChannel;
    using CFileTransfer::ProcessSessionEvent;
    // The session id kept in the slot, 0 when the slot is empty.
    uint16_t Spare(int slot) const { return m_wSpareSessions[slot]; }
    // Set by hand, since no Start call runs on the harness to supply the link.
    void Link(const char* link) { m_strSrvAddrLink = link; }
};

TEST_F(TransferTest, SparesAreReusedAndAThirdFinishedSessionIsClosed) {
    ChannelHarness t;
    ASSERT_TRUE(t.Init(&sm, factory.pool()));
    t.Link(kLink);
    ASSERT_TRUE(filetest::WriteFile(dir.file("src"), filetest::Pattern(10)));
    const std::wstring path = filetest::Wide(dir.file("src"));
    // Once InitChannel succeeds the transfer owns the channel. When it returns false the caller
    // keeps it and has to delete it, as the two refused ones below show.
    for (uint32_t fileId : {11u, 12u, 13u})
        ASSERT_TRUE(t.InitChannel(new CFileSendChannel, fileId, 1, 10, path.c_str(), 1));
    ASSERT_EQ(sm.SessionCount(), 3u);
    const uint16_t s1 = sm.SessionAt(0), s2 = sm.SessionAt(1), s3 = sm.SessionAt(2);
    auto* refusedChannel = new CFileSendChannel;
    EXPECT_FALSE(t.InitChannel(refusedChannel, 12, 1, 10, path.c_str(), 1));  // an id already open
    delete refusedChannel;
    refusedChannel = new CFileSendChannel;
    EXPECT_FALSE(t.InitChannel(refusedChannel, 0, 1, 10, path.c_str(), 1));  // id 0 means "none"
    delete refusedChannel;
    // The order of closing decides the slots: 11 leaves its session in slot 0 and 12 in slot 1. 13
    // finds both taken, so its session is closed.
    t.CloseChannel(11);
    t.CloseChannel(12);
    t.CloseChannel(13);
    EXPECT_EQ(t.Spare(0), s1);
    EXPECT_EQ(t.Spare(1), s2);
    EXPECT_EQ(sm.Closed(), std::vector<uint16_t>{s3});

    // An idle session that reconnects stays; one that closes leaves its slot; a stranger is closed.
    SESSION_EVENT e{};
    e.type = SESSION_EVENT_RECONNECTING;
    e.sessionId = s1;
    t.ProcessSessionEvent(e);
    EXPECT_EQ(t.Spare(0), s1);
    e.type = SESSION_EVENT_CLOSED;
    e.sessionId = s2;
    t.ProcessSessionEvent(e);
    EXPECT_EQ(t.Spare(1), 0);
    e.type = SESSION_EVENT_WRITABLE;
    e.sessionId = 999;
    t.ProcessSessionEvent(e);
    // s2 is listed too: an idle session that reports its own end is also closed on the manager.
    // 999 belongs to no channel and no slot, so an event from it gets it closed.
    EXPECT_EQ(sm.Closed(), (std::vector<uint16_t>{s3, s2, 999}));

    // The next channel takes the spare, which is up already: it starts at once.
    ASSERT_TRUE(t.InitChannel(new CFileSendChannel, 14, 0x55, 10, path.c_str(), 1));
    // Still three, so no new session was made. No created event is raised for s1 either; the
    // channel has to send its start message from within InitChannel.
    EXPECT_EQ(sm.SessionCount(), 3u);
    EXPECT_EQ(t.Spare(0), 0);
    // Exactly one, because channel 11 had this session before but never saw a created event and so
    // sent nothing. The file id sits at byte 4 here, not at byte 2 as in FileData.
    ASSERT_EQ(sm.Taken(s1, 0x1420).size(), 1u);
    EXPECT_EQ(U32(sm.Taken(s1, 0x1420)[0], 4), 14u);
}

TEST_F(TransferTest, DuplicateOrEarlyDataAsksAgainFromWhatIsWritten) {
    const Bytes a = filetest::Pattern(1000, 1), b = filetest::Pattern(1000, 2),
                c = filetest::Pattern(1000, 3);
    StartDownload(dir.file("down"));
    const uint16_t ctrl = LogIn(false, 3000, 1);
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    EXPECT_EQ(sm.Taken(ctrl, 0x1405)[0], (Bytes{0x05, 0x14, 0, 0}));
    sm.Data(ctrl, filetest::RecvRep(0, 0, 601, 9, 3000, 0, "f.bin"));
    const uint16_t ds = Session(1);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Taken(ds, 0x1422));
    EXPECT_EQ(sm.Taken(ds, 0x1421)[0], (Bytes{0x21, 0x14, 1, 0, 0x59, 0x02, 0, 0, 9, 0, 0, 0}));
    EXPECT_EQ(U32(sm.Taken(ds, 0x1422)[0], 6), 0u);
    // Only this first copy is in order and gets written, leaving 1000 bytes on disk.
    sm.Data(ds, filetest::FileData(601, 0, a));
    sm.Data(ds, filetest::FileData(601, 0, a));     // again
    sm.Data(ds, filetest::FileData(601, 2000, c));  // ahead
    sm.Data(ds, filetest::SendOK(601));             // early
    // One seek at the start and one for each of the three misplaced messages. All three ask for
    // offset 1000, the end of what is written, so neither the repeat nor the block at 2000 has
    // moved the position.
    ASSERT_TRUE(Taken(ds, 0x1422, 4));
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(U32(sm.Taken(ds, 0x1422)[i], 6), 1000u) << i;
    sm.Data(ds, filetest::FileData(601, 1000, b));
    sm.Data(ds, filetest::FileData(601, 2000, c));
    // No second SendOK is raised: the last missing byte is enough for the client to acknowledge
    // the file.
    ASSERT_TRUE(Taken(ds, 0x1424));
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
    Bytes want = a;
    want.insert(want.end(), b.begin(), b.end());
    want.insert(want.end(), c.begin(), c.end());
    EXPECT_EQ(filetest::ReadFile(dir.file("down/f.bin")), want);
    // Still four, so data that arrives in order causes no further seek.
    EXPECT_EQ(sm.Taken(ds, 0x1422).size(), 4u);
}

TEST_F(TransferTest, NotReadyAsksAgainAfterFourSecondsAndStopCancelsTheWait) {
    platform::SyntheticClock clock;
    platform::setClock(&clock);
    // Puts the normal clock back even when an ASSERT leaves the test early. Declared after clock,
    // it runs before clock is destroyed, so the global pointer never refers to a dead object.
    struct Restore {
        ~Restore() { platform::setClock(nullptr); }
    } restore;
    const uint32_t id = StartDownload(dir.file("down"));
    const uint16_t ctrl = LogIn(false, 10, 1);
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    // The result 8199 is the server's "not ready" answer: it starts a wait instead of failing the
    // transfer.
    sm.Data(ctrl, filetest::RecvRep(8199, 0, 0, 0, 0, 0, "f.bin"));
    // The wait must have begun before the clock moves. If the reply were handled after the jump,
    // the four seconds would count from the later time.
    ASSERT_TRUE(Handled(ctrl));
    auto asked = [&] { return sm.Taken(ctrl, 0x1405).size(); };
    // One millisecond short of the four seconds. The clock moves only by these calls, so the 150
    // ms of real time below cannot complete the wait.
    clock.advanceUs(3999 * 1000);
    EXPECT_TRUE(main.Never([&] { return asked() > 1; }, milliseconds(150)));
    clock.advanceUs(1000);
    ASSERT_TRUE(main.Until([&] { return asked() == 2; }, milliseconds(3000)));
    EXPECT_EQ(sm.Taken(ctrl, 0x1405)[1], (Bytes{0x05, 0x14, 0, 0}));
    EXPECT_EQ(events.Count(FILEMP_EVENT_FAILED), 0u);

    sm.Data(ctrl, filetest::RecvRep(8199, 0, 0, 0, 0, 0, "f.bin"));
    ASSERT_TRUE(Handled(ctrl));
    // Halfway through the second wait, so the stop meets a pending retry.
    clock.advanceUs(2000 * 1000);
    EXPECT_EQ(mp->StopFile(id), S_OK);
    // Checked without waiting: the Bye and the closing of the session have to happen inside
    // StopFile.
    EXPECT_EQ(sm.Taken(ctrl, 0x1402).size(), 1u);  // Bye
    EXPECT_TRUE(sm.IsClosed(ctrl));
    // Well past the moment the cancelled retry was due.
    clock.advanceUs(10000 * 1000);
    EXPECT_TRUE(main.Never([&] { return asked() > 2; }, milliseconds(150)));
}

TEST_F(TransferTest, ByeFromTheServerEndsTheTransferWithError3) {
    ASSERT_TRUE(filetest::WriteFile(dir.file("f.bin"), filetest::Pattern(100)));
    // The upload gets its Bye after login, with a request open; the download further down gets it
    // before its login is answered. Both must end with the same error.
    const uint32_t up = StartUpload(dir.file("f.bin"));
    const uint16_t upCtrl = LogIn(true);
    ASSERT_TRUE(Taken(upCtrl, 0x1404));
    sm.Data(upCtrl, filetest::Bye());
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == 1; }));
    EXPECT_EQ(mp->GetErrorCode(up), 3u);

    const uint32_t down = StartDownload(dir.file("down"));
    // The upload never opened a data session, so the download's control session is the second one
    // made.
    const uint16_t downCtrl = Session(1);
    sm.Raise(downCtrl, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Taken(downCtrl, 0x1401));
    sm.Data(downCtrl, filetest::Bye());
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == 2; }));
    EXPECT_EQ(mp->GetErrorCode(down), 3u);
    EXPECT_EQ(events.Of(FILEMP_EVENT_FAILED)[1].transfer, down);
}

TEST_F(TransferTest, FocusStopsBothRunningChannelsAndAsksForTheFocusedSubFileNext) {
    // Three chunks each, so with one chunk accepted per session no sub-file can finish and free
    // its channel.
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(filetest::WriteFile(dir.file("up/") + name, filetest::Pattern(3 * kChunk)));
    // Each data session takes one chunk, then reports its window full.
    std::map<uint16_t, int> chunks;
    // Counts per session, and only FileData: login, request and start messages leave the counter
    // alone and are accepted.
    sm.SetSendAnswer([&](uint16_t sid, const Bytes& m) {
        return filetest::Id(m) == 0x1425 && chunks[sid]++ >= 1 ? E_PENDING : S_OK;
    });
    const uint32_t id = StartUpload(dir.file("up"));
    const uint16_t ctrl = LogIn(true);
    ASSERT_TRUE(Taken(ctrl, 0x1404));
    sm.Data(ctrl, filetest::SendRep(0, 0, 701, 1));
    ASSERT_TRUE(Taken(ctrl, 0x1404, 2));  // a second channel may move at once
    sm.Data(ctrl, filetest::SendRep(0, 1, 702, 2));
    const uint16_t ds1 = Session(1), ds2 = Session(2);
    for (auto [ds, fileId] : {std::pair<uint16_t, uint32_t>{ds1, 701}, {ds2, 702}}) {
        sm.Raise(ds, SESSION_EVENT_CREATED);
        sm.Data(ds, filetest::FileSeek(fileId, 0));
        ASSERT_TRUE(Taken(ds, 0x1425));
    }
    // Two channels are busy, and a third request has to wait until one of them is free.
    EXPECT_TRUE(main.Never([&] { return sm.Taken(ctrl, 0x1404).size() > 2; }, milliseconds(100)));

    // Index 3 is put ahead of index 2, which would have been next in order. Both running channels
    // give way, although one free channel would do.
    EXPECT_EQ(mp->TransferSubFile(id, 3, 2, 0), S_OK);
    ASSERT_TRUE(Taken(ctrl, 0x1404, 3));
    const auto asked = sm.Taken(ctrl, 0x1404);
    EXPECT_EQ(U16(asked[0], 2), 0);
    EXPECT_EQ(U16(asked[1], 2), 1);
    EXPECT_EQ(U16(asked[2], 2), 3);
    EXPECT_FALSE(sm.IsClosed(ds1));  // both became spares
    EXPECT_FALSE(sm.IsClosed(ds2));
    sm.Data(ctrl, filetest::SendRep(0, 3, 703, 3));
    // The new channel takes the first spare, so ds1 carries a second start message and the count
    // stays at three: one control and two data sessions.
    ASSERT_TRUE(Taken(ds1, 0x1420, 2));
    EXPECT_EQ(U32(sm.Taken(ds1, 0x1420)[1], 4), 703u);
    EXPECT_EQ(sm.SessionCount(), 3u);
}

TEST_F(TransferTest, ASubFileOfSizeZeroStartsSeeksAndIsAcknowledged) {
    StartDownload(dir.file("down"));
    const uint16_t ctrl = LogIn(false, 0, 1);
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    sm.Data(ctrl, filetest::RecvRep(0, 0, 801, 5, 0, 0, "empty.txt"));
    const uint16_t ds = Session(1);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    // The test raises neither FileData nor SendOK: with nothing to receive, the client must
    // acknowledge the sub-file by itself.
    ASSERT_TRUE(Taken(ds, 0x1424));
    const auto sent = sm.Taken(ds);
    // The order matters: start, then a seek to offset 0, then the acknowledgement. File id 801 is
    // 0x0321, sent as 21 03.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(filetest::Id(sent[0]), 0x1421);
    EXPECT_EQ(sent[1], (Bytes{0x22, 0x14, 0x21, 0x03, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[2], (Bytes{0x24, 0x14, 0x21, 0x03, 0, 0}));
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
    EXPECT_EQ(events.Count(FILEMP_EVENT_SUBFILE_DONE), 1u);
    EXPECT_TRUE(filetest::Exists(dir.file("down/empty.txt")));
    // Complete, it is not asked for again.
    EXPECT_EQ(sm.Taken(ctrl, 0x1405).size(), 1u);
}

// A local path is used whole: one beyond the 256 bytes a fixed buffer would hold is taken as it
// is (the file that its first 256 bytes name stays untouched), one beyond what the platform
// allows is refused (error 4), never cut to fit.
TEST_F(TransferTest, LongLocalPathsAreTakenWholeOrRefusedNeverCut) {
    // Folders of 200-byte names below the test folder, until the path is at least `length`.
    auto deepFolder = [&](const std::string& top, size_t length, bool make) {
        // Each round adds 201 bytes, a slash and a 200-byte name, which keeps every name below the
        // usual 255-byte limit while the whole path grows past `length`.
        std::string folder = top;
        while (folder.size() < length) {
            folder += "/" + std::string(200, 'd');
            if (make) {
                EXPECT_TRUE(platform::makeDirs(folder));
            }
        }
        return folder;
    };
    const Bytes data = filetest::Pattern(3000, 4);

    const std::string folder = deepFolder(dir.file("long"), 400, true);
    const std::string target = folder + "/f.bin";
    const std::string cut = target.substr(0, 256);
    // Lies where a path cut to 256 bytes would point. A download that cut its target would
    // overwrite these four bytes and leave the real target missing.
    ASSERT_TRUE(filetest::WriteFile(cut, Bytes{'k', 'e', 'e', 'p'}));
    StartDownload(folder);
    uint16_t ctrl = LogIn(false, 3000, 1);
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    sm.Data(ctrl, filetest::RecvRep(0, 0, 901, 5, 3000, 0, "f.bin"));
    uint16_t ds = Session(1);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Taken(ds, 0x1422));
    sm.Data(ds, filetest::FileData(901, 0, data));
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
    EXPECT_EQ(filetest::ReadFile(target), data);
    EXPECT_EQ(filetest::ReadFile(cut), (Bytes{'k', 'e', 'e', 'p'}));

    // Only the string is built, since folders this deep could not be created by their full path.
    const std::string tooLong = deepFolder(dir.file("deeper"), PATH_MAX + 100, false);
    const uint32_t id = StartDownload(tooLong);
    // Start still hands out an id: the refusal comes later, as an event, once the data session is
    // up.
    ASSERT_NE(id, 0u);
    // Sessions 0 and 1 belong to the first download, so this one has 2 for control and 3 for data.
    ctrl = Session(2);
    sm.Raise(ctrl, SESSION_EVENT_CREATED);
    ASSERT_TRUE(Taken(ctrl, 0x1401));
    sm.Data(ctrl, filetest::RecvLoginRep(0, 3000, 1, "http://u/2"));
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    sm.Data(ctrl, filetest::RecvRep(0, 0, 902, 5, 3000, 0, "f.bin"));
    ds = Session(3);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == 1; }));
    EXPECT_EQ(mp->GetErrorCode(id), 4u);
    // The path is refused before anything is sent, so the server never sees a start message for
    // this file.
    EXPECT_TRUE(sm.Taken(ds, 0x1421).empty());
}

TEST_F(TransferTest, AnEmptyFileAloneCompletesRightAfterLogin) {
    ASSERT_TRUE(filetest::WriteFile(dir.file("empty"), {}));
    StartUpload(dir.file("empty"));
    const uint16_t ctrl = LogIn(true);
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
    // There are no bytes to move, so no sub-file is requested and the login reply alone completes
    // the transfer.
    EXPECT_TRUE(sm.Taken(ctrl, 0x1404).empty());
    const Bytes login = sm.Taken(ctrl, 0x1400).at(0);
    EXPECT_EQ(U32(login, 28), 0u);  // total
    EXPECT_EQ(U16(login, 32), 1u);  // count
    // The name ends with a zero byte on the wire. The explicit length 6 keeps it in the expected
    // string, which would otherwise stop at "empty".
    EXPECT_EQ(std::string(login.begin() + 36, login.end()), std::string("empty\0", 6));
    EXPECT_EQ(events.Count(FILEMP_EVENT_URL), 1u);
}

TEST_F(TransferTest, AnUploadWhoseFileCannotBeReadEndsWithError4) {
    ASSERT_TRUE(filetest::WriteFile(dir.file("f.bin"), filetest::Pattern(5000)));
    const uint32_t id = StartUpload(dir.file("f.bin"));
    const uint16_t ctrl = LogIn(true);
    ASSERT_TRUE(Taken(ctrl, 0x1404));
    sm.Data(ctrl, filetest::SendRep(0, 0, 901, 1));
    const uint16_t ds = Session(1);
    // The file disappears after it was listed but before the data session is up. An open file
    // would survive the unlink, so the error depends on the channel opening it no earlier than the
    // created event.
    ASSERT_EQ(unlink(dir.file("f.bin").c_str()), 0);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == 1; }));
    EXPECT_EQ(mp->GetErrorCode(id), 4u);
    // The failure is final: it is reported once and no further request follows.
    EXPECT_TRUE(
        main.Never([&] { return sm.Taken(ctrl, 0x1404).size() > 1 || events.Count(FILEMP_EVENT_FAILED) > 1; },
                   milliseconds(100)));
}

TEST_F(TransferTest, FilesOf4GiBOrMoreAreRefusedWhenTheListIsMade) {
    // Sizes and totals are 32-bit numbers whose largest value is 4294967295. 4 GiB is one more;
    // two files of 2147483648 bytes fit singly, but their sum does not.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, off_t>> files;
    };
    const std::vector<Case> cases = {
        {"one file of 4 GiB", {{"big", off_t(1) << 32}}},
        {"two that add up to 4 GiB", {{"half1", off_t(1) << 31}, {"half2", off_t(1) << 31}}},
    };
    for (const Case& c : cases) {
        kvtest::TempDir folder;
        for (const auto& f : c.files) {
            ASSERT_TRUE(filetest::WriteFile(folder.file(f.first), {}));
            ASSERT_EQ(truncate(folder.file(f.first).c_str(), f.second), 0);  // sparse
        }
        // The log keeps the events of earlier cases, so each case waits for one more than there
        // were before it.
        const size_t failed = events.Count(FILEMP_EVENT_FAILED);
        // A single file is passed by its own path, two files by the folder that holds them.
        const uint32_t id = StartUpload(c.files.size() == 1 ? folder.file(c.files[0].first) : folder.path());
        ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == failed + 1; })) << c.name;
        EXPECT_EQ(mp->GetErrorCode(id), 4u) << c.name;
        EXPECT_EQ(mp->GetSubFileCount(id), 0u) << c.name;
        mp->StopFile(id);
    }
}

TEST_F(TransferTest, NoControlSessionGivesError12) {
    // Set before the start, so the transfer's very first session is the one refused. Start still
    // returns an id, and the error arrives as an event.
    sm.RefuseCreate(true);
    ASSERT_TRUE(filetest::WriteFile(dir.file("f.bin"), filetest::Pattern(10)));
    const uint32_t id = StartUpload(dir.file("f.bin"));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_FAILED) == 1; }));
    EXPECT_EQ(mp->GetErrorCode(id), 12u);
}

TEST_F(TransferTest, RequestsAndSeeksRefusedByAFullSessionGoOutWhenWritable) {
    // The first request and the first seek find their session's window full.
    bool requestRefused = false, seekRefused = false;
    sm.SetSendAnswer([&](uint16_t, const Bytes& m) {
        // For a message that is neither a request nor a seek this refers to seekRefused, but the
        // next line then accepts the message without changing the flag.
        bool& refused = filetest::Id(m) == 0x1405 ? requestRefused : seekRefused;
        if ((filetest::Id(m) != 0x1405 && filetest::Id(m) != 0x1422) || refused) return S_OK;
        refused = true;
        return E_PENDING;
    });
    StartDownload(dir.file("down"));
    const uint16_t ctrl = LogIn(false, 4, 1);
    ASSERT_TRUE(main.Until([&] { return requestRefused; }));
    // The refused request was not taken; it has to be kept and sent on the writable event, without
    // the server asking for it.
    EXPECT_TRUE(sm.Taken(ctrl, 0x1405).empty());
    sm.Raise(ctrl, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(Taken(ctrl, 0x1405));
    sm.Data(ctrl, filetest::RecvRep(0, 0, 77, 1, 4, 0, "f"));
    const uint16_t ds = Session(1);
    sm.Raise(ds, SESSION_EVENT_CREATED);
    ASSERT_TRUE(main.Until([&] { return seekRefused; }));
    EXPECT_TRUE(sm.Taken(ds, 0x1422).empty());
    sm.Raise(ds, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(Taken(ds, 0x1422));
    // These 4 bytes are the whole announced size, so the download completes without a SendOK.
    sm.Data(ds, filetest::FileData(77, 0, Bytes{1, 2, 3, 4}));
    ASSERT_TRUE(main.Until([&] { return events.Count(FILEMP_EVENT_COMPLETE) == 1; }));
}

}  // namespace
