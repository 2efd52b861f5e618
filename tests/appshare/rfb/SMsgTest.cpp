// The sharing side's version-3 reader (the viewer's messages, from bytes derived by hand) and
// writer (messages and the framing of updates, counted or buffered), over memory streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/SMsgReaderV3.h"
#include "appshare/rfb/connection/SMsgWriterV3.h"
#include "appshare/rfb/connection/WriteSetCursorCallback.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/pixels/ColourMap.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/Region.h"
#include "appshare/rfb/pixels/UpdateTracker.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ThrownText.h"
#include "appshare/support/WireBytes.h"

namespace {

using kvtest::thrownText;
using kvtest::Wire;
using Bytes = std::vector<uint8_t>;

// Records what the reader delivers, one line per call.
class RecordingSMsgHandler : public rfb::SMsgHandler {
public:
    void clientInit(bool shared) override {
        calls.push_back(std::string("init ") + (shared ? "shared" : "alone"));
    }
    // The base class goes first, so if it throws, no line is recorded. The refused-format test
    // relies on that when it expects no calls.
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::SMsgHandler::setPixelFormat(pf);
        calls.push_back("format " + std::to_string(pf.bpp));
    }
    // The line is recorded before the base class runs, so a callback made from there is listed
    // after it; the tests expect "cursor" to follow "encodings". Encodings arrive unsigned, and
    // the cast brings back the sign: 4294967057 prints as -239.
    void setEncodings(int n, rdr::U32* encodings) override {
        std::string line = "encodings";
        for (int i = 0; i < n; i++) line += " " + std::to_string(int32_t(encodings[i]));
        calls.push_back(line);
        rfb::SMsgHandler::setEncodings(n, encodings);
    }
    void supportsLocalCursor() override {
        calls.push_back("cursor " + std::to_string(cp().supportsLocalCursor));
    }
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental) override {
        char line[80];
        std::snprintf(line, sizeof(line), "request %d,%d-%d,%d %s", r.tl.x, r.tl.y, r.br.x, r.br.y,
                      incremental ? "incremental" : "full");
        calls.push_back(line);
    }
    void keyEvent(rdr::U32 key, bool down) override {
        calls.push_back("key " + std::to_string(key) + (down ? " down" : " up"));
    }
    void pointerEvent(const rfb::Point& p, int mask) override {
        calls.push_back("pointer " + std::to_string(p.x) + "," + std::to_string(p.y) + " " +
                        std::to_string(mask));
    }
    // The text is appended as a C string, so the reader has to deliver it terminated by a zero
    // byte, although the length is passed as well.
    void clientCutText(const char* text, int length) override {
        calls.push_back("cut " + std::to_string(length) + " " + text);
    }
    std::vector<std::string> calls;
};

// Every client message from its layout, read from a stream that reveals all bytes at once and
// from one that reveals them a byte at a time.
TEST(SMsgReaderV3, ReadsEveryClientMessage) {
    struct Row {
        const char* what;
        Bytes bytes;
        std::vector<std::string> calls;
    };
    // The expected calls hold converted values. A request carries x, y, width and height, so 10,
    // 20, 300, 200 becomes the corners 10,20-310,220. Key 0xFF0D is 65293 in decimal. The -239 in
    // the encodings list is what turns the cursor flag to 1.
    const std::vector<Row> rows = {
        // 0: U8 0, 3 padding, PIXEL_FORMAT
        {"SetPixelFormat",
         Wire().u8(0).pad(3).format(16, 16, false, true, 31, 63, 31, 11, 5, 0).b,
         {"format 16"}},
        // 2: U8 2, padding, U16 n, n x S32
        {"SetEncodings",
         Wire().u8(2).pad(1).u16(3).s32(5).s32(-239).s32(1).b,
         {"encodings 5 -239 1", "cursor 1"}},
        {"SetEncodings count 0", Wire().u8(2).pad(1).u16(0).b, {"encodings", "cursor 0"}},
        // 3: U8 3, incremental, x, y, w, h
        {"FramebufferUpdateRequest",
         Wire().u8(3).u8(1).u16(10).u16(20).u16(300).u16(200).b,
         {"request 10,20-310,220 incremental"}},
        {"FramebufferUpdateRequest full",
         Wire().u8(3).u8(0).u16(0).u16(0).u16(1).u16(1).b,
         {"request 0,0-1,1 full"}},
        // 4: U8 4, down, 2 padding, U32 key
        {"KeyEvent", Wire().u8(4).u8(1).pad(2).u32(0xFF0D).b, {"key 65293 down"}},
        // 5: U8 5, mask, x, y
        {"PointerEvent", Wire().u8(5).u8(5).u16(640).u16(400).b, {"pointer 640,400 5"}},
        // 6: U8 6, 3 padding, U32 n, text
        {"ClientCutText", Wire().u8(6).pad(3).u32(5).text("hello").b, {"cut 5 hello"}},
    };
    for (size_t step : {size_t(SIZE_MAX), size_t(1)}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.what << " step " << step);
            // A new handler for each row, since both its list of calls and its connection
            // parameters would otherwise carry over from the row before.
            RecordingSMsgHandler handler;
            kvtest::ByteInStream in(r.bytes, step);
            rfb::SMsgReaderV3 reader(&handler, &in);
            reader.readMsg();
            EXPECT_EQ(handler.calls, r.calls);
            // Nothing may be left, neither revealed nor still hidden: a reader that stopped short
            // would take the rest for the type byte of the next message.
            EXPECT_EQ(in.buffered() + in.hidden(), 0u);
        }
    }
}

