// The whiteboard session codec against packets written by hand. Layout of a payload: flag
// byte (0 plain, 1 zlib stream of the body), then the body: u16 id (little-endian) and the
// message's fields; counted strings are u16 count (bytes with the NUL) and those bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/RecordingSessionManager.h"
#include "whiteboard/sync/MultiWBMsgProcessor.h"
#include "WBSyncFakes.h"

namespace {

using wbsynctest::Append;
using wbsynctest::Append16;
using wbsynctest::Append32;
using wbsynctest::AppendCounted;
using wbsynctest::Bytes;
using wbsynctest::Hex;
using wbsynctest::Plain;

constexpr _GUID kDocument = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};

// LoginRep (0x1510) with result 0: id, result, a field that is not read.
const std::vector<uint8_t> kAccepted = Bytes("10 15 00 00 00 00");

// GetDocRep (0x1513): id, u32 total T, u16 piece flag, u16 piece length L, the L bytes.
std::vector<uint8_t> Piece(uint32_t total, uint16_t later, const std::string& bytes) {
    std::vector<uint8_t> body = Bytes("13 15");
    Append32(body, total);
    Append16(body, later);
    Append16(body, uint32_t(bytes.size()));
    Append(body, bytes);
    return body;
}

class ProcessorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(processor.Init(&callback, &session, pool.get(), 9)); }

    bool Feed(const std::vector<uint8_t>& payload) {
        return processor.ProcessMsg(payload.data(), uint32_t(payload.size()));
    }
    bool FeedBody(const std::vector<uint8_t>& body) { return Feed(Plain(body)); }
    void LogIn() {
        ASSERT_TRUE(FeedBody(kAccepted));
        ASSERT_TRUE(processor.IsLoggedIn());
        callback.calls.clear();
    }
    std::string SentHex(size_t i) const { return Hex(session.sent.at(i).bytes); }

    wbsynctest::Pool pool;
    kvtest::RecordingSessionManager session;
    wbsynctest::RecordingCallback callback;
    CMultiWBMsgProcessor processor;
};

// --- writing -----------------------------------------------------------------------------------

TEST_F(ProcessorTest, LoginRequestIs29PlainBytesAndNeedsNoLogin) {
    ASSERT_FALSE(processor.IsLoggedIn());
    ASSERT_TRUE(processor.WriteLoginReq(0x01020304, 0xA0B0C0D0, kDocument));
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].session, 9);
    // flag | id 0x1500 | 0 | 0 | user id | check code | GUID as held in memory (u32, u16, u16, 8 bytes)
    EXPECT_EQ(SentHex(0),
              "00 00 15 00 00 04 03 02 01 d0 c0 b0 a0 44 33 22 11 66 55 88 77 99 aa bb cc dd ee f0 01");
}

TEST_F(ProcessorTest, ShortRequestsAreFiveBytesAndRefusedBeforeLogin) {
    struct Case {
        const char* name;
        std::function<bool()> write;
        const char* bytes;  // flag | id | u16 0
    } cases[] = {
        {"Bye", [&] { return processor.WriteBye(); }, "00 01 15 00 00"},
        {"GetDocReq", [&] { return processor.WriteGetDocReq(); }, "00 03 15 00 00"},
        {"ClearDoc", [&] { return processor.WriteClearDoc(); }, "00 04 15 00 00"},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.write()) << c.name;
    EXPECT_FALSE(processor.WriteInsertDocNode(2, 0, "WBSel", nullptr, "<x />"));
    EXPECT_FALSE(processor.WriteModifyDocNode("WBSel", "<x />"));
    EXPECT_FALSE(processor.WriteDelDocNode("WBItem ID=5"));
    EXPECT_TRUE(session.sent.empty());

    LogIn();
    for (const Case& c : cases) {
        session.sent.clear();
        EXPECT_TRUE(c.write()) << c.name;
        ASSERT_EQ(session.sent.size(), 1u) << c.name;
        EXPECT_EQ(SentHex(0), c.bytes) << c.name;
    }
}

