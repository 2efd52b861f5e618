// The zlib streams against zlib itself: blocks deflated with one flush each inflate to the same
// data, the inflater never reads past the block it was given, and the failures have their texts.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/ZlibInStream.h"
#include "appshare/rdr/ZlibOutStream.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/ThrownText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::ByteInStream;

using kvtest::thrownText;

// Compressible bytes with some noise in them.
Bytes sample(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t((i / 64) % 7 + (rng() % 4 == 0 ? rng() % 256 : 0));
    return b;
}

Bytes contents(rdr::MemOutStream& os) {
    const uint8_t* p = static_cast<const uint8_t*>(os.data());
    return Bytes(p, p + os.length());
}

// Deflates `blocks` through one ZlibOutStream with a flush after each; the compressed bytes of
// each block.
std::vector<Bytes> deflateBlocks(const std::vector<Bytes>& blocks, int bufSize) {
    rdr::MemOutStream mem;
    rdr::ZlibOutStream zos(&mem, bufSize, 6);
    std::vector<Bytes> out;
    for (const Bytes& block : blocks) {
        mem.clear();
        // Small items and large runs, so that both the inline path and overrun are used.
        size_t i = 0;
        for (; i < block.size() && i < 16; i++) zos.writeU8(block[i]);
        if (i < block.size()) zos.writeBytes(block.data() + i, int(block.size() - i));
        zos.flush();
        out.push_back(contents(mem));
    }
    return out;
}

TEST(ZlibStreams, FlushedBlocksInflateWithZlibToTheSameData) {
    const std::vector<Bytes> blocks = {sample(10, 1), sample(70000, 2), sample(1, 3), sample(3000, 4)};
    const std::vector<Bytes> compressed = deflateBlocks(blocks, 1000);
    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    for (size_t b = 0; b < blocks.size(); b++) {
        SCOPED_TRACE(b);
        Bytes plain(blocks[b].size() + 16);
        zs.next_in = const_cast<Bytef*>(compressed[b].data());
        zs.avail_in = uInt(compressed[b].size());
        zs.next_out = plain.data();
        zs.avail_out = uInt(plain.size());
        // Each flushed block gives back all its data, with no input left over.
        ASSERT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(zs.avail_in, 0u);
        plain.resize(plain.size() - zs.avail_out);
        EXPECT_EQ(plain, blocks[b]);
    }
    inflateEnd(&zs);
}

TEST(ZlibStreams, EmptyFlushWritesNothing) {
    rdr::MemOutStream mem;
    rdr::ZlibOutStream zos(&mem);
    zos.flush();
    EXPECT_EQ(mem.length(), 0);
    zos.writeU8(1);
    zos.flush();
    const int afterOne = mem.length();
    EXPECT_GT(afterOne, 0);
    zos.flush();
    EXPECT_EQ(mem.length(), afterOne);
    EXPECT_EQ(zos.length(), 1);
}

TEST(ZlibStreams, BlocksReadBackAcrossSetUnderlyingCalls) {
    const std::vector<Bytes> blocks = {sample(5, 5), sample(40000, 6), sample(700, 7)};
    const std::vector<Bytes> compressed = deflateBlocks(blocks, 0);
    // All blocks back to back, then a sentinel that belongs to the next message.
    Bytes wire;
    for (const Bytes& c : compressed) wire.insert(wire.end(), c.begin(), c.end());
    wire.push_back(0x5a);
    ByteInStream under(wire, 3);  // a few bytes at a time
    rdr::ZlibInStream zis(512);
    size_t at = 0;
    for (size_t b = 0; b < blocks.size(); b++) {
        SCOPED_TRACE(b);
        zis.setUnderlying(&under, int(compressed[b].size()));
        Bytes back(blocks[b].size());
        for (size_t i = 0; i < back.size(); i++) back[i] = zis.readU8();
        EXPECT_EQ(back, blocks[b]);
        zis.reset();
        at += compressed[b].size();
        EXPECT_EQ(size_t(under.pos()), at);
    }
    EXPECT_EQ(under.readU8(), 0x5au);
}

TEST(ZlibStreams, NeverReadsPastTheBlock) {
    const std::vector<Bytes> blocks = {sample(300, 8), sample(300, 9)};
    const std::vector<Bytes> compressed = deflateBlocks(blocks, 0);
    {
        // The next block's bytes follow; asking for more than the first block holds must not
        // inflate them.
        Bytes wire = compressed[0];
        wire.insert(wire.end(), compressed[1].begin(), compressed[1].end());
        ByteInStream under(wire);
        rdr::ZlibInStream zis;
        zis.setUnderlying(&under, int(compressed[0].size()));
        Bytes back(300);
        zis.readBytes(back.data(), 300);
        EXPECT_EQ(back, blocks[0]);
        EXPECT_EQ(thrownText([&] { zis.readU8(); }), "ZlibInStream: inflate failed");
        EXPECT_EQ(size_t(under.pos()), compressed[0].size());
    }
    {
        // Nothing follows the block: the stream must not even ask for the next byte.
        ByteInStream under(compressed[0]);
        rdr::ZlibInStream zis;
        zis.setUnderlying(&under, int(compressed[0].size()));
        Bytes back(300);
        zis.readBytes(back.data(), 300);
        EXPECT_EQ(thrownText([&] { zis.readU8(); }), "ZlibInStream: inflate failed");
        EXPECT_EQ(under.overruns(), 1);
    }
}

TEST(ZlibStreams, ResetConsumesWhatIsLeftOfTheBlock) {
    const std::vector<Bytes> blocks = {sample(20000, 10), sample(50, 11)};
    const std::vector<Bytes> compressed = deflateBlocks(blocks, 0);
    Bytes wire = compressed[0];
    wire.insert(wire.end(), compressed[1].begin(), compressed[1].end());
    ByteInStream under(wire, 100);
    rdr::ZlibInStream zis(1024);
    zis.setUnderlying(&under, int(compressed[0].size()));
    EXPECT_EQ(zis.readU8(), blocks[0][0]);
    zis.reset();  // the rest of block 0 is read and dropped; the inflate state carries on
    EXPECT_EQ(size_t(under.pos()), compressed[0].size());
    zis.setUnderlying(&under, int(compressed[1].size()));
    Bytes back(50);
    zis.readBytes(back.data(), 50);
    EXPECT_EQ(back, blocks[1]);
}

TEST(ZlibStreams, Failures) {
    rdr::ZlibInStream zis(16);
    EXPECT_EQ(thrownText([&] { zis.readU8(); }), "ZlibInStream overrun: no underlying stream");
    EXPECT_EQ(thrownText([&] { zis.check(17); }), "ZlibInStream overrun: max itemSize exceeded");
    ByteInStream garbage(Bytes{0x12, 0x34, 0x56, 0x78});
    zis.setUnderlying(&garbage, 4);
    EXPECT_EQ(thrownText([&] { zis.readU8(); }), "ZlibInStream: inflate failed");

    rdr::MemOutStream mem;
    rdr::ZlibOutStream zos(&mem, 16);
    EXPECT_EQ(thrownText([&] { zos.check(17); }), "ZlibOutStream overrun: max itemSize exceeded");
}

}  // namespace
