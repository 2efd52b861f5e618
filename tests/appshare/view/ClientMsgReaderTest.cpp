// The viewer's reader on the session-backed input stream, one chunk at a time, the way the
// viewer feeds it: rectangle lengths, LastRect, the framebuffer bounds, refused encodings,
// the server's pixel format, cursors, sizes from the wire, short and over-long payloads, and
// the bit rate.
#include <gtest/gtest.h>

#include <memory>

#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/encodings/TightDecoder.h"
#include "appshare/rfb/encodings/ZRLEDecoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/AllocationRecorder.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ThrownText.h"
#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/WireBytes.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "platform/Clock.h"

namespace {

using kvtest::thrownText;
using kvtest::Wire;
using Bytes = std::vector<uint8_t>;

// A reader on a chunk stream with a recording handler of `w` x `h` at 32 bpp.
class ClientReader : public ::testing::Test {
protected:
    explicit ClientReader(int w = 64, int h = 32) : handler(w, h, kvtest::rgb888()) {}

    // Hands `bytes` over as one chunk (held in an array of exactly its size) and reads it the
    // way the viewer does: while bytes are left and the position moves.
    void feed(const Bytes& bytes) {
        if (!reader) reader.reset(new CVNCClientMsgReader(&handler, &in, &handler));
        chunk.reset(new uint8_t[bytes.size() ? bytes.size() : 1]);
        std::copy(bytes.begin(), bytes.end(), chunk.get());
        in.SetData(chunk.get(), uint32_t(bytes.size()));
        for (int i = 0; i < 1000 && in.HasData(); i++) {
            const int before = in.pos();
            reader->readMsg();
            if (in.pos() == before) break;
        }
    }
    // The text a chunk fails with; the connection ends there, so the next chunk goes to a new
    // reader.
    std::string failure(const Bytes& bytes) {
        const std::string text = thrownText([&] { feed(bytes); });
        reader.reset();
        return text;
    }
    std::vector<std::string> lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }

    kvtest::RecordingCMsgHandler handler;
    VNCHOST::CVNCHostInStream in;
    std::unique_ptr<uint8_t[]> chunk;
    kvtest::VncMpLogCapture log;
    std::unique_ptr<CVNCClientMsgReader> reader{new CVNCClientMsgReader(&handler, &in, &handler)};
};

TEST_F(ClientReader, NextRectangleIsFoundByTheLengthWhateverTheDecoderRead) {
    // Raw 4 x 2 at 32 bpp is 32 bytes; the length says 40: the next header is 40 bytes on.
    Wire w;
    w.u8(0).pad(1).u16(2);
    w.rect(0, 0, 4, 2, 0).u32(40);
    for (int i = 0; i < 8; i++) w.pixel(0x00100000u + uint32_t(i), 4);
    w.pad(8);
    w.rect(10, 10, 1, 1, 0).u32(4).pixel(0x00ABCDEF, 4);
    feed(w.b);
    EXPECT_EQ(handler.calls,
              lines({"start", "begin 0,0 4x2 0", "image 0,0 4x1 0", "image 0,1 4x1 0", "end 0,0 4x2 0",
                     "begin 10,10 1x1 0", "image 10,10 1x1 0", "end 10,10 1x1 0", "end update"}));
    EXPECT_FALSE(in.HasData());
    uint32_t px;
    std::memcpy(&px, &handler.pixels()[(10 * 64 + 10) * 4], 4);
    EXPECT_EQ(px, 0x00ABCDEFu);
}

TEST_F(ClientReader, LastRectEndsACountedUpdate) {
    // Count 3, but the second rectangle is a LastRect: the byte after it is a message type.
    Wire w;
    w.u8(0).pad(1).u16(3).rect(0, 0, 1, 1, 0).u32(4).pixel(1, 4).rect(0, 0, 0, 0, -224).u8(2);
    feed(w.b);
    EXPECT_EQ(handler.calls,
              lines({"start", "begin 0,0 1x1 0", "image 0,0 1x1 0", "end 0,0 1x1 0", "end update", "bell"}));
}

TEST_F(ClientReader, EmptyUpdateStartsAndEndsAtOnce) {
    feed(Wire().u8(0).pad(1).u16(0).u8(2).b);
    EXPECT_EQ(handler.calls, lines({"start", "end update", "bell"}));
}

