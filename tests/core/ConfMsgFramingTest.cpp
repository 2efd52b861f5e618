// Framing of conference messages: the flag byte, the compression threshold, the 65535-byte
// limits both ways, payloads that are too short or unknown, reading strictly within the
// given length, and writes that a blocked session refuses.
//
// Payload layout: byte 0 is the flag (0 plain text, 1 zlib stream of the text), the rest is
// the compact XML text of one command or its zlib stream; no terminator, no length field.
// Compressed payloads are checked and made by tests/fixtures/core/conf_payloads.py, which
// uses Python's zlib and xml.etree only.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/RecordingLogMgr.h"
#include "core/RecordingReadCallback.h"
#include "core/RecordingSessionManager.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "support/TestSupport.h"

namespace {

using kvtest::RecordingLogMgr;
using kvtest::RecordingReadCallback;
using kvtest::RecordingSessionManager;

constexpr uint16_t kSession = 7;

// `<cmd id="6527"><Name val="` + name + `" /></cmd>`: 36 bytes around the name.
std::string MeetingNameText(const std::string& name) {
    return "<cmd id=\"6527\"><Name val=\"" + name + "\" /></cmd>";
}

std::string Script() {
    return kvtest::sourceDir() + "/tests/fixtures/core/conf_payloads.py";
}

// Runs the fixture script with `args`; its exit status and what it printed.
int RunScript(const std::vector<std::string>& args, const std::string& outFile) {
    std::vector<std::string> argv{"/usr/bin/python3", Script()};
    argv.insert(argv.end(), args.begin(), args.end());
    kvtest::PeerProcess p(argv, outFile);
    if (!p.started()) return -1;
    if (!kvtest::waitFor([&] { return !p.running(); }, std::chrono::seconds(30))) return -1;
    const int status = p.stop();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The text Python's zlib finds in a payload.
std::string PythonText(const kvtest::TempDir& dir, const std::vector<uint8_t>& payload) {
    WriteFile(dir.file("payload.bin"), payload);
    EXPECT_EQ(RunScript({"text", dir.file("payload.bin")}, dir.file("text.out")), 0);
    return ReadFile(dir.file("text.out"));
}

class ConfMsgFramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor.SetLog(&log, RecordingLogMgr::kLoggerId);
        ASSERT_TRUE(processor.Init(&session));
        processor.SetSessionID(kSession);
    }

    // Feeds exactly `bytes` (an array of that size, nothing after it).
    void Receive(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        processor.ProcessMsg(exact.get(), static_cast<uint32_t>(bytes.size()), &callback);
    }
    static std::vector<uint8_t> Plain(const std::string& text) {
        std::vector<uint8_t> p(text.size() + 1, 0);
        std::memcpy(p.data() + 1, text.data(), text.size());
        return p;
    }

    RecordingSessionManager session;
    RecordingLogMgr log;
    RecordingReadCallback callback;
    CConfMsgProcessor processor;
};

TEST_F(ConfMsgFramingTest, TextsUpTo256BytesGoPlainLongerOnesCompressed) {
    kvtest::TempDir dir;
    struct Case {
        size_t textLength;
        uint8_t flag;
    } cases[] = {{256, 0}, {257, 1}, {65535, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textLength);
        session.sent.clear();
        const std::string text = MeetingNameText(std::string(c.textLength - 36, 'x'));
        ASSERT_EQ(text.size(), c.textLength);
        processor.WriteModifyMeetingName(std::string(c.textLength - 36, 'x').c_str());
        ASSERT_EQ(session.sent.size(), 1u);
        const std::vector<uint8_t>& payload = session.sent[0].bytes;
        EXPECT_EQ(session.sent[0].session, kSession);
        EXPECT_EQ(payload[0], c.flag);
        if (c.flag == 0) {
            EXPECT_EQ(payload.size(), c.textLength + 1);
        } else {
            EXPECT_LE(payload.size(), 65536u);
        }
        EXPECT_EQ(PythonText(dir, payload), text);
    }
}

TEST_F(ConfMsgFramingTest, TextOver65535BytesIsNotSentAndLogged) {
    processor.WriteModifyMeetingName(std::string(65536 - 36, 'x').c_str());
    EXPECT_TRUE(session.sent.empty());
    EXPECT_TRUE(session.refused.empty());
    EXPECT_TRUE(log.has("command 6527 not sent, its text of 65536 bytes exceeds 65535")) << log.lines.size();
}

