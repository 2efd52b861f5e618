// The host reader over the session-backed input stream, which holds one chunk: clipboard
// text up to "MaxCutText" and beyond, a message that the chunk cuts short, an unknown type.
#include <gtest/gtest.h>

#include <string>

#include "appshare/host/VNCHostMsgReader.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/ThrownText.h"
#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/WireBytes.h"
#include "appshare/vncmp/VNCHostInStream.h"

namespace {

using kvtest::thrownText;
using kvtest::Wire;

// Feeds the host message reader one chunk of client bytes at a time and checks what reaches a
// recording handler. Each test hands a byte vector to the input stream with SetData, builds a
// reader over that stream and the handler, and calls readMsg, which parses one message per call
// and invokes the matching callback. The handler copies what it receives, so the checks can run
// after parsing. Failures are judged by the thrown text, and where it matters by the stderr
// output.
class CutTextHandler : public rfb::SMsgHandler {
public:
    void clientCutText(const char* text, int length) override {
        texts.emplace_back(text, size_t(length));
        // Reads one byte past the counted text, so it relies on the reader leaving a terminator
        // there.
        terminated.push_back(text[length] == 0);
    }
    void keyEvent(rdr::U32 key, bool) override { keys.push_back(key); }
    std::vector<std::string> texts;
    std::vector<bool> terminated;
    std::vector<rdr::U32> keys;
};

// ClientCutText of `n` bytes of 'x', then a KeyEvent, in one chunk.
std::vector<uint8_t> cutTextThenKey(uint32_t n) {
    // The chunk is n + 16 bytes: 8 of cut text header, n of text, 8 of key event.
    return Wire().u8(6).pad(3).u32(n).text(std::string(n, 'x')).u8(4).u8(1).pad(2).u32(0x61).b;
}

TEST(HostMsgReader, CutTextUpToMaxCutTextIsDeliveredAndLongerIsSkipped) {
    const uint32_t max = uint32_t(int(rfb::params::maxCutText));
    // Pins the default, because the expected message below spells out 262145, which is max + 1.
    ASSERT_EQ(max, 262144u);
    // The limit is inclusive: 262144 bytes are delivered, one more is skipped.
    for (uint32_t n : {max, max + 1}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> chunk = cutTextThenKey(n);
        CutTextHandler handler;
        VNCHOST::CVNCHostInStream in;
        in.SetData(chunk.data(), uint32_t(chunk.size()));
        VNCHOST::CVNCHostMsgReader reader(&handler, &in);
        testing::internal::CaptureStderr();
        while (in.HasData()) reader.readMsg();
        const std::string err = testing::internal::GetCapturedStderr();
        if (n == max) {
            ASSERT_EQ(handler.texts.size(), 1u);
            EXPECT_EQ(handler.texts[0].size(), max);
            EXPECT_TRUE(handler.terminated[0]);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(handler.texts.empty());
            EXPECT_EQ(err, "cut text too long (262145 bytes) - ignoring\n");
        }
        // The message after it is read where it lies.
        EXPECT_EQ(handler.keys, (std::vector<rdr::U32>{0x61}));
    }
}

TEST(HostMsgReader, AMessageTheChunkCutsShortDeliversNothing) {
    kvtest::VncMpLogCapture log;
    // Each row announces more than it holds, such as two encodings (8 bytes) with only 4 bytes
    // following.
    struct Row {
        const char* what;
        std::vector<uint8_t> chunk;
    } rows[] = {
        {"cut text of 10 with 4 bytes", Wire().u8(6).pad(3).u32(10).text("abcd").b},
        {"cut text length of 4 gigabytes", Wire().u8(6).pad(3).u32(0xFFFFFFFF).text("abcd").b},
        {"key event without its key", Wire().u8(4).u8(1).pad(2).u16(0).b},
        {"encodings missing one", Wire().u8(2).pad(1).u16(2).s32(5).b},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        CutTextHandler handler;
        VNCHOST::CVNCHostInStream in;
        in.SetData(r.chunk.data(), uint32_t(r.chunk.size()));
        VNCHOST::CVNCHostMsgReader reader(&handler, &in);
        testing::internal::CaptureStderr();
        EXPECT_EQ(thrownText([&] { reader.readMsg(); }), "CVNCHostInStream::overrun.");
        // The text is not compared, but the capture must end before the next row starts another.
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(handler.texts.empty());
        EXPECT_TRUE(handler.keys.empty());
        // The one complete encoding, 5, must not be applied on its own.
        EXPECT_EQ(handler.cp().nEncodings(), 0);
    }
}

TEST(HostMsgReader, UnknownTypeFails) {
    std::vector<uint8_t> chunk = {7, 0, 0, 0};
    CutTextHandler handler;
    VNCHOST::CVNCHostInStream in;
    in.SetData(chunk.data(), uint32_t(chunk.size()));
    VNCHOST::CVNCHostMsgReader reader(&handler, &in);
    EXPECT_EQ(reader.hostInStream(), &in);
    testing::internal::CaptureStderr();
    // The exception text omits the type number; only the stderr line carries it.
    EXPECT_EQ(thrownText([&] { reader.readMsg(); }), "unknown message type");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown message type 7\n");
}

}  // namespace
