// Repair-frame encoding and decoding in MB/s of protected data (K frames of L bytes per group)
// at (K 8, maxR 2, L 1000) and (K 16, maxR 12, L 1000). In the same iteration, on the same
// buffers: ISA-L's ec_encode_data with the same matrix rows (SIMD), and memcpy of the group.
// python3-zfec's C core is timed once per case on the same bytes by zfec_bench.py.
// Decoding loses the first maxR data frames, the worst case, and includes the inversion.
#include <benchmark/benchmark.h>
#include <isa-l/erasure_code.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/BenchSupport.h"
#include "av/avqos/WFec.h"

namespace {

using Clock = std::chrono::steady_clock;
// Bytes in each frame, the same for data and repair frames, since a repair frame combines the
// bytes at equal offsets of the data frames.
constexpr int kL = 1000;

double ns(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// One group of k data frames and room for maxR repair frames. The pointer vectors refer to the
// heap buffers of the frames, so they survive a move of the Group, but a copy would still point
// into the original's frames.
struct Group {
    int k, maxR;
    std::vector<std::vector<uint8_t>> data, repair;
    std::vector<uint8_t*> dataPtr, repairPtr;
};

Group makeGroup(int k, int maxR) {
    Group g{k, maxR, {}, {}, {}, {}};
    // The seed is fixed, so each call with the same k gives the same bytes. That lets zfecRate
    // keep a result under (k, maxR) alone and use it for the encode and the decode benchmark.
    std::mt19937 rng(26);
    for (int i = 0; i < k; ++i) {
        std::vector<uint8_t> f(kL);
        for (auto& b : f) b = uint8_t(rng());
        g.data.push_back(f);
    }
    g.repair.assign(size_t(maxR), std::vector<uint8_t>(kL));
    // Pointers are taken only after both vectors have their final contents.
    for (auto& f : g.data) g.dataPtr.push_back(f.data());
    for (auto& f : g.repair) g.repairPtr.push_back(f.data());
    return g;
}

// Reads the number after "key": in a line of JSON, or 0 when the key is absent, as in an empty
// line. The 4 counts the two quotes, the colon and the space: for encode_mbps, 11 characters long,
// the number starts 15 past the match. atof stops at the first character that is no part of a
// number.
double jsonValue(const std::string& line, const std::string& key) {
    const auto at = line.find("\"" + key + "\": ");
    return at == std::string::npos ? 0 : std::atof(line.c_str() + at + key.size() + 4);
}

struct ZfecRate {
    double encode = 0, decode = 0;
};

// zfec's rates for one case, measured once per process.
ZfecRate zfecRate(const Group& g) {
    // Lives as long as the process, so whichever benchmark asks first for a case pays for the
    // Python run. A failed measurement is kept too, as zeros, and not tried again.
    static std::map<std::pair<int, int>, ZfecRate> cache;
    auto key = std::make_pair(g.k, g.maxR);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // mkstemp replaces the X's in place, so path must be a writable array; afterwards it holds the
    // name given to the script and to unlink.
    char path[] = "/tmp/bench_fec_XXXXXX";
    const int fd = mkstemp(path);
    ZfecRate r;
    if (fd >= 0) {
        for (auto& f : g.data)
            if (write(fd, f.data(), f.size()) != ssize_t(f.size())) break;
        close(fd);
        if (access("/usr/bin/python3", X_OK) == 0) {
            const std::string line =
                kvbench::captureOutput({"/usr/bin/python3", KV_ZFEC_BENCH, path, std::to_string(g.k),
                                        std::to_string(g.maxR), std::to_string(kL)});
            r.encode = jsonValue(line, "encode_mbps");
            r.decode = jsonValue(line, "decode_mbps");
        }
        unlink(path);
    }
    cache[key] = r;
    return r;
}

// Nanoseconds spent in each part of the iterations so far.
struct Split {
    double oursNs = 0, isalNs = 0, memcpyNs = 0;
};

// Times one iteration: ours, then ISA-L, then a memcpy of the group's data; the iteration's
// time is ours.
template <class Ours, class Isal>
void timeParts(benchmark::State& state, Split& split, const Group& g, std::vector<uint8_t>& copy, Ours ours,
               Isal isal) {
    const auto t0 = Clock::now();
    ours();
    // Makes the compiler assume that all memory is read here, so it can't drop or delay the stores
    // of the part just timed past the next clock reading.
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    isal();
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    for (int i = 0; i < g.k; ++i) std::memcpy(copy.data() + size_t(i) * kL, g.dataPtr[size_t(i)], kL);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    split.oursNs += ns(t0, t1);
    split.isalNs += ns(t1, t2);
    split.memcpyNs += ns(t2, t3);
    // In seconds, as manual timing expects. Only our part counts towards the time the library
    // reports and uses to choose the number of iterations.
    state.SetIterationTime(ns(t0, t1) / 1e9);
}

void report(benchmark::State& state, const Group& g, const Split& split, double zfecMBps) {
    // The rate counts the k data frames, not the repair frames made or the frames rebuilt, so all
    // columns share one numerator.
    const double bytes = double(state.iterations()) * g.k * kL;
    // One byte per nanosecond is 1000 MB/s, hence the 1e3. With k 8 and 1000 iterations, 8,000,000
    // bytes in 4,000,000 ns are 2 bytes per ns, or 2000 MB/s.
    const double ours = bytes / split.oursNs * 1e3, isal = bytes / split.isalNs * 1e3,
                 copy = bytes / split.memcpyNs * 1e3;
    state.counters["wfec_MBps"] = ours;
    state.counters["isal_MBps"] = isal;
    state.counters["memcpy_MBps"] = copy;
    state.counters["zfec_MBps"] = zfecMBps;
    state.counters["ratio_isal"] = kvbench::ratioOrZero(ours, isal);
    state.counters["ratio_memcpy"] = kvbench::ratioOrZero(ours, copy);
    state.counters["ratio_zfec"] = kvbench::ratioOrZero(ours, zfecMBps);
}

void BM_FecEncode(benchmark::State& state) {
    Group g = makeGroup(int(state.range(0)), int(state.range(1)));
    wfec_parms* code = wfec_new(g.k, g.k + g.maxR);
    // The coefficients of the repair frames, one row of k per frame, taken from row k of the
    // code's matrix onwards. With them ISA-L computes the same combinations as wfec_encode.
    std::vector<uint8_t> rows(size_t(g.maxR) * size_t(g.k));
    for (int r = 0; r < g.maxR; ++r)
        std::memcpy(&rows[size_t(r * g.k)], wfec_matrix_row(code, g.k + r), size_t(g.k));
    // ISA-L expands each coefficient into 32 bytes of lookup tables: 2 x 8 coefficients take 512
    // bytes, 12 x 16 take 6144. This is done once, outside the timed part.
    std::vector<uint8_t> tables(32 * rows.size());
    ec_init_tables(g.k, g.maxR, rows.data(), tables.data());
    std::vector<uint8_t> copy(size_t(g.k) * kL);
    std::vector<const uint8_t*> src(g.dataPtr.begin(), g.dataPtr.end());
    Split split;
    for (auto _ : state)
        timeParts(
            state, split, g, copy,
            [&] {
                for (int r = 0; r < g.maxR; ++r)
                    wfec_encode(code, src.data(), g.repairPtr[size_t(r)], g.k + r, kL);
            },
            [&] { ec_encode_data(kL, g.k, g.maxR, tables.data(), g.dataPtr.data(), g.repairPtr.data()); });
    report(state, g, split, zfecRate(g).encode);
    wfec_free(code);
}

void BM_FecDecode(benchmark::State& state) {
    Group g = makeGroup(int(state.range(0)), int(state.range(1)));
    const int k = g.k, lost = g.maxR;
    wfec_parms* code = wfec_new(k, k + g.maxR);
    std::vector<const uint8_t*> src(g.dataPtr.begin(), g.dataPtr.end());
    // The repair frames must exist before the loop, as both decoders take them as input.
    for (int r = 0; r < g.maxR; ++r) wfec_encode(code, src.data(), g.repairPtr[size_t(r)], k + r, kL);
    // Received: data lost..k-1 and every repair frame; the first `lost` data frames are missing.
    const size_t kn = static_cast<size_t>(k), ln = static_cast<size_t>(lost);
    std::vector<std::vector<uint8_t>> work(kn, std::vector<uint8_t>(kL));
    std::vector<uint8_t*> pkt(kn);
    std::vector<int> idx(kn);
    std::vector<uint8_t> decodeRows(kn * kn), inverse(kn * kn);
    std::vector<uint8_t> missingRows(ln * kn), tables(32 * missingRows.size());
    std::vector<uint8_t*> isalSrc(kn), isalOut(ln);
    std::vector<std::vector<uint8_t>> isalRebuilt(ln, std::vector<uint8_t>(kL));
    std::vector<uint8_t> copy(size_t(k) * kL);
    Split split;
    for (auto _ : state) {
        // Our decoder gets fresh copies, pointers and indexes each time, because it rebuilds
        // through these arrays and the check below reads its result from pkt. The copying falls
        // outside the measured parts.
        for (int i = 0; i < k; ++i) {
            // A repair frame takes the slot of each lost data frame, and the others stay at their
            // own index. For k 8 and 2 lost, the indexes are 8, 9, 2, 3, 4, 5, 6, 7. In a replaced
            // slot, i is also the number of the repair frame.
            const int index = i < lost ? k + i : i;
            std::memcpy(work[size_t(i)].data(),
                        index < k ? g.data[size_t(index)].data() : g.repair[size_t(i)].data(), kL);
            pkt[size_t(i)] = work[size_t(i)].data();
            idx[size_t(i)] = index;
        }
        timeParts(
            state, split, g, copy, [&] { wfec_decode(code, pkt.data(), idx.data(), kL); },
            [&] {
                // ISA-L: rows of G for the received frames, inverted, the rows of the missing frames.
                for (int i = 0; i < k; ++i) {
                    // The same choice of frames as for our decoder, so row i of decodeRows
                    // describes how the frame in isalSrc[i] was made from the data.
                    const int index = i < lost ? k + i : i;
                    std::memcpy(&decodeRows[size_t(i * k)], wfec_matrix_row(code, index), size_t(k));
                    isalSrc[size_t(i)] = index < k ? g.dataPtr[size_t(index)] : g.repairPtr[size_t(i)];
                }
                // The inversion overwrites its input, so decodeRows has to be filled again in each
                // iteration. Row r of the inverse gives data frame r as a combination of the
                // received frames.
                gf_invert_matrix(decodeRows.data(), inverse.data(), k);
                // Only the first `lost` rows are needed, because exactly the data frames 0 to
                // lost-1 are missing.
                for (int r = 0; r < lost; ++r) {
                    std::memcpy(&missingRows[size_t(r * k)], &inverse[size_t(r * k)], size_t(k));
                    isalOut[size_t(r)] = isalRebuilt[size_t(r)].data();
                }
                ec_init_tables(k, lost, missingRows.data(), tables.data());
                ec_encode_data(kL, k, lost, tables.data(), isalSrc.data(), isalOut.data());
            });
    }
    // Checks what the last iteration left behind, outside the timing: both decoders must have data
    // frame r in slot r for each lost frame.
    bool same = true;
    for (int r = 0; r < lost; ++r)
        same = same && pkt[size_t(r)] && std::memcmp(pkt[size_t(r)], g.dataPtr[size_t(r)], kL) == 0 &&
               std::memcmp(isalRebuilt[size_t(r)].data(), g.dataPtr[size_t(r)], kL) == 0;
    if (!same) state.SkipWithError("a decoder did not rebuild the data");
    report(state, g, split, zfecRate(g).decode);
    wfec_free(code);
}

}  // namespace

// The arguments are k and maxR. Manual time is what makes the value set in timeParts count,
// leaving out the ISA-L and memcpy parts and the preparation of the frames.
BENCHMARK(BM_FecEncode)->Args({8, 2})->Args({16, 12})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FecDecode)->Args({8, 2})->Args({16, 12})->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