TEST_F(ConfMsgFramingTest, CompressedPayloadIsReadWhenItInflatesTo65535BytesAtMost) {
    kvtest::TempDir dir;
    ASSERT_EQ(RunScript({"sysmsg", "65535", dir.file("fits.bin")}, dir.file("fits.out")), 0);
    ASSERT_EQ(RunScript({"sysmsg", "65536", dir.file("over.bin")}, dir.file("over.out")), 0);
    const std::string fits = ReadFile(dir.file("fits.bin"));
    const std::string over = ReadFile(dir.file("over.bin"));

    Receive(std::vector<uint8_t>(fits.begin(), fits.end()));
    ASSERT_EQ(callback.calls.size(), 1u);
    // 65535 bytes of text hold 51 bytes of markup around the message.
    EXPECT_EQ(callback.calls[0], "OnSysMsg(5, '" + std::string(65535 - 51, 'A') + "')");

    callback.calls.clear();
    Receive(std::vector<uint8_t>(over.begin(), over.end()));
    EXPECT_TRUE(callback.calls.empty());
    EXPECT_TRUE(log.has("inflates beyond 65535 bytes"));
}

TEST_F(ConfMsgFramingTest, MalformedPayloadsAreDroppedWithoutCallback) {
    const std::string silent = "<cmd id=\"6614\" />";
    std::vector<uint8_t> zlibGarbage{1, 0x78, 0x9c, 0x01, 0x02, 0x03};
    std::vector<uint8_t> flagTwo = Plain(silent);
    flagTwo[0] = 2;
    std::vector<uint8_t> plainTooLong = Plain(std::string(65536, ' '));
    std::vector<std::vector<uint8_t>> payloads{
        {},                                        // nothing
        {0},                                       // the flag alone
        flagTwo,                                   // unknown flag
        zlibGarbage,                               // no zlib stream
        plainTooLong,                              // 65536 bytes of text
        Plain("<cmd id=\"6614\""),                 // cut short
        Plain("<command id=\"6614\" />"),          // root other than "cmd"
        Plain("<cmd><Result val=\"0\" /></cmd>"),  // no id
        Plain("<cmd id=\"6621\" />"),              // ignored id
        Plain("<cmd id=\"6501\" />"),              // a request id
        Plain("<cmd id=\"30000\" />"),             // a request id of the front server
        Plain("<cmd id=\"6700\" />"),              // peer data without envelope
        Plain("not xml at all"),
    };
    for (size_t i = 0; i < payloads.size(); ++i) {
        SCOPED_TRACE(i);
        Receive(payloads[i]);
        EXPECT_TRUE(callback.calls.empty());
        callback.calls.clear();
    }
    processor.ProcessMsg(nullptr, 10, &callback);
    EXPECT_TRUE(callback.calls.empty());
    // The processor still reads a good message afterwards.
    Receive(Plain(silent));
    EXPECT_EQ(callback.calls, std::vector<std::string>{"OnSilentNotify()"});
}

TEST_F(ConfMsgFramingTest, ReadsOnlyWithinTheGivenLength) {
    const std::string first = "<cmd id=\"6614\" />";
    const std::string second = "<cmd id=\"6617\" />";
    std::vector<uint8_t> both = Plain(first + second);
    // The length ends after the first command; the bytes after it are not read.
    processor.ProcessMsg(both.data(), static_cast<uint32_t>(1 + first.size()), &callback);
    EXPECT_EQ(callback.calls, std::vector<std::string>{"OnSilentNotify()"});

    // A length that ends inside the command leaves it incomplete.
    callback.calls.clear();
    processor.ProcessMsg(both.data(), static_cast<uint32_t>(first.size() - 3), &callback);
    EXPECT_TRUE(callback.calls.empty());

    // No terminator after the text: an array of exactly the payload's size.
    callback.calls.clear();
    Receive(Plain("<cmd id=\"6605\"><UserID val=\"-1\" /></cmd>"));
    EXPECT_EQ(callback.calls, std::vector<std::string>{"OnUserLeave(4294967295)"});
}

TEST_F(ConfMsgFramingTest, NullCallbackDoesNothingNotEvenDecoding) {
    std::vector<uint8_t> bad = Plain("<cmd id=\"6614\" />");
    bad[0] = 2;
    processor.ProcessMsg(bad.data(), static_cast<uint32_t>(bad.size()), nullptr);
    EXPECT_TRUE(log.lines.empty());
    processor.ProcessMsg(bad.data(), static_cast<uint32_t>(bad.size()), &callback);
    EXPECT_TRUE(log.has("unknown flag 2"));
}

