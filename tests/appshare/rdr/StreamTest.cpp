// The stream bases, the memory and hex streams and the exception texts, against bytes derived
// by hand. Integers on the streams are big-endian (RFB, network order).
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/HexInStream.h"
#include "appshare/rdr/HexOutStream.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/support/AllocationRecorder.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/ThrownText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::ByteInStream;

// The stream is taken as const, but data() and length() are called on a non-const reference, hence
// the cast. The bytes are copied out, so the result stays valid when the stream later grows or is
// cleared.
Bytes written(const rdr::MemOutStream& os) {
    rdr::MemOutStream& m = const_cast<rdr::MemOutStream&>(os);
    const uint8_t* p = static_cast<const uint8_t*>(m.data());
    return Bytes(p, p + m.length());
}

using kvtest::thrownText;

TEST(StreamIntegers, ReadsAndWritesAreBigEndian) {
    // 12 34 | 00 00 00 01 | 7f | ff fe
    ByteInStream in(Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 0x7f, 0xff, 0xfe});
    EXPECT_EQ(in.readU16(), 0x1234u);
    EXPECT_EQ(in.readU32(), 1u);
    EXPECT_EQ(in.readU8(), 0x7fu);
    EXPECT_EQ(in.readU16(), 0xfffeu);
    // The items read take 2 + 4 + 1 + 2 = 9 bytes, and pos() counts what was consumed.
    EXPECT_EQ(in.pos(), 9);

    rdr::MemOutStream out;
    out.writeU32(1);
    out.writeU16(0x1234);
    out.writeU8(0xab);
    // pad(3) appends three zero bytes, which are the last three in the expected output.
    out.pad(3);
    EXPECT_EQ(written(out), (Bytes{0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0xab, 0x00, 0x00, 0x00}));
}

TEST(StreamIntegers, ItemsSplitAcrossRefillsReadWhole) {
    // One byte per refill: every multi-byte item is asked for whole through overrun.
    ByteInStream in(Bytes{0xde, 0xad, 0xbe, 0xef, 0x01, 0x02}, 1);
    EXPECT_EQ(in.readU32(), 0xdeadbeefu);
    // The request that reaches the refill code carries the whole item size, 4, and not the number
    // of bytes still lacking, although each refill brings one byte.
    EXPECT_EQ(in.lastItemSize(), 4);
    EXPECT_EQ(in.readU16(), 0x0102u);
    EXPECT_EQ(in.lastItemSize(), 2);
}

// Each check without wait brings in at most one more byte here. After three calls 1, 2 and 3 bytes
// are there, less than one 4-byte item, so the answer is 0; the fourth call completes the item and
// gives 1.
TEST(StreamIntegers, CheckWithoutWaitSaysNotYetUntilTheItemIsThere) {
    ByteInStream in(Bytes{1, 2, 3, 4}, 1);
    EXPECT_EQ(in.check(4, 1, false), 0);
    EXPECT_EQ(in.check(4, 1, false), 0);
    EXPECT_EQ(in.check(4, 1, false), 0);
    EXPECT_EQ(in.check(4, 1, false), 1);
    EXPECT_EQ(in.readU32(), 0x01020304u);
    // With the data used up, a check without wait answers 0 where a waiting read would throw "End
    // of stream".
    EXPECT_EQ(in.check(1, 1, false), 0);
}

TEST(StreamIntegers, ReadPastTheDataFailsWithoutPassingEnd) {
    ByteInStream in(Bytes{0xaa, 0xbb, 0xcc});
    EXPECT_EQ(thrownText([&] { in.readU32(); }), "End of stream");
    EXPECT_LE(in.getptr(), in.getend());
    // Three bytes are there and four are asked for. The failure must leave the read position at 0,
    // so that a smaller read can still take the first two bytes.
    EXPECT_EQ(in.pos(), 0);
    EXPECT_EQ(in.readU16(), 0xaabbu);  // the failed read consumed nothing
}

TEST(StreamIntegers, SkipAndReadBytesCrossRefills) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i);
    ByteInStream in(data, 7);
    // Refills of 7 bytes make the skip of 10 end inside the second one. The 50 bytes that follow
    // then carry the values 10 to 59, and pos() ends at 10 + 50 = 60.
    in.skip(10);
    uint8_t block[50];
    in.readBytes(block, 50);
    EXPECT_EQ(block[0], 10);
    EXPECT_EQ(block[49], 59);
    EXPECT_EQ(in.pos(), 60);
}

