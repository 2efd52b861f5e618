// The Reed-Solomon code object: the field against ISA-L's, repair frames against ISA-L's
// encoder over the same rows, decoding from every subset that must work, and the refusals.
#include "av/avqos/WFec.h"

#include <gtest/gtest.h>
#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "av/avqos/GfAddMulKernel.h"
#include "av/avqos/GfArith.h"
#include "av/avqos/QosTestSupport.h"

using namespace AVQOS_TRANSFER;

namespace {

// The code is checked from the field upwards: single products, the vector kernels built on them,
// the matrix rows, then whole groups. ISA-L serves as an independent reference for the products,
// the inverses and the repair frames, while decoding is checked against the original data.
// encodeGroup() makes a full group of data and repair frames, and expectDecodes() rebuilds the
// data from any k of them. Each code object made by wfec_new belongs to the test, which gives it
// back with wfec_free.
struct Group {
    int k, n, len;
    std::vector<std::vector<uint8_t>> frames;  // n frames, data first
};

Group encodeGroup(int k, int n, int len, uint32_t seed) {
    Group g{k, n, len, {}};
    wfec_parms* code = wfec_new(k, n);
    std::vector<const uint8_t*> src;
    for (int i = 0; i < k; ++i) g.frames.push_back(qostest::seededBytes(size_t(len), seed + uint32_t(i)));
    // These pointers stay good while repair frames are appended below: if the outer vector grows,
    // the inner vectors move but keep their buffers.
    for (int i = 0; i < k; ++i) src.push_back(g.frames[size_t(i)].data());
    for (int i = k; i < n; ++i) {
        std::vector<uint8_t> out(static_cast<size_t>(len));
        EXPECT_EQ(0, wfec_encode(code, src.data(), out.data(), i, len));
        g.frames.push_back(out);
    }
    wfec_free(code);
    return g;
}

// Decodes from the frames `chosen` (k distinct indices) and checks every data frame.
void expectDecodes(wfec_parms* code, const Group& g, std::vector<int> chosen) {
    // The decoder works in the buffers it is given, so it gets copies, and one group can serve
    // many subsets.
    std::vector<std::vector<uint8_t>> bufs;
    for (int i : chosen) bufs.push_back(g.frames[size_t(i)]);
    std::vector<uint8_t*> pkt;
    // Taken only once `bufs` is complete.
    for (auto& b : bufs) pkt.push_back(b.data());
    ASSERT_EQ(0, wfec_decode(code, pkt.data(), chosen.data(), g.len));
    for (int i = 0; i < g.k; ++i) {
        // Decoding rewrites both arrays: afterwards position i holds data frame i, whichever
        // frames came in and in whatever order.
        ASSERT_EQ(i, chosen[size_t(i)]);
        ASSERT_EQ(0, std::memcmp(pkt[size_t(i)], g.frames[size_t(i)].data(), size_t(g.len)))
            << "data frame " << i;
    }
}

}  // namespace

TEST(GaloisField, MultiplicationAndInverseMatchIsaL) {
    // ISA-L works in the same field (0x11D); all 65536 products and 255 inverses agree.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(gf_mul(uint8_t(a), uint8_t(b)), GfMul(uint8_t(a), uint8_t(b)));
        // Zero has no inverse, which is why there are 255 of them.
        if (a) {
            ASSERT_EQ(gf_inv(uint8_t(a)), Gf().inverse[a]);
        }
    }
}

TEST(GaloisField, VectorKernelAgreesWithTableRowAtEveryLength) {
    // Lengths around the 16-byte step, and every factor class (0, 1, others).
    const auto src = qostest::seededBytes(67, 1);
    for (int c : {0, 1, 2, 0x53, 0xFF}) {
        for (size_t len = 0; len <= src.size(); ++len) {
            // Both start from the same nonzero bytes, because the kernel adds to its target
            // instead of replacing it.
            std::vector<uint8_t> a = qostest::seededBytes(len, 2), b = a;
            GfAddMul(a.data(), src.data(), uint8_t(c), len);
            for (size_t i = 0; i < len; ++i) b[i] ^= GfMul(uint8_t(c), src[i]);
            ASSERT_EQ(a, b) << "c " << c << " len " << len;
        }
    }
}