TEST_F(ConfMsgFramingTest, BlockedWriteIsKeptAndSentOnWritableInOrder) {
    const std::vector<uint8_t> kick = Plain("<cmd id=\"6506\"><UserID val=\"1002\" /></cmd>");
    const std::vector<uint8_t> silent = Plain("<cmd id=\"6514\" />");
    const std::vector<uint8_t> closeGroup = Plain("<cmd id=\"6525\"><RoomID val=\"5\" /></cmd>");

    session.answers = {SESSION_E_WOULDBLOCK};
    processor.WriteKickUser(0, 1002);
    processor.WriteCmdSilent();  // queued behind the kick, not tried
    std::list<uint32_t> rooms{5};
    processor.WriteCloseGroupRoom(rooms, 42);  // another session is not held up
    ASSERT_EQ(session.refused.size(), 1u);
    EXPECT_EQ(session.refused[0].bytes, kick);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].session, 42);
    EXPECT_EQ(session.sent[0].bytes, closeGroup);
    EXPECT_EQ(processor.GetPendingCount(), 2u);

    // Writable again, but the window fills after the first message.
    session.answers = {S_OK, SESSION_E_WOULDBLOCK};
    processor.OnSessionWritable(kSession);
    ASSERT_EQ(session.sent.size(), 2u);
    EXPECT_EQ(session.sent[1].session, kSession);
    EXPECT_EQ(session.sent[1].bytes, kick);
    EXPECT_EQ(processor.GetPendingCount(), 1u);

    processor.OnSessionWritable(42);  // nothing kept for that session
    EXPECT_EQ(session.sent.size(), 2u);

    processor.OnSessionWritable(kSession);
    ASSERT_EQ(session.sent.size(), 3u);
    EXPECT_EQ(session.sent[2].bytes, silent);
    EXPECT_EQ(processor.GetPendingCount(), 0u);

    // Nothing kept: the next write goes straight out.
    processor.WriteCmdSilent();
    EXPECT_EQ(session.sent.size(), 4u);
}

TEST_F(ConfMsgFramingTest, KeptWritesAreBoundedAndDroppedWithTheSession) {
    session.answers.assign(1000, SESSION_E_WOULDBLOCK);
    processor.WriteCmdSilent();
    EXPECT_EQ(processor.GetPendingCount(), 1u);
    processor.DiscardPending(kSession);
    EXPECT_EQ(processor.GetPendingCount(), 0u);

    // 1 MiB of blocked messages is kept; the next one is lost and logged. Each of these
    // goes out plain: flag byte + 256 bytes of text.
    const std::string name(256 - 36, 'n');
    const size_t perMessage = 257;
    for (int i = 0; i < 5000 && !log.has("is lost"); ++i) processor.WriteModifyMeetingName(name.c_str());
    EXPECT_TRUE(log.has("is lost"));
    EXPECT_EQ(processor.GetPendingCount(), CConfMsgProcessor::kMaxPendingBytes / perMessage);

    // A session that fails for another reason drops the kept message instead of retrying it.
    session.answers = {E_FAIL, SESSION_E_WOULDBLOCK};
    const size_t before = processor.GetPendingCount();
    processor.OnSessionWritable(kSession);
    EXPECT_EQ(processor.GetPendingCount(), before - 1);
    EXPECT_TRUE(log.has("failed (0x80004005)"));
}

TEST_F(ConfMsgFramingTest, AfterReleaseNothingIsSentOrRead) {
    processor.Release();
    processor.WriteCmdSilent();
    EXPECT_TRUE(session.sent.empty());
    Receive(Plain("<cmd id=\"6614\" />"));
    EXPECT_TRUE(callback.calls.empty());

    ASSERT_TRUE(processor.Init(&session));
    processor.WriteCmdSilent();
    EXPECT_EQ(session.sent.size(), 1u);

    CConfMsgProcessor unset;
    EXPECT_FALSE(unset.Init(nullptr));
    unset.WriteCmdSilent();
    std::vector<uint8_t> silent = Plain("<cmd id=\"6614\" />");
    unset.ProcessMsg(silent.data(), static_cast<uint32_t>(silent.size()), &callback);
    EXPECT_TRUE(callback.calls.empty());
}

}  // namespace