TEST_F(ProcessorTest, NodeMessagesCarryTheirFlagsAndCountedStrings) {
    LogIn();
    ASSERT_TRUE(processor.WriteDelDocNode("WBItem ID=5"));
    // flag | id 0x1507 | count 12 | "WBItem ID=5" NUL
    EXPECT_EQ(SentHex(0), "00 07 15 0c 00 57 42 49 74 65 6d 20 49 44 3d 35 00");
    ASSERT_TRUE(processor.WriteInsertDocNode(2, 1, nullptr, nullptr, "<a />"));
    // flag | id 0x1505 | 2 | 1 | no path | no second string | count 6 | "<a />" NUL
    EXPECT_EQ(SentHex(1), "00 05 15 02 01 00 00 00 00 06 00 3c 61 20 2f 3e 00");
    ASSERT_TRUE(processor.WriteModifyDocNode("WBSel", nullptr));
    // flag | id 0x1506 | count 6 | "WBSel" NUL | no XML
    EXPECT_EQ(SentHex(2), "00 06 15 06 00 57 42 53 65 6c 00 00 00");
}

TEST_F(ProcessorTest, BodiesAbove256BytesGoCompressed) {
    LogIn();
    const std::string path = "WBItem ID=1/Indicator";
    // Body: id(2) + count(2) + path and NUL(22) + count(2) + XML and NUL = 29 + XML length.
    for (size_t bodyLength : {256u, 257u}) {
        session.sent.clear();
        const std::string xml(bodyLength - 29, 'x');
        std::vector<uint8_t> body = Bytes("06 15");
        AppendCounted(body, path);
        AppendCounted(body, xml);
        ASSERT_EQ(body.size(), bodyLength);
        ASSERT_TRUE(processor.WriteModifyDocNode(path.c_str(), xml.c_str()));
        const std::vector<uint8_t>& sent = session.sent.at(0).bytes;
        if (bodyLength == 256) {
            EXPECT_EQ(sent, Plain(body));
        } else {
            EXPECT_EQ(sent.at(0), 1);
            EXPECT_EQ(wbsynctest::BodyOf(sent), body);
        }
    }
}

TEST_F(ProcessorTest, BodiesAbove65000BytesAreRefused) {
    LogIn();
    using Write = std::function<bool(const std::string&)>;
    struct Case {
        const char* name;
        size_t overhead;  // body bytes besides the string's characters
        Write write;
    } cases[] = {
        // id, flags, no path, no second string, XML count, NUL
        {"Insert", 11, [&](const std::string& x) { return processor.WriteInsertDocNode(2, 0, nullptr, nullptr, x.c_str()); }},
        // id, no path, XML count, NUL
        {"Modify", 7, [&](const std::string& x) { return processor.WriteModifyDocNode(nullptr, x.c_str()); }},
        // id, path count, NUL
        {"Del", 5, [&](const std::string& x) { return processor.WriteDelDocNode(x.c_str()); }},
    };
    for (const Case& c : cases) {
        session.sent.clear();
        EXPECT_FALSE(c.write(std::string(65001 - c.overhead, 'y'))) << c.name;
        EXPECT_TRUE(session.sent.empty()) << c.name;
        ASSERT_TRUE(c.write(std::string(65000 - c.overhead, 'y'))) << c.name;
        EXPECT_EQ(wbsynctest::BodyOf(session.sent.at(0).bytes).size(), 65000u) << c.name;
    }
}

TEST_F(ProcessorTest, AFailedSendIsReportedAndNothingIsSentWithoutSessionOrBuffers) {
    LogIn();
    session.answers = {E_PENDING};
    EXPECT_FALSE(processor.WriteModifyDocNode("WBSel", "<WBSel Sel=\"1\" />"));
    EXPECT_EQ(session.refused.size(), 1u);

    processor.Release();
    EXPECT_FALSE(processor.WriteLoginReq(1, 2, kDocument));
    EXPECT_FALSE(processor.WriteBye());
    EXPECT_FALSE(FeedBody(Bytes("01 15 00 00")));
    EXPECT_TRUE(session.sent.empty());

    CMultiWBMsgProcessor unbound;
    EXPECT_FALSE(unbound.WriteLoginReq(1, 2, kDocument));
    EXPECT_FALSE(unbound.Init(&callback, nullptr, pool.get(), 1));
    EXPECT_FALSE(unbound.Init(&callback, &session, nullptr, 1));
}

// --- reading -----------------------------------------------------------------------------------

