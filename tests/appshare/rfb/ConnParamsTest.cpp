// The connection parameters: the version text as it arrives in pieces, the encoding list and
// what it allows, and the pixel formats that are stored or refused.
#include <gtest/gtest.h>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/support/ChunkInStream.h"
#include "appshare/support/ThrownText.h"

namespace {

using kvtest::thrownText;

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(ConnParamsVersion, TextInChunksOfFiveAndSevenCompletesOnTheSecond) {
    // The return value and done answer different questions: the result says whether the text is
    // acceptable, done whether all twelve bytes have arrived. A partial text therefore gives true
    // with done false.
    rfb::ConnParams cp;
    kvtest::ChunkInStream in;
    // Starts as true so that the first call has to write false into it; a readVersion that left it
    // alone on partial input would fail here.
    bool done = true;
    in.feed(bytesOf("RFB 0"));
    EXPECT_TRUE(cp.readVersion(&in, &done));
    EXPECT_FALSE(done);
    // 5 + 7 bytes make the 12 of a full version text, so this call can scan the two numbers: "003"
    // becomes 3 and "008" becomes 8.
    in.feed(bytesOf("03.008\n"));
    EXPECT_TRUE(cp.readVersion(&in, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(cp.majorVersion, 3);
    EXPECT_EQ(cp.minorVersion, 8);
    // Once complete, nothing more is read.
    in.feed(bytesOf("X"));
    EXPECT_FALSE(cp.readVersion(&in, &done));
    EXPECT_EQ(in.pos(), 12);
}

TEST(ConnParamsVersion, TextThatDoesNotScanIsRefusedWhenComplete) {
    rfb::ConnParams cp;
    kvtest::ChunkInStream in;
    bool done = false;
    // Exactly twelve characters, so the text counts as complete and the refusal comes from its
    // content, not from its length. done is still set to true, which lets a caller tell a refusal
    // from a wait for more bytes.
    in.feed(bytesOf("HTTP/1.1 200"));
    EXPECT_FALSE(cp.readVersion(&in, &done));
    EXPECT_TRUE(done);
}

TEST(ConnParamsVersion, WritesExactlyTwelveBytesAndFlushes) {
    rfb::ConnParams cp;
    cp.majorVersion = 3;
    cp.minorVersion = 3;
    rdr::MemOutStream out;
    cp.writeVersion(&out);
    // An ASSERT, because the next line reads twelve bytes from the stream's buffer whatever its
    // length.
    ASSERT_EQ(out.length(), 12);
    EXPECT_EQ(std::string(static_cast<const char*>(out.data()), 12), "RFB 003.003\n");
}

// Stand-ins for the encoders that later builds register (ZRLE 16, Tight 7), so that the list
// can name them as supported.
class StubEncoder : public rfb::Encoder {
public:
    // Has the signature that registerEncoder takes. The writer is ignored because these tests only
    // ask whether a number has an encoder and never send a rectangle.
    static rfb::Encoder* create(rfb::SMsgWriter*) { return new StubEncoder; }
    bool writeRect(const rfb::Rect&, rfb::ImageGetter*, rfb::Rect*) override { return true; }
};

class ConnParamsEncodings : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is shared by the whole test process. What was there before is remembered,
        // so that TearDown removes just the stubs and leaves an encoder registered elsewhere in
        // place.
        had16 = rfb::Encoder::supported(16);
        had7 = rfb::Encoder::supported(7);
        if (!had16) rfb::Encoder::registerEncoder(16, StubEncoder::create);
        if (!had7) rfb::Encoder::registerEncoder(7, StubEncoder::create);
    }
    void TearDown() override {
        if (!had16) rfb::Encoder::unregisterEncoder(16);
        if (!had7) rfb::Encoder::unregisterEncoder(7);
    }
    bool had16 = false, had7 = false;
};

TEST_F(ConnParamsEncodings, ListDecidesCurrentEncodingAndCapabilities) {
    // The current encoding is the first one in the list that has an encoder, and 0 if none has. In
    // {1, -223, 5, 2}, 1 only allows copyRect and -223 only desktop resizing, so 5 is chosen,
    // ahead of 2. Entries such as 300 and -5 must be passed over without harm, as they lie outside
    // the encoder table.
    struct Row {
        std::vector<int32_t> list;
        int current;
        bool copyRect, cursor, desktopResize;
    } rows[] = {
        {{16, 7, 1, -239}, 16, true, true, false},
        {{7, 16}, 7, false, false, false},
        {{1, -223, 5, 2}, 5, true, false, true},
        {{300, -5, 4, 3}, 0, false, false, false},  // nothing supported: Raw
        {{}, 0, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.list.size());
        rfb::ConnParams cp;
        // For the empty row data() may be null, so the count of 0 has to be enough to keep the
        // pointer from being read.
        cp.setEncodings(int(r.list.size()), r.list.data());
        EXPECT_EQ(cp.currentEncoding(), r.current);
        EXPECT_EQ(cp.useCopyRect, r.copyRect);
        EXPECT_EQ(cp.supportsLocalCursor, r.cursor);
        EXPECT_EQ(cp.supportsDesktopResize, r.desktopResize);
        // Stops the test if the count is wrong, since the loop below would otherwise index past
        // the stored list. The list is kept whole and in order, unsupported numbers included.
        ASSERT_EQ(cp.nEncodings(), int(r.list.size()));
        for (size_t i = 0; i < r.list.size(); i++) EXPECT_EQ(cp.encodings()[i], r.list[i]);
    }
}

TEST_F(ConnParamsEncodings, ALaterShorterListReplacesTheEarlierOne) {
    rfb::ConnParams cp;
    // This list turns on all three capabilities and selects 5. The second names none of them, so
    // each flag has to be reset by setEncodings and not merely added to.
    const int32_t first[] = {5, 1, -239, -223};
    const int32_t second[] = {2};
    cp.setEncodings(4, first);
    cp.setEncodings(1, second);
    EXPECT_EQ(cp.nEncodings(), 1);
    EXPECT_EQ(cp.currentEncoding(), 2);
    EXPECT_FALSE(cp.useCopyRect);
    EXPECT_FALSE(cp.supportsLocalCursor);
    EXPECT_FALSE(cp.supportsDesktopResize);
}

TEST(ConnParamsPixelFormat, BppOtherThan8_16_32IsRefusedButStored) {
    rfb::ConnParams cp;
    const rfb::PixelFormat pf24(24, 24, false, true, 255, 255, 255, 16, 8, 0);
    EXPECT_EQ(thrownText([&] { cp.setPF(pf24); }), "setPF: not 8, 16 or 32 bpp?");
    // The format is already stored when this exception is thrown, so a caller that catches it
    // finds the new format in place. An invalid pixel format, by contrast, is refused before
    // anything is stored.
    EXPECT_EQ(cp.pf().bpp, 24);
}

TEST(ConnParamsPixelFormat, FormatsThePixelCodeCannotUseAreRefusedUnstored) {
    // Each row is a format with one broken rule. With shift 30 and a max of 255, for example, the
    // colour would need 30 + 8 = 38 bits of a 32-bit pixel, and a max of 30 is not a run of low
    // one bits as 31 is.
    struct Row {
        const char* what;
        rfb::PixelFormat pf;
    } rows[] = {
        {"max 0", rfb::PixelFormat(32, 24, false, true, 0, 255, 255, 16, 8, 0)},
        {"shift 30 with 8 bits at 32 bpp", rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 30, 8, 0)},
        {"depth 0", rfb::PixelFormat(32, 0, false, true, 255, 255, 255, 16, 8, 0)},
        {"depth above bpp", rfb::PixelFormat(16, 24, false, true, 31, 63, 31, 11, 5, 0)},
        {"max not 2^n - 1", rfb::PixelFormat(16, 16, false, true, 30, 63, 31, 11, 5, 0)},
        {"negative shift", rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, -1, 0)},
        {"colour map of depth 0", rfb::PixelFormat(8, 0, false, false)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        rfb::ConnParams cp;
        EXPECT_EQ(thrownText([&] { cp.setPF(r.pf); }), "setPF: invalid pixel format");
        // The same check can be called without a ConnParams and throws the same text, "setPF:"
        // prefix included.
        EXPECT_EQ(thrownText([&] { rfb::checkPixelFormat(r.pf); }), "setPF: invalid pixel format");
        // cp is new in each round, so equality with a default PixelFormat shows that the refused
        // one was not stored.
        EXPECT_TRUE(cp.pf().equal(rfb::PixelFormat()));
    }
}

