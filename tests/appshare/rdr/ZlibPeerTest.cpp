// The zlib streams against Python's zlib (tests/peers/zlib_blocks.py): blocks written through
// ZlibOutStream with one flush each inflate in Python to the same data, and a Python stream
// with a Z_SYNC_FLUSH after each block reads back through ZlibInStream, one setUnderlying per
// block. The files exchanged hold records of a big-endian U32 length and that many bytes.
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/ZlibInStream.h"
#include "appshare/rdr/ZlibOutStream.h"
#include "appshare/support/ByteInStream.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void writeRecords(const std::string& path, const std::vector<Bytes>& records) {
    std::ofstream out(path, std::ios::binary);
    for (const Bytes& r : records) {
        const uint32_t n = uint32_t(r.size());
        const char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        out.write(len, 4);
        out.write(reinterpret_cast<const char*>(r.data()), std::streamsize(r.size()));
    }
}

std::vector<Bytes> readRecords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kvtest::ByteInStream is(data);
    std::vector<Bytes> records;
    while (is.check(1, 1, false)) {
        Bytes r(is.readU32());
        is.readBytes(r.data(), int(r.size()));
        records.push_back(r);
    }
    return records;
}

// Runs the peer in `mode` over `in`; its records.
std::vector<Bytes> runPeer(const std::string& mode, const std::vector<Bytes>& in) {
    kvtest::TempDir dir;
    writeRecords(dir.file("in.bin"), in);
    kvtest::PeerProcess peer({"/usr/bin/python3", kvtest::sourceDir() + "/tests/peers/zlib_blocks.py", mode,
                              dir.file("in.bin"), dir.file("out.bin")},
                             dir.file("peer.log"));
    EXPECT_TRUE(peer.started());
    EXPECT_TRUE(kvtest::waitFor([&] { return !peer.running(); }, std::chrono::seconds(30)));
    const int status = peer.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer status " << status;
    return readRecords(dir.file("out.bin"));
}

// Data blocks of several sizes, with an empty one among them; the large one exceeds the
// streams' buffers.
std::vector<Bytes> blocks() {
    std::mt19937 rng(35);
    std::vector<Bytes> out;
    for (size_t n : {size_t(1), size_t(0), size_t(200), size_t(100000), size_t(17)}) {
        Bytes b(n);
        for (size_t i = 0; i < n; i++) b[i] = uint8_t(rng() % 3 == 0 ? rng() : i / 100);
        out.push_back(b);
    }
    return out;
}

TEST(ZlibPeer, PythonInflatesWhatZlibOutStreamFlushed) {
    const std::vector<Bytes> plain = blocks();
    rdr::MemOutStream mem;
    rdr::ZlibOutStream zos(&mem, 4096, 9);
    std::vector<Bytes> compressed;
    for (const Bytes& b : plain) {
        mem.clear();
        if (!b.empty()) zos.writeBytes(b.data(), int(b.size()));
        zos.flush();
        const uint8_t* p = static_cast<const uint8_t*>(mem.data());
        compressed.emplace_back(p, p + mem.length());
    }
    EXPECT_TRUE(compressed[1].empty());  // an empty flush writes nothing
    EXPECT_EQ(runPeer("inflate", compressed), plain);
}

TEST(ZlibPeer, ZlibInStreamReadsPythonsSyncFlushedBlocks) {
    const std::vector<Bytes> plain = blocks();
    const std::vector<Bytes> compressed = runPeer("deflate", plain);
    ASSERT_EQ(compressed.size(), plain.size());
    Bytes wire;
    for (const Bytes& c : compressed) wire.insert(wire.end(), c.begin(), c.end());
    kvtest::ByteInStream under(wire, 1000);
    rdr::ZlibInStream zis(2048);
    for (size_t b = 0; b < plain.size(); b++) {
        SCOPED_TRACE(b);
        zis.setUnderlying(&under, int(compressed[b].size()));
        Bytes back(plain[b].size());
        if (!back.empty()) zis.readBytes(back.data(), int(back.size()));
        EXPECT_EQ(back, plain[b]);
        zis.reset();
    }
    EXPECT_EQ(size_t(under.pos()), wire.size());
}

}  // namespace