TEST_F(ProcessorTest, OnlyALoginReplyOfSixBytesChangesTheLoggedInFlag) {
    struct Case {
        const char* body;
        bool read;
        bool loggedIn;
    } cases[] = {
        {"10 15 00 00 00", false, false},     // 5 bytes
        {"10 15 00 00 00 00 00", false, false},  // 7 bytes
        {"10 15 00 00 07 00", true, true},    // result 0; the last field is not read
        {"10 15 00 00", false, true},
        {"10 15 01 00 00 00 00", false, true},
        {"10 15 01 00 00 00", false, false},  // result 1: refused (the callback answers false here)
    };
    for (const Case& c : cases) {
        callback.answer = std::string(c.body).substr(6, 2) == "00";
        EXPECT_EQ(FeedBody(Bytes(c.body)), c.read) << c.body;
        EXPECT_EQ(processor.IsLoggedIn(), c.loggedIn) << c.body;
    }
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"LoginRep 0", "LoginRep 1"}));
}

TEST_F(ProcessorTest, MalformedPacketsAreDroppedWithoutACallback) {
    const char* payloads[] = {
        "02 01 15 00 00",                    // flag 2
        "00 01",                             // shorter than 3 bytes
        "01 01 15 00 00",                    // flag 1 but no zlib stream
        "00 01 15 00 00 00",                 // Bye of 5 bytes
        "00 04 15 00",                       // ClearDoc of 3 bytes
        "00 99 15 00 00",                    // unknown id
        // InsertDocNode: flags, path "a", no second string, XML count 3 with 2 bytes left.
        "00 05 15 02 00 02 00 61 00 00 00 03 00 61 62",
        "00 05 15 02 00 00",                 // InsertDocNode without its counts
        "00 06 15 05 00 61 62",              // ModifyDocNode path running past the body
        "00 07 15 02 00 61 00 ff",           // DelDocNode of 4 + count + 1 bytes
        "00 07 15 00 00 00",                 // DelDocNode of count 0 and 5 bytes
    };
    for (const char* p : payloads) EXPECT_FALSE(Feed(Bytes(p))) << p;
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_FALSE(processor.ProcessMsg(nullptr, 5));
}

TEST_F(ProcessorTest, WellFormedMessagesReachTheCallbackWithTheirStrings) {
    struct Case {
        const char* payload;
        const char* call;
    } cases[] = {
        {"00 01 15 00 00", "Bye"},
        {"00 04 15 00 00", "ClearDoc"},
        {"00 07 15 00 00", "Del null"},
        {"00 07 15 02 00 61 00", "Del \"a\""},
        {"00 05 15 02 01 00 00 00 00 00 00", "Insert 2 1 null null null"},
        // The last byte of a string is its terminator, whatever the peer put there.
        {"00 05 15 07 09 03 00 61 62 63 02 00 78 00 01 00 00", "Insert 7 9 \"ab\" \"x\" \"\""},
        {"00 06 15 02 00 70 00 03 00 3c 3e 00", "Modify \"p\" \"<>\""},
    };
    for (const Case& c : cases) {
        callback.calls.clear();
        EXPECT_TRUE(Feed(Bytes(c.payload))) << c.payload;
        EXPECT_EQ(callback.calls, std::vector<std::string>{c.call}) << c.payload;
    }
    // A compressed body reads the same; the callback's answer is the processor's.
    callback.calls.clear();
    callback.answer = false;
    EXPECT_FALSE(Feed(wbsynctest::Zipped(Bytes("06 15 02 00 70 00 03 00 3c 3e 00"))));
    EXPECT_EQ(callback.calls, std::vector<std::string>{"Modify \"p\" \"<>\""});
}

// --- the fetched document ------------------------------------------------------------------

TEST_F(ProcessorTest, ADocumentInThreePiecesIsDeliveredOnceWithItsNul) {
    const std::string text = "<Doc><WBSel Sel=\"7\" /></Doc>";
    const uint32_t total = uint32_t(text.size());
    const uint32_t before = pool.held();
    EXPECT_TRUE(FeedBody(Piece(total, 0, text.substr(0, 5))));
    EXPECT_TRUE(FeedBody(Piece(total, 1, text.substr(5, 10))));
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_EQ(pool.held(), before + 1);
    EXPECT_TRUE(FeedBody(Piece(total, 1, text.substr(15))));
    ASSERT_EQ(callback.documents.size(), 1u);
    EXPECT_EQ(callback.documents[0], text);
    EXPECT_EQ(callback.documentLengths[0], total);
    EXPECT_TRUE(callback.documentTerminated[0]);
    EXPECT_EQ(pool.held(), before);
    // A later piece without a document being assembled belongs to nothing.
    EXPECT_FALSE(FeedBody(Piece(total, 1, "x")));
    EXPECT_EQ(callback.documents.size(), 1u);
}