TEST(ConnParamsPixelFormat, UsualFormatsAreStored) {
    // These sit at the edges of the rules: a depth below the bpp (15 in 16, 6 in 8), a depth equal
    // to it, and colours that fill the pixel exactly, as 3 + 3 + 2 bits do at 8 bpp.
    const rfb::PixelFormat formats[] = {
        rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
        rfb::PixelFormat(32, 32, true, true, 0xFFFF, 0xFF, 0xFF, 16, 8, 0),  // 16 + 16 bits = 32
        rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
        rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0),
        rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6),
        rfb::PixelFormat(8, 6, false, true, 3, 3, 3, 4, 2, 0),
        rfb::PixelFormat(8, 8, false, false),
    };
    for (const rfb::PixelFormat& pf : formats) {
        rfb::ConnParams cp;
        EXPECT_EQ(thrownText([&] { cp.setPF(pf); }), "(nothing thrown)");
        EXPECT_TRUE(cp.pf().equal(pf));
    }
}

TEST(ConnParamsName, IsCopied) {
    rfb::ConnParams cp;
    EXPECT_STREQ(cp.name(), "");
    std::string name = "desk";
    cp.setName(name.c_str());
    // Changing the caller's string after the call shows that name() does not point into it.
    name[0] = 'X';
    EXPECT_STREQ(cp.name(), "desk");
    // Null is accepted and gives the empty name, so name() can still be read as a string
    // afterwards.
    cp.setName(nullptr);
    EXPECT_STREQ(cp.name(), "");
}

}  // namespace