TEST(GaloisField, DotProductAgreesWithTheProductsOneByOne) {
    // Lengths around the 32-byte step, up to 17 sources with zero and one among the factors.
    std::vector<std::vector<uint8_t>> src;
    for (int j = 0; j < 17; ++j) src.push_back(qostest::seededBytes(70, 30 + uint32_t(j)));
    std::vector<const uint8_t*> ptr;
    for (auto& v : src) ptr.push_back(v.data());
    const auto coefs = qostest::seededBytes(17, 3);
    std::vector<uint8_t> c(coefs);
    // Zero and one are planted to be sure they occur. One source uses neither, four sources reach
    // the zero, and 17 reach both.
    c[2] = 0;
    c[5] = 1;
    for (int n : {1, 4, 17})
        for (size_t len = 0; len <= 70; ++len) {
            // `got` is filled with 0xEE while `want` starts at zero, so the test also shows that
            // GfDot overwrites its output. The extra byte at the end is the sentinel.
            std::vector<uint8_t> got(len + 1, 0xEE), want(len, 0);
            GfDot(got.data(), ptr.data(), c.data(), n, len);
            for (int j = 0; j < n; ++j)
                for (size_t i = 0; i < len; ++i) want[i] ^= GfMul(c[size_t(j)], src[size_t(j)][i]);
            ASSERT_EQ(want, std::vector<uint8_t>(got.begin(), got.begin() + long(len))) << n << " " << len;
            ASSERT_EQ(0xEE, got[len]) << "nothing written past the output";
        }
}

TEST(WfecCode, TopRowsAreTheIdentityAndRowsDependOnlyOnKAndIndex) {
    wfec_parms* a = wfec_new(8, 10);
    wfec_parms* b = wfec_new(8, 24);
    ASSERT_TRUE(a && b);
    // Identity rows mean that the first k frames are the data itself, sent unchanged.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(i == j ? 1 : 0, wfec_matrix_row(a, i)[j]);
    // A row must not change with n. This lets a relay with a larger n add repair frames 10 and 11
    // to a group whose sender made only 8 and 9.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, std::memcmp(wfec_matrix_row(a, i), wfec_matrix_row(b, i), 8)) << i;
    // The code is MDS, so no repair row has a zero coefficient.
    for (int i = 8; i < 24; ++i)
        for (int j = 0; j < 8; ++j) EXPECT_NE(0, wfec_matrix_row(b, i)[j]) << i << "," << j;
    wfec_free(a);
    wfec_free(b);
}

TEST(WfecCode, RepairFramesEqualIsaLOnTheSameRows) {
    // ISA-L's encoder given the repair rows of G computes the same frames (a second, SIMD
    // implementation of the multiply-accumulate).
    for (auto [k, maxR, len] : {std::tuple{8, 2, 1000}, {16, 12, 1000}, {4, 3, 232}, {12, 9, 488}}) {
        Group g = encodeGroup(k, k + maxR, len, 7);
        // encodeGroup() has freed its own code object; the same k and n give the same rows again.
        wfec_parms* code = wfec_new(k, k + maxR);
        std::vector<uint8_t> rows(size_t(maxR) * size_t(k));
        for (int r = 0; r < maxR; ++r)
            std::memcpy(&rows[size_t(r) * size_t(k)], wfec_matrix_row(code, k + r), size_t(k));
        // ISA-L expands each coefficient into a 32-byte table.
        std::vector<uint8_t> tables(32 * size_t(k) * size_t(maxR));
        ec_init_tables(k, maxR, rows.data(), tables.data());
        std::vector<std::vector<uint8_t>> coded(static_cast<size_t>(maxR),
                                                std::vector<uint8_t>(static_cast<size_t>(len)));
        std::vector<uint8_t*> data, out;
        for (int i = 0; i < k; ++i) data.push_back(g.frames[size_t(i)].data());
        for (auto& c : coded) out.push_back(c.data());
        // Given only the repair rows, ISA-L writes only repair frames, so its output r matches
        // frame k + r of the group.
        ec_encode_data(len, k, maxR, tables.data(), data.data(), out.data());
        for (int r = 0; r < maxR; ++r)
            EXPECT_EQ(g.frames[size_t(k + r)], coded[size_t(r)]) << "k " << k << " r " << r;
        wfec_free(code);
    }
}