// The longest string accepted is 65535 bytes; one more is refused. The recorder shows that a
// length taken from the wire is checked before it is used as an allocation size.
TEST(StreamStrings, LengthsAreBoundedBeforeAllocating) {
    struct Case {
        uint32_t length;
        bool accepted;
    } cases[] = {{0, true}, {5, true}, {65535, true}, {65536, false}, {0xffffffffu, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // U32 length, then the bytes ('x' repeated) when accepted.
        Bytes wire{uint8_t(c.length >> 24), uint8_t(c.length >> 16), uint8_t(c.length >> 8),
                   uint8_t(c.length)};
        // A refused length has no bytes behind it. If the reader went on to the contents, it would
        // fail with "End of stream" instead of the text expected below.
        if (c.accepted) wire.insert(wire.end(), c.length, 'x');
        ByteInStream in(wire);
        // The recorder is created after the wire bytes and the input stream, because their buffers
        // are larger than the string's and would otherwise be the largest allocation seen.
        kvtest::AllocationRecorder allocations;
        if (c.accepted) {
            std::unique_ptr<char[]> s(in.readString());
            EXPECT_EQ(std::strlen(s.get()), c.length);
            // One byte more than the length, for the terminating zero: a length of 0 allocates 1
            // byte, and 65535 allocates 65536.
            EXPECT_EQ(allocations.largest(), size_t(c.length) + 1);
        } else {
            EXPECT_EQ(thrownText([&] { delete[] in.readString(); }), "InStream max string length exceeded");
            // Small allocations, such as those for the exception text, may still happen; what must
            // not appear is a buffer of the refused size.
            EXPECT_LT(allocations.largest(), 65536u);
        }
    }
}

TEST(StreamExceptions, TextsAndTheirLimit) {
    EXPECT_STREQ(rdr::Exception().str(), "Exception");
    EXPECT_STREQ(rdr::Exception("x").str(), "x");
    EXPECT_STREQ(rdr::EndOfStream().str(), "End of stream");
    EXPECT_STREQ(rdr::TimedOut().str(), "Timed out");
    // The text is the prefix, strerror's words and the number in brackets; 104 is ECONNRESET on
    // Linux.
    EXPECT_STREQ(rdr::SystemException("read", ECONNRESET).str(), "read: Connection reset by peer (104)");
    EXPECT_EQ(rdr::SystemException("read", EPIPE).err, EPIPE);

    const std::string longText(300, 'a');
    // 300 characters are cut to 255. The limit holds as well for a text put together from a prefix
    // and an error, as the next line shows.
    EXPECT_EQ(std::string(rdr::Exception(longText.c_str()).str()), std::string(255, 'a'));
    EXPECT_EQ(std::strlen(rdr::SystemException(longText.c_str(), EPIPE).str()), 255u);

    // Caught through the base, as the worker threads do.
    EXPECT_EQ(thrownText([] { throw rdr::TimedOut(); }), "Timed out");
}

TEST(HexText, HexStrToBinCases) {
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    } cases[] = {
        {"0aFf", true, {0x0a, 0xff}},
        {"", true, {}},
        {"abc", false, {}},
        {"0g", false, {}},
        {"g0", false, {}},
        {"00112233", true, {0x00, 0x11, 0x22, 0x33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* data = new char[3];  // whatever was there before is freed
        // Both outputs start with values that no case expects, so a call that left either one
        // alone would be noticed, in the failing cases too.
        int length = 99;
        EXPECT_EQ(rdr::HexInStream::hexStrToBin(c.text, &data, &length), c.ok);
        EXPECT_EQ(Bytes(data, data + length), c.bytes);
        // An empty text and a failed conversion both leave a null pointer and length 0, so the
        // return value is what tells them apart.
        if (c.bytes.empty()) {
            EXPECT_EQ(data, nullptr);
        }
        delete[] data;
    }
}

TEST(HexText, BinToHexStrAndDigits) {
    // 0xff is negative where char is signed; it must still come out as the two digits "ff".
    const char bytes[] = {0x0a, char(0xff), 0x00};
    std::unique_ptr<char[]> text(rdr::HexOutStream::binToHexStr(bytes, 3));
    EXPECT_STREQ(text.get(), "0aff00");
    // No bytes, even from a null pointer, give an allocated empty string and not null, so the
    // caller frees the result in either case.
    std::unique_ptr<char[]> empty(rdr::HexOutStream::binToHexStr(nullptr, 0));
    EXPECT_STREQ(empty.get(), "");

    EXPECT_EQ(rdr::HexOutStream::intToHex(9), '9');
    EXPECT_EQ(rdr::HexOutStream::intToHex(15), 'f');
    EXPECT_EQ(thrownText([] { rdr::HexOutStream::intToHex(16); }), "intToHex failed");

    int v = 1;
    // The value is shifted up by one hex digit before the new one is added: 1 becomes 0x10 + 0xb =
    // 0x1b. A character that is no digit, as in the second call, leaves it unchanged.
    EXPECT_TRUE(rdr::HexInStream::readHexAndShift('B', &v));
    EXPECT_EQ(v, 0x1b);
    EXPECT_FALSE(rdr::HexInStream::readHexAndShift('z', &v));
    EXPECT_EQ(v, 0x1b);
}

TEST(HexStreams, OddBufferSizeRoundsDownAndBytesLeaveAsPairs) {
    rdr::MemOutStream sink;
    {
        rdr::HexOutStream hex(sink, 5);  // a buffer of 4 bytes
        EXPECT_EQ(thrownText([&] { hex.check(5); }), "HexOutStream overrun: max itemSize exceeded");
        hex.writeU32(0x0a0b0c0d);
        EXPECT_EQ(sink.length(), 0);  // still buffered: the four bytes fit
        hex.writeU8(0xff);            // the fifth drains the buffer first
        EXPECT_EQ(written(sink), Bytes({'0', 'a', '0', 'b', '0', 'c', '0', 'd'}));
        // length() counts bytes given to the stream, sent or not: four drained and one still
        // buffered. After the flush the sink holds two characters for each, 10 in all.
        EXPECT_EQ(hex.length(), 5);
        hex.flush();
        EXPECT_EQ(sink.length(), 10);
    }
}

TEST(HexStreams, HexInStreamDeliversTheBytesItReads) {
    const std::string text = "00ff10a0";
    // Refills of 3 characters split the text into "00f", "f10" and "a0", so the pair "ff"
    // straddles two of them and has to be put together.
    ByteInStream underlying(Bytes(text.begin(), text.end()), 3);
    rdr::HexInStream hex(underlying, 2);
    EXPECT_EQ(hex.readU16(), 0x00ffu);
    EXPECT_EQ(hex.readU16(), 0x10a0u);
    EXPECT_EQ(hex.pos(), 4);
    EXPECT_EQ(underlying.pos(), 8);
    EXPECT_EQ(thrownText([&] { hex.check(3); }), "HexInStream overrun: max itemSize exceeded");
}

// The buffer holds 1024 bytes and 1000 are written first. 24 more fit exactly; 100 more need 1100,
// so the size doubles to 2048; 5000 more need 6000, beyond the double, so the buffer grows to just
// that.
TEST(MemOutStream, GrowsToTwiceOrToWhatIsNeeded) {
    struct Case {
        int more;
        size_t capacity;
    } cases[] = {{24, 1024}, {100, 2048}, {5000, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        rdr::MemOutStream out(1024);
        const Bytes first(1000, 0x11);
        out.writeBytes(first.data(), 1000);
        const Bytes second(size_t(c.more), 0x22);
        out.writeBytes(second.data(), c.more);
        // Free space plus bytes written gives the capacity, which is worked out here from the
        // stream's pointers.
        EXPECT_EQ(size_t(out.getend() - out.getptr()) + size_t(out.length()), c.capacity);
        Bytes all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(written(out), all);
    }
}

TEST(MemOutStream, ClearKeepsTheBuffer) {
    rdr::MemOutStream out(16);
    out.writeU32(7);
    const void* before = out.data();
    out.clear();
    EXPECT_EQ(out.length(), 0);
    // The same address means that clear only moved the write position back, and the next byte
    // overwrites the old contents from the start.
    EXPECT_EQ(out.data(), before);
    out.writeU8(1);
    EXPECT_EQ(written(out), Bytes{1});
}

}  // namespace
