// The code against Debian's python3-zfec (tests/peers/fec_oracle.py): zfec's construction is
// checked in plain Python by the peer, then every repair frame it makes for K 4, 8, 12, 16,
// maxR 1..16 and L 232, 488, 1000 must equal wfec_encode's, and wfec_decode must rebuild the
// data from frames zfec made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "av/avqos/WFec.h"
#include "support/TestSupport.h"

namespace {

// One record of the peer's output: blocks 0 to k - 1 hold the data, blocks k to m - 1 the repair
// frames, each len bytes long.
struct OracleCase {
    int k = 0, m = 0, len = 0;
    std::vector<std::vector<uint8_t>> blocks;  // m blocks, data first
};

std::string oracle() {
    return kvtest::sourceDir() + "/tests/peers/fec_oracle.py";
}

// Runs the peer to its end; its exit status (-1 when it did not finish).
int runPeer(std::vector<std::string> argv, const std::string& out) {
    kvtest::PeerProcess p(std::move(argv), out);
    // The wait has a limit of 60 seconds, so a hung peer fails the calling test instead of
    // blocking it.
    if (!p.started() || !kvtest::waitFor([&] { return !p.running(); }, std::chrono::seconds(60))) return -1;
    const int st = p.stop();
    // A peer ended by a signal has no exit status and gives -1 too, so callers need only compare
    // with 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Each record is a 10-byte head, "FECO" and then k, m and len as little-endian u16, followed by m
// blocks of len bytes. Reading stops at the first incomplete head, so the caller has to check the
// number of cases.
std::vector<OracleCase> readCases(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<OracleCase> cases;
    char head[10];
    while (in.read(head, sizeof head)) {
        EXPECT_EQ(0, std::memcmp(head, "FECO", 4));
        OracleCase c;
        // The casts keep a signed char from sign-extending: len 1000 is stored as E8 03 and
        // becomes 232 | 3 << 8.
        c.k = uint8_t(head[4]) | uint8_t(head[5]) << 8;
        c.m = uint8_t(head[6]) | uint8_t(head[7]) << 8;
        c.len = uint8_t(head[8]) | uint8_t(head[9]) << 8;
        for (int i = 0; i < c.m; ++i) {
            std::vector<uint8_t> b(static_cast<size_t>(c.len));
            in.read(reinterpret_cast<char*>(b.data()), c.len);
            c.blocks.push_back(b);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

class FecOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "Debian's python3 is not installed";
        // GTEST_SKIP returns from SetUp, and gtest then leaves out the test body.
        if (runPeer({"/usr/bin/python3", "-c", "import zfec"}, dir.file("probe.txt")) != 0)
            GTEST_SKIP() << "python3-zfec is not installed";
    }
    kvtest::TempDir dir;
};

}  // namespace

TEST_F(FecOracle, ZfecUsesTheConstructionOfThisCode) {
    const std::string out = dir.file("selfcheck.txt");
    ASSERT_EQ(0, runPeer({"/usr/bin/python3", oracle(), "selfcheck"}, out));
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // Comparing the whole line also pins the case count, so a peer that checked fewer cases fails.
    EXPECT_EQ("{\"cases\": 6, \"mismatches\": []}", line);
}

TEST_F(FecOracle, RepairFramesAreByteIdenticalAndDecodeBack) {
    std::vector<std::string> argv = {"/usr/bin/python3", oracle(), "encode", dir.file("frames.bin"), "26"};
    // Each argument is k:m:len with m = k + maxR, from 4:5:232 up to 16:32:1000.
    for (int k : {4, 8, 12, 16})
        for (int maxR = 1; maxR <= 16; ++maxR)
            for (int len : {232, 488, 1000})
                argv.push_back(std::to_string(k) + ":" + std::to_string(k + maxR) + ":" +
                               std::to_string(len));
    ASSERT_EQ(0, runPeer(argv, dir.file("encode.txt")));
    const auto cases = readCases(dir.file("frames.bin"));
    ASSERT_EQ(4u * 16 * 3, cases.size());
    std::mt19937 rng(26);
    for (const OracleCase& c : cases) {
        wfec_parms* code = wfec_new(c.k, c.m);
        ASSERT_NE(nullptr, code);
        std::vector<const uint8_t*> src;
        for (int i = 0; i < c.k; ++i) src.push_back(c.blocks[size_t(i)].data());
        std::vector<uint8_t> out(static_cast<size_t>(c.len));
        // Indices below k are checked as well: there wfec_encode must give back the data block
        // itself.
        for (int i = 0; i < c.m; ++i) {
            ASSERT_EQ(0, wfec_encode(code, src.data(), out.data(), i, c.len));
            ASSERT_EQ(c.blocks[size_t(i)], out)
                << "k " << c.k << " m " << c.m << " len " << c.len << " index " << i;
        }
        // Rebuild from k of zfec's frames, as many repair frames among them as there are.
        std::vector<int> idx(size_t(c.m));
        for (int i = 0; i < c.m; ++i) idx[size_t(i)] = i;
        std::shuffle(idx.begin(), idx.end(), rng);
        // Repair indices sort to the front and the cut to k follows: k 4, m 5 keeps one repair and
        // three data frames, while k 4, m 20 keeps four repair frames.
        std::sort(idx.begin(), idx.end(), [&](int a, int b) { return (a >= c.k) > (b >= c.k); });
        idx.resize(size_t(c.k));
        std::vector<std::vector<uint8_t>> bufs;
        // Decoding works on copies, so c.blocks stays intact for the comparison.
        for (int i : idx) bufs.push_back(c.blocks[size_t(i)]);
        std::vector<uint8_t*> pkt;
        for (auto& b : bufs) pkt.push_back(b.data());
        ASSERT_EQ(0, wfec_decode(code, pkt.data(), idx.data(), c.len));
        // Whatever order the frames went in, pkt[i] must now point to data block i.
        for (int i = 0; i < c.k; ++i)
            ASSERT_EQ(0, std::memcmp(pkt[size_t(i)], c.blocks[size_t(i)].data(), size_t(c.len)))
                << "k " << c.k << " m " << c.m << " data " << i;
        wfec_free(code);
    }
}