TEST_F(ProcessorTest, PiecesThatDoNotFitTheDocumentAreDropped) {
    EXPECT_FALSE(FeedBody(Piece(4, 0, "abcde")));  // a first piece longer than the document
    EXPECT_TRUE(FeedBody(Piece(8, 0, "abcd")));
    EXPECT_FALSE(FeedBody(Piece(8, 0, "efgh")));   // a second first piece meanwhile
    EXPECT_FALSE(FeedBody(Piece(8, 1, "efghi")));  // beyond the total
    EXPECT_FALSE(FeedBody(Piece(1u << 20, 1, "efgh")));  // a total the buffer cannot hold
    std::vector<uint8_t> shortBody = Piece(8, 1, "efgh");
    shortBody.pop_back();
    EXPECT_FALSE(FeedBody(shortBody));             // body shorter than 10 + L
    EXPECT_FALSE(FeedBody(Piece(8, 1, "")));       // no piece bytes
    EXPECT_TRUE(callback.documents.empty());
    EXPECT_TRUE(FeedBody(Piece(8, 1, "efgh")));
    EXPECT_EQ(callback.documents, std::vector<std::string>{"abcdefgh"});
}

TEST(ProcessorDocumentLimitTest, ADocumentAboveTheLimitTakesNoBuffer) {
    wbsynctest::Pool pool;
    kvtest::RecordingSessionManager session;
    wbsynctest::RecordingCallback callback;
    WBSyncSettings settings;
    settings.maxDocumentBytes = 64;
    CMultiWBMsgProcessor processor(settings);
    ASSERT_TRUE(processor.Init(&callback, &session, pool.get(), 1));
    const uint32_t before = pool.held();
    // 0xFFFFFFFF would ask for a buffer of T + 1 = 0 bytes.
    for (uint32_t total : {0xFFFFFFFFu, 65u, 0x7FFFFFFFu}) {
        const std::vector<uint8_t> p = Plain(Piece(total, 0, "<Doc />"));
        EXPECT_FALSE(processor.ProcessMsg(p.data(), uint32_t(p.size()))) << total;
        EXPECT_EQ(pool.held(), before) << total;
    }
    const std::vector<uint8_t> p = Plain(Piece(64, 0, std::string(64, 'z')));
    EXPECT_TRUE(processor.ProcessMsg(p.data(), uint32_t(p.size())));
    EXPECT_EQ(callback.documentLengths, std::vector<uint32_t>{64});

    // The default limit is 16 MiB.
    CMultiWBMsgProcessor standard;
    ASSERT_TRUE(standard.Init(&callback, &session, pool.get(), 1));
    for (uint32_t total : {0xFFFFFFFFu, (16u << 20) + 1}) {
        const std::vector<uint8_t> first = Plain(Piece(total, 0, "<Doc>"));
        EXPECT_FALSE(standard.ProcessMsg(first.data(), uint32_t(first.size()))) << total;
    }
    EXPECT_EQ(WBSyncSettings().maxDocumentBytes, 16u << 20);
}

TEST_F(ProcessorTest, ANewSessionForgetsAnUnfinishedDocument) {
    const uint32_t before = pool.held();
    EXPECT_TRUE(FeedBody(Piece(100, 0, "<Doc>")));
    LogIn();
    ASSERT_TRUE(processor.Init(&callback, &session, pool.get(), 10));
    EXPECT_FALSE(processor.IsLoggedIn());
    EXPECT_EQ(pool.held(), before);
    EXPECT_TRUE(FeedBody(Piece(7, 0, "<Doc />")));
    EXPECT_EQ(callback.documents, std::vector<std::string>{"<Doc />"});
    // The new session's id is the one written to.
    ASSERT_TRUE(processor.WriteLoginReq(1, 2, kDocument));
    EXPECT_EQ(session.sent.back().session, 10);
}

}  // namespace