TEST(SMsgReaderV3, ClientInitAndSetEncodingsCountZeroLeavesRaw) {
    RecordingSMsgHandler handler;
    // Encoding 5 is made current beforehand; otherwise the final check for 0 could pass without
    // the message having changed anything.
    const int32_t before[] = {5};
    handler.cp().setEncodings(1, before);
    kvtest::ByteInStream in(Wire().u8(1).u8(2).pad(1).u16(0).b);
    rfb::SMsgReaderV3 reader(&handler, &in);
    // ClientInit has no type byte: the first byte of the stream is the shared flag itself. The
    // SetEncodings message follows directly, so this call must consume exactly one byte.
    reader.readClientInit();
    reader.readMsg();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"init shared", "encodings", "cursor 0"}));
    EXPECT_EQ(handler.cp().currentEncoding(), 0);
}

TEST(SMsgReaderV3, UnknownTypeAndRefusedPixelFormatFail) {
    RecordingSMsgHandler handler;
    kvtest::ByteInStream unknown(Wire().u8(7).pad(8).b);
    rfb::SMsgReaderV3 reader(&handler, &unknown);
    testing::internal::CaptureStderr();
    EXPECT_EQ(thrownText([&] { reader.readMsg(); }), "unknown message type");
    // The number of the unknown type goes only to stderr; the exception's text does not contain
    // it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown message type 7\n");

    // A format with a maximum of 0 would be divided by.
    kvtest::ByteInStream bad(Wire().u8(0).pad(3).format(32, 24, false, true, 0, 255, 255, 16, 8, 0).b);
    // A second reader on its own stream, because the first stream still holds the bytes of the
    // message that failed. The handler is shared, so the check below covers both failures.
    rfb::SMsgReaderV3 reader2(&handler, &bad);
    EXPECT_EQ(thrownText([&] { reader2.readMsg(); }), "setPF: invalid pixel format");
    EXPECT_TRUE(handler.calls.empty());
}

// The writer's fixture: a version-3 writer into memory at 32 bits per pixel on 64 x 48.
class SMsgWriterV3Test : public ::testing::Test, public rfb::WriteSetCursorCallback {
protected:
    // The member initializers have already built the writer when this body runs. It holds pointers
    // to cp and os, so the values set here reach it as long as they are set before the first
    // message. One fill colour means that any raw pixel written from fb must read 0x123456.
    SMsgWriterV3Test() {
        cp.setPF(kvtest::rgb888());
        cp.width = 64;
        cp.height = 48;
        cp.setName("desk");
        fb.setPF(kvtest::rgb888());
        fb.setSize(64, 48);
        fb.fillRect(fb.getRect(), 0x00123456);
    }
    // Copies everything written to the stream since the test began. Nothing is removed, so
    // messages add up, also across writers that a test replaces.
    Bytes bytes() {
        const uint8_t* p = static_cast<const uint8_t*>(os.data());
        return Bytes(p, p + os.length());
    }
    // The cursor rectangle the connection writes when asked.
    void writeSetCursorCallback() override {
        // Two pixels of 4 bytes each and one mask byte: a mask row is padded to whole bytes, and
        // its top bit belongs to the leftmost pixel. The hot spot (1, 0) travels in the x and y of
        // the rectangle's header.
        uint32_t pixels[2] = {0x11, 0x22};
        uint8_t mask[1] = {0x80};
        writer->writeSetCursor(2, 1, rfb::Point(1, 0), pixels, mask);
    }