TEST(WfecCode, DecodesFromEveryFourOfSixFrames) {
    const Group g = encodeGroup(4, 6, 232, 11);
    wfec_parms* code = wfec_new(4, 6);
    int subsets = 0;
    // Each mask is one choice out of six frames. Mask 60, for example, picks 2, 3, 4 and 5, so
    // data frames 0 and 1 must come from the repair frames.
    for (int mask = 0; mask < 64; ++mask) {
        if (__builtin_popcount(unsigned(mask)) != 4) continue;
        std::vector<int> chosen;
        for (int i = 0; i < 6; ++i)
            if (mask & (1 << i)) chosen.push_back(i);
        // Received out of order: the decoder sorts them itself.
        std::reverse(chosen.begin(), chosen.end());
        expectDecodes(code, g, chosen);
        ++subsets;
    }
    // Six choose four is 15, which proves that the filter above skipped no subset.
    EXPECT_EQ(15, subsets);
    wfec_free(code);
}

TEST(WfecCode, DecodesFromAThousandSeededSixteenOfTwentyEightSubsets) {
    const Group g = encodeGroup(16, 28, 1000, 23);
    wfec_parms* code = wfec_new(16, 28);
    // The fixed seed repeats the same subsets with the same standard library, so a failure can be
    // reproduced.
    std::mt19937 rng(26);
    std::vector<int> all(28);
    for (int i = 0; i < 28; ++i) all[size_t(i)] = i;
    for (int t = 0; t < 1000; ++t) {
        std::shuffle(all.begin(), all.end(), rng);
        // The first 16 of a fresh shuffle are distinct and unsorted. There are over 30 million
        // such subsets, hence a sample instead of all of them.
        expectDecodes(code, g, std::vector<int>(all.begin(), all.begin() + 16));
    }
    wfec_free(code);
}

TEST(WfecCode, RefusalsNameWhatIsWrong) {
    qostest::ScopedQosLog scoped;
    struct Case {
        int k, n;
    };
    // In turn: k of zero, k above n, n above the 256 elements of the field, and a negative k.
    for (Case c : {Case{0, 4}, Case{5, 4}, Case{1, 257}, Case{-1, 3}}) {
        EXPECT_EQ(nullptr, wfec_new(c.k, c.n));
        EXPECT_TRUE(scoped.log.has("Invalid parameters k " + std::to_string(c.k) + " n " +
                                   std::to_string(c.n) + " GF_SIZE 255\n"));
    }
    wfec_parms* code = wfec_new(4, 6);
    const Group g = encodeGroup(4, 6, 16, 3);
    const uint8_t* src[4] = {g.frames[0].data(), g.frames[1].data(), g.frames[2].data(), g.frames[3].data()};
    uint8_t out[17];
    out[16] = 0xA5;  // sentinel past the frame
    // Frames are numbered from 0, so with n = 6 the first index refused is 6.
    EXPECT_EQ(-1, wfec_encode(code, src, out, 6, 16));
    EXPECT_TRUE(scoped.log.has("Invalid index 6 (max 5)\n"));
    EXPECT_EQ(0, wfec_encode(code, src, out, 5, 16));
    EXPECT_EQ(0xA5, out[16]);

    // Two frames with one index make the matrix singular; an index beyond n is refused.
    std::vector<std::vector<uint8_t>> bufs = {g.frames[0], g.frames[4], g.frames[4], g.frames[3]};
    uint8_t* pkt[4] = {bufs[0].data(), bufs[1].data(), bufs[2].data(), bufs[3].data()};
    // Frame 4 stands in for both 1 and 2. Its row then appears twice, leaving three independent
    // equations for four data frames.
    int twice[4] = {0, 4, 4, 3};
    EXPECT_EQ(-1, wfec_decode(code, pkt, twice, 16));
    EXPECT_TRUE(scoped.log.has("singular matrix\n"));
    int beyond[4] = {0, 1, 9, 3};
    EXPECT_EQ(-1, wfec_decode(code, pkt, beyond, 16));
    EXPECT_TRUE(scoped.log.has("Invalid index 9 (max 5)\n"));
    wfec_free(code);
}