TEST_F(ClientReader, ZeroSizeRectangleIsReadOnButDrawsNothing) {
    // RRE of 0 x 5 at the right edge: a warning, its payload passed over, no pixel drawn.
    Wire w;
    w.u8(0).pad(1).u16(2).rect(64, 0, 0, 5, 2).u32(8).u32(0).pixel(1, 4);
    w.rect(0, 0, 1, 1, 0).u32(4).pixel(2, 4);
    testing::internal::CaptureStderr();
    feed(w.b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: zero size rect\n");
    EXPECT_EQ(handler.calls, lines({"start", "begin 64,0 0x5 2", "end 64,0 0x5 2", "begin 0,0 1x1 0",
                                    "image 0,0 1x1 0", "end 0,0 1x1 0", "end update"}));
}

TEST_F(ClientReader, EncodingsOfTwoHundredFiftySixAndAboveAreRefused) {
    for (int32_t enc : {-240, 300, -1, 256}) {
        SCOPED_TRACE(enc);
        Wire w;
        w.u8(0).pad(1).u16(1).rect(1, 2, 3, 4, enc).u32(0);
        EXPECT_EQ(failure(w.b), "Invalid encoding");
    }
    EXPECT_EQ(log.count("readRect,invalid encoding,x = 1,y = 2,width = 3,height = 4,enc = -240."), 1u);
    EXPECT_EQ(handler.count("begin"), 0u);
}

TEST_F(ClientReader, EncodingWithoutDecoderIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(failure(Wire().u8(0).pad(1).u16(1).rect(0, 0, 1, 1, 3).u32(0).b), "Unknown rect encoding");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unknown rect encoding 3\n");
}

TEST_F(ClientReader, RectanglesMustLieInsideTheFramebuffer) {
    // 64 x 32: a rectangle ending at the right edge passes, one pixel more does not.
    feed(Wire().u8(0).pad(1).u16(1).rect(60, 31, 4, 1, 1).u32(4).u16(0).u16(0).b);
    EXPECT_EQ(handler.count("copy 60,31 4x1 from 0,0"), 1u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(failure(Wire().u8(0).pad(1).u16(1).rect(61, 0, 4, 1, 0).u32(16).pad(16).b), "Rect too big");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Rect too big: 4x1 at 61,0 exceeds 64x32\n");
    // The bottom edge, and a copy whose source area reaches outside.
    EXPECT_EQ(failure(Wire().u8(0).pad(1).u16(1).rect(0, 30, 1, 3, 0).u32(12).pad(12).b), "Rect too big");
    EXPECT_EQ(failure(Wire().u8(0).pad(1).u16(1).rect(0, 0, 8, 8, 1).u32(4).u16(57).u16(0).b),
              "Rect too big");
    EXPECT_EQ(handler.count("copy"), 1u);
}

// Counting stand-ins for the ZRLE and Tight decoders.
int g_created = 0, g_destroyed = 0;
class CountingDecoder : public rfb::Decoder {
public:
    CountingDecoder() { g_created++; }
    ~CountingDecoder() override { g_destroyed++; }
    static rfb::Decoder* create(rfb::CMsgReader*) { return new CountingDecoder; }
    void readRect(const rfb::Rect&, rfb::CMsgHandler*) override {}
};

TEST_F(ClientReader, ServerPixelFormatReachesTheHandlerAndRebuildsZrleAndTight) {
    testing::internal::CaptureStderr();  // "Replacing existing decoder ..."
    rfb::Decoder::registerDecoder(16, CountingDecoder::create);
    rfb::Decoder::registerDecoder(7, CountingDecoder::create);
    testing::internal::GetCapturedStderr();
    g_created = g_destroyed = 0;
    Wire update;
    update.u8(0).pad(1).u16(2).rect(0, 0, 1, 1, 16).u32(3).pad(3).rect(0, 0, 1, 1, 7).u32(0);
    feed(update.b);
    EXPECT_EQ(g_created, 2);
    feed(Wire().u8(10).pad(3).format(16, 16, false, true, 31, 63, 31, 11, 5, 0).b);
    EXPECT_EQ(handler.count("server format 16"), 1u);
    EXPECT_EQ(handler.cp().pf().bpp, 16);
    EXPECT_EQ(g_destroyed, 2);
    feed(update.b);
    EXPECT_EQ(g_created, 4);
    // A format that would be divided by is refused before the handler sees it.
    EXPECT_EQ(failure(Wire().u8(10).pad(3).format(32, 24, false, true, 255, 0, 255, 16, 8, 0).b),
              "setPF: invalid pixel format");
    EXPECT_EQ(handler.count("server format"), 1u);
    testing::internal::CaptureStderr();
    rfb::Decoder::registerDecoder(16, rfb::ZRLEDecoder::create);
    rfb::Decoder::registerDecoder(7, rfb::vncDecodeTight::create);
    testing::internal::GetCapturedStderr();
}

TEST_F(ClientReader, CursorTakesPixelsAndMaskWithoutLength) {
    // 18 x 2 at 32 bpp: 144 pixel bytes, ((18 + 7) / 8) x 2 = 6 mask bytes.
    Wire w;
    w.u8(0).pad(1).u16(1).rect(3, 4, 18, 2, -239);
    for (int i = 0; i < 36; i++) w.pixel(uint32_t(i), 4);
    w.u8(0xFF).u8(0xFF).u8(0xC0).u8(0x0F).u8(0xF0).u8(0x00);
    w.u8(2);
    feed(w.b);
    EXPECT_EQ(handler.calls, lines({"start", "cursor 18x2 hot 3,4", "end update", "bell"}));
    EXPECT_EQ(handler.cursorData.size(), 144u);
    EXPECT_EQ(handler.cursorData[4], 1u);
    EXPECT_EQ(handler.cursorMask, (Bytes{0xFF, 0xFF, 0xC0, 0x0F, 0xF0, 0x00}));
}

TEST_F(ClientReader, HugeCursorInASmallChunkFailsBeforeAllocating) {
    Wire w;
    w.u8(0).pad(1).u16(1).rect(0, 0, 4096, 4096, -239).pad(100 - 16);
    kvtest::AllocationRecorder allocations;
    EXPECT_EQ(failure(w.b), "Cursor data exceeds the message");
    EXPECT_LT(allocations.largest(), 1024u);
    EXPECT_EQ(handler.count("cursor"), 0u);
}

TEST_F(ClientReader, ShortPayloadEndsItsRectangleOnly) {
    // Raw 4 x 2 needs 32 bytes; the length gives 20: the first row is drawn, the second is
    // not, and the next rectangle is read 20 bytes on.
    Wire w;
    w.u8(0).pad(1).u16(2).rect(0, 0, 4, 2, 0).u32(20);
    for (int i = 0; i < 5; i++) w.pixel(0x00200000u + uint32_t(i), 4);
    w.rect(5, 5, 1, 1, 0).u32(4).pixel(7, 4);
    feed(w.b);
    EXPECT_EQ(handler.calls, lines({"start", "begin 0,0 4x2 0", "image 0,0 4x1 0", "end 0,0 4x2 0",
                                    "begin 5,5 1x1 0", "image 5,5 1x1 0", "end 5,5 1x1 0", "end update"}));
    EXPECT_EQ(log.count("readRect,payload ended early,enc = 0,length = 20,held = 20,read = 20."), 1u);
    uint32_t px;
    std::memcpy(&px, &handler.pixels()[64 * 4], 4);
    EXPECT_EQ(px, 0xEEEEEEEEu);  // row 1 untouched
}

TEST_F(ClientReader, LengthBeyondTheChunkReadsNothingPastIt) {
    // The length claims 4 GiB; the chunk holds the 32 pixel bytes and no more.
    Wire w;
    w.u8(0).pad(1).u16(2).rect(0, 0, 4, 2, 0).u32(0xFFFFFFF0);
    for (int i = 0; i < 8; i++) w.pixel(uint32_t(i), 4);
    feed(w.b);
    EXPECT_EQ(handler.count("image"), 2u);
    EXPECT_FALSE(in.HasData());
    EXPECT_EQ(reader->rectsLeft(), 1);
    // The update goes on in the next chunk.
    feed(Wire().rect(0, 0, 1, 1, 0).u32(4).pixel(9, 4).b);
    EXPECT_EQ(handler.calls.back(), "end update");
}

TEST_F(ClientReader, ServerInitDeliversSizeFormatAndName) {
    Bytes b = Wire().u16(1920).u16(1080).rgb888().u32(4).text("desk").b;
    chunk.reset(new uint8_t[b.size()]);
    std::copy(b.begin(), b.end(), chunk.get());
    in.SetData(chunk.get(), uint32_t(b.size()));
    reader->readServerInit();
    EXPECT_EQ(handler.calls, lines({"size 1920x1080", "format 32", "name desk", "serverInit"}));
    EXPECT_FALSE(in.HasData());
}

TEST_F(ClientReader, SizesAboveTheSettingAndBadFormatsFail) {
    struct Row {
        const char* what;
        Bytes bytes;
        const char* error;
    } rows[] = {
        {"width", Wire().u16(8193).u16(100).rgb888().u32(0).b,
         "Desktop size 8193x100 exceeds the limit 8192x8192"},
        {"height", Wire().u16(100).u16(65535).rgb888().u32(0).b,
         "Desktop size 100x65535 exceeds the limit 8192x8192"},
        {"24 bpp", Wire().u16(100).u16(100).format(24, 24, false, true, 255, 255, 255, 16, 8, 0).u32(0).b,
         "setPF: not 8, 16 or 32 bpp?"},
        {"shift past the pixel",
         Wire().u16(100).u16(100).format(16, 16, false, true, 31, 63, 31, 12, 5, 0).u32(0).b,
         "setPF: invalid pixel format"},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        in.SetData(r.bytes.data(), uint32_t(r.bytes.size()));
        EXPECT_EQ(thrownText([&] { reader->readServerInit(); }), r.error);
    }
    EXPECT_EQ(handler.count("serverInit"), 0u);
    EXPECT_EQ(handler.count("format"), 0u);
    // A DesktopSize rectangle is bounded the same way; one inside the limit is delivered.
    feed(Wire().u8(0).pad(1).u16(1).rect(0, 0, 8192, 8192, -223).b);
    EXPECT_EQ(handler.count("size 8192x8192"), 1u);
    EXPECT_EQ(failure(Wire().u8(0).pad(1).u16(1).rect(0, 0, 9000, 10, -223).b),
              "Desktop size 9000x10 exceeds the limit 8192x8192");
    rfb::params::maxDesktopWidth.setParam(10000);
    feed(Wire().u8(0).pad(1).u16(1).rect(0, 0, 9000, 10, -223).b);
    EXPECT_EQ(handler.count("size 9000x10"), 1u);
    rfb::params::maxDesktopWidth.setParam(8192);
}

TEST_F(ClientReader, OtherServerMessages) {
    Wire w;
    w.u8(1).pad(1).u16(5).u16(1).u16(0x1111).u16(0x2222).u16(0x3333);  // one colour-map entry
    w.u8(3).pad(3).u32(5).text("clip!");
    feed(w.b);
    EXPECT_EQ(handler.calls, lines({"colours 5+1", "cut 5"}));
    EXPECT_EQ(handler.colours, (std::vector<uint16_t>{0x1111, 0x2222, 0x3333}));
    EXPECT_EQ(handler.cutText, "clip!");
    testing::internal::CaptureStderr();
    EXPECT_EQ(failure(Wire().u8(4).pad(7).b), "unknown message type");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown message type 4\n");
}

TEST(ClientReaderBitrate, BitsPerSecondOfPayloadSinceTheLastReading) {
    platform::SyntheticClock clock;
    platform::setClock(&clock);
    kvtest::RecordingCMsgHandler handler(64, 32, kvtest::rgb888());
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader(&handler, &in, nullptr);
    Bytes update = Wire().u8(0).pad(1).u16(1).rect(0, 0, 1, 1, 0).u32(1000).pixel(1, 4).pad(996).b;
    in.SetData(update.data(), uint32_t(update.size()));
    reader.readMsg();
    reader.readMsg();
    clock.advanceUs(10'000);
    EXPECT_EQ(reader.GetBitrate(), 800'000u);  // 1000 bytes in 10 ms
    // Twice within one millisecond: 0, and the bytes since the reading stay counted.
    in.SetData(update.data(), uint32_t(update.size()));
    reader.readMsg();
    reader.readMsg();
    EXPECT_EQ(reader.GetBitrate(), 0u);
    clock.advanceUs(2'000);
    EXPECT_EQ(reader.GetBitrate(), 4'000'000u);
    platform::setClock(nullptr);
}

}  // namespace