    rfb::ConnParams cp;
    rdr::MemOutStream os;
    rfb::ManagedPixelBuffer fb;
    // Declared last so that it is built after cp and os, which it points to, and destroyed before
    // them.
    std::unique_ptr<rfb::SMsgWriterV3> writer{new rfb::SMsgWriterV3(&cp, &os)};
};

TEST_F(SMsgWriterV3Test, MessagesOtherThanUpdates) {
    writer->writeServerInit();
    writer->writeBell();
    writer->writeServerCutText("hi", 2);
    class TwoColours : public rfb::ColourMap {
    public:
        void lookup(int i, int* r, int* g, int* b) override {
            *r = i * 0x100;
            *g = 0xFFFF;
            *b = 0;
        }
    } map;
    // The map is asked for entries 3 and 4, which is why the red values in the expected bytes are
    // 0x300 and 0x400.
    writer->writeSetColourMapEntries(3, 2, &map);
    Wire want;
    want.u16(64).u16(48).rgb888().u32(4).text("desk");  // ServerInit
    want.u8(2);                                         // Bell
    want.u8(3).pad(3).u32(2).text("hi");                // ServerCutText
    want.u8(1).pad(1).u16(3).u16(2).u16(0x300).u16(0xFFFF).u16(0).u16(0x400).u16(0xFFFF).u16(0);
    EXPECT_EQ(bytes(), want.b);
}

TEST_F(SMsgWriterV3Test, BufferedUpdateGetsItsCountAndCarriesCursorAndDesktopSize) {
    // Only registers the fixture as the callback. The cursor's bytes are fetched through
    // writeSetCursorCallback once an update is being written.
    writer->cursorChange(this);
    EXPECT_TRUE(writer->writeSetDesktopSize());
    EXPECT_TRUE(writer->needFakeUpdate());
    // Without a count the rectangles are held back, since the header in front of them must state
    // how many there are. That is known only at writeFramebufferUpdateEnd.
    writer->writeFramebufferUpdateStart();
    EXPECT_EQ(os.length(), 0);  // the header waits for the count
    EXPECT_EQ(thrownText([&] { writer->writeBell(); }), "startMsg called while writing an update?");
    rfb::Rect actual;
    writer->writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    writer->writeCopyRect(rfb::Rect(10, 10, 20, 20), 0, 0);
    writer->writeFramebufferUpdateEnd();
    // The update has carried both pending items, so no extra update is needed to deliver them.
    EXPECT_FALSE(writer->needFakeUpdate());
    Wire want;
    // The count of 4 includes the two pseudo-rectangles: the cursor goes ahead of the raw and
    // copied rectangles, and the desktop size comes last.
    want.u8(0).pad(1).u16(4);
    want.rect(1, 0, 2, 1, -239).pixel(0x11, 4).pixel(0x22, 4).u8(0x80);  // cursor: hot spot, size
    want.rect(0, 0, 1, 1, 0).pixel(0x123456, 4);
    want.rect(10, 10, 10, 10, 1).u16(0).u16(0);
    want.rect(0, 0, 64, 48, -223);
    EXPECT_EQ(bytes(), want.b);
    EXPECT_EQ(writer->updatesSent(), 1);
    EXPECT_EQ(writer->rectsSent(rfb::encodingRaw), 1);
    // A rectangle header takes 12 bytes, four U16 and one S32, and the copy source takes 4 more.
    EXPECT_EQ(writer->bytesSent(rfb::encodingCopyRect), 16);
}

// A buffered update of more rectangles than one header counts leaves as several messages,
// the first with 65534 (0xFFFF would read as "ended by LastRect").
TEST_F(SMsgWriterV3Test, BufferedUpdateOfMoreThan65534RectanglesIsSplit) {
    writer->writeFramebufferUpdateStart();
    // Lays out 1 x 1 rectangles on a 256 x 256 grid, so each has its own position and a lost or
    // reordered one would show.
    for (int i = 0; i < 65536; i++)
        writer->writeCopyRect(rfb::Rect(i % 256, i / 256, i % 256 + 1, i / 256 + 1), 0, 0);
    writer->writeFramebufferUpdateEnd();
    Wire want;
    for (int i = 0; i < 65536; i++) {
        if (i == 0) want.u8(0).pad(1).u16(65534);
        if (i == 65534) want.u8(0).pad(1).u16(2);
        want.rect(i % 256, i / 256, 1, 1, 1).u16(0).u16(0);
    }
    // Two headers of 4 bytes and 65536 rectangles of 16 bytes make 1048584 bytes.
    ASSERT_EQ(bytes().size(), want.b.size());
    EXPECT_TRUE(bytes() == want.b);
    // The statistics count the update as the caller began it, not the two messages it became.
    EXPECT_EQ(writer->updatesSent(), 1);
}

TEST_F(SMsgWriterV3Test, CountedUpdates) {
    // The count announced includes the pending cursor; 0xFFFF ends with a LastRect.
    writer->cursorChange(this);
    // The caller announces only its own rectangle; the writer adds the pending cursor, so the
    // header says 2.
    writer->writeFramebufferUpdateStart(1);
    rfb::Rect actual;
    writer->writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    writer->writeFramebufferUpdateEnd();
    // With 0xFFFF no count is checked, so an update without rectangles may end at once. The
    // LastRect marker (-224) then tells the viewer where it stops.
    writer->writeFramebufferUpdateStart(0xFFFF);
    writer->writeFramebufferUpdateEnd();
    Wire want;
    want.u8(0).pad(1).u16(2).rect(1, 0, 2, 1, -239).pixel(0x11, 4).pixel(0x22, 4).u8(0x80);
    want.rect(0, 0, 1, 1, 0).pixel(0x123456, 4);
    want.u8(0).pad(1).u16(0xFFFF).rect(0, 0, 0, 0, -224);
    EXPECT_EQ(bytes(), want.b);
}

TEST_F(SMsgWriterV3Test, CountsOutOfStepAndRefusedDesktopSizesFail) {
    rfb::Rect actual;
    writer->writeFramebufferUpdateStart(1);
    // Uses up the one rectangle announced, so the next is refused when it starts, before it can
    // follow a header that does not count it.
    writer->writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    EXPECT_EQ(thrownText([&] { writer->writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual); }),
              "SMsgWriterV3::startRect: nRects out of sync");

    // Each failure leaves its writer in the middle of an update, so every case begins with a new
    // one. The new writer shares cp and os.
    writer.reset(new rfb::SMsgWriterV3(&cp, &os));
    writer->writeFramebufferUpdateStart(2);
    writer->writeRect(rfb::Rect(0, 0, 1, 1), rfb::encodingRaw, &fb, &actual);
    EXPECT_EQ(thrownText([&] { writer->writeFramebufferUpdateEnd(); }),
              "SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");

    // A client that stopped accepting desktop sizes after one was marked.
    writer.reset(new rfb::SMsgWriterV3(&cp, &os));
    EXPECT_TRUE(writer->writeSetDesktopSize());
    cp.supportsDesktopResize = false;
    // Refused now, but the size marked by the earlier call is still pending. It surfaces as an
    // exception when the update ends and tries to send it.
    EXPECT_FALSE(writer->writeSetDesktopSize());
    writer->writeFramebufferUpdateStart();
    EXPECT_EQ(thrownText([&] { writer->writeFramebufferUpdateEnd(); }),
              "Client does not support desktop resize");

    writer.reset(new rfb::SMsgWriterV3(&cp, &os));
    // Encoding 3 has no encoder registered. No update was started here, yet the error is about the
    // encoder, so the lookup comes before any check of the framing.
    EXPECT_EQ(thrownText([&] { writer->writeRect(rfb::Rect(0, 0, 1, 1), 3, &fb, &actual); }),
              "SMsgWriter::writeRect: no encoder for encoding");
}

// An encoder that writes only the left half of a rectangle as Raw.
class HalfEncoder : public rfb::Encoder {
public:
    explicit HalfEncoder(rfb::SMsgWriter* w) : writer_(w) {}
    static rfb::Encoder* create(rfb::SMsgWriter* w) { return new HalfEncoder(w); }
    bool writeRect(const rfb::Rect& r, rfb::ImageGetter* ig, rfb::Rect* actual) override {
        *actual = rfb::Rect(r.tl.x, r.tl.y, r.tl.x + r.width() / 2, r.br.y);
        // Writes through the writer, so the header on the wire has the raw encoding and the halved
        // size; number 200 never appears there. Returning false tells the caller that only the
        // area in actual was sent.
        writer_->writeRect(*actual, rfb::encodingRaw, ig, nullptr);
        return false;
    }

private:
    rfb::SMsgWriter* writer_;
};

TEST_F(SMsgWriterV3Test, WriteRectsOrdersCopiesByTheirMoveAndReportsWhatWasSent) {
    // The encoder table is shared by the whole process, so the entry is removed again below.
    // Naming 200 in the client's list is what makes the writer choose it.
    rfb::Encoder::registerEncoder(200, HalfEncoder::create);
    const int32_t list[] = {200};
    cp.setEncodings(1, list);
    rfb::UpdateInfo ui;
    // Two copied rectangles in one band, moved right: the right one goes first.
    ui.copied.assign_union(rfb::Region(rfb::Rect(4, 0, 8, 2)));
    ui.copied.assign_union(rfb::Region(rfb::Rect(12, 0, 16, 2)));
    // The delta leads from source to destination: the rectangle at x 12 is read from x 10 and the
    // one at x 4 from x 2. Starting at the side the pixels move towards keeps one copy from
    // overwriting the source of a later one.
    ui.copy_delta = rfb::Point(2, 0);
    ui.changed.assign_union(rfb::Region(rfb::Rect(0, 10, 8, 12)));
    rfb::Region updated;
    writer->writeFramebufferUpdateStart();
    // The copies must go out before the changed rectangle, because they read what the viewer's
    // screen held before this update.
    writer->writeRects(ui, &fb, &updated);
    writer->writeFramebufferUpdateEnd();
    rfb::Encoder::unregisterEncoder(200);

    const Bytes out = bytes();
    Wire want;
    want.u8(0).pad(1).u16(3);
    want.rect(12, 0, 4, 2, 1).u16(10).u16(0);
    want.rect(4, 0, 4, 2, 1).u16(2).u16(0);
    want.rect(0, 10, 4, 2, 0);
    ASSERT_GE(out.size(), want.b.size());
    // Only the beginning is compared: the expected bytes stop after the third rectangle's header,
    // and its pixels follow in the output.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(want.b.size())), want.b);
    // Copies are reported in full, but of the changed rectangle only the left half that the
    // encoder sent, x 0 to 4. The rest is left out, so a caller can tell that it is still to be
    // sent.
    rfb::Region expected(rfb::Rect(4, 0, 8, 2));
    expected.assign_union(rfb::Region(rfb::Rect(12, 0, 16, 2)));
    expected.assign_union(rfb::Region(rfb::Rect(0, 10, 4, 12)));
    EXPECT_TRUE(updated.equals(expected));
}

TEST_F(SMsgWriterV3Test, ImageBufferGrowsToWhatIsRequiredAndNeverShrinks) {
    int n = 0;
    writer->getImageBuf(10, 1000, &n);
    EXPECT_EQ(n, 10);  // the ideal size is 0: only what is required
    writer->getImageBuf(50, 0, &n);
    EXPECT_EQ(n, 50);
    // The size reported is that of the buffer, not of the request, so the smaller request still
    // sees 50.
    writer->getImageBuf(5, 0, &n);
    EXPECT_EQ(n, 50);
}

TEST_F(SMsgWriterV3Test, StatisticsAreLoggedWhenTheWriterGoes) {
    kvtest::RecordingLogger log;
    log.listen("SMsgWriter", 30);
    rfb::Rect actual;
    writer->writeFramebufferUpdateStart(2);
    writer->writeRect(rfb::Rect(0, 0, 2, 2), rfb::encodingRaw, &fb, &actual);
    writer->writeCopyRect(rfb::Rect(0, 0, 2, 2), 4, 4);
    writer->writeFramebufferUpdateEnd();
    // Destroying the writer is what logs the totals, so the recorder has to be listening by now.
    // The raw figure is 12 bytes of header and 2 x 2 pixels of 4 bytes, 28 in all.
    writer.reset();
    // Raw: 12 + 16 bytes for 12 + 16 raw-equivalent bytes; CopyRect counts in neither.
    const std::vector<std::string> want = {
        "SMsgWriter: framebuffer updates 1", "SMsgWriter:   raw rects 1, bytes 28",
        "SMsgWriter:   copyRect rects 1, bytes 16",
        "SMsgWriter:   raw bytes equivalent 28, compression ratio 1.000000"};
    EXPECT_EQ(log.lines, want);
}

}  // namespace
