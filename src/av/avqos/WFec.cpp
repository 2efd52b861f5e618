#include "av/avqos/WFec.h"

#include <cstring>
#include <new>
#include <vector>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/GfArith.h"

using AVQOS_TRANSFER::Gf;
using AVQOS_TRANSFER::GfAddMul;
using AVQOS_TRANSFER::QosLog;

// Field size as the log lines name it: the number of non-zero elements.
constexpr int kGfSize = 255;

struct wfec_parms {
    int k = 0;
    int n = 0;
    std::vector<uint8_t> matrix;  // n x k
    // Decoding scratch: the k x k decode matrix, its inversion work area and rebuilt frames.
    std::vector<uint8_t> decode;
    std::vector<uint8_t> work;
    std::vector<uint8_t> rebuilt;
};

namespace {

// Inverts the k x k matrix `m` in place by Gauss-Jordan elimination; `work` is scratch.
// False when no pivot is found for a column (the matrix is singular).
bool invertMatrix(uint8_t* m, int k, std::vector<uint8_t>& work) {
    const auto& gf = Gf();
    const int w = 2 * k;
    work.assign(size_t(k) * w, 0);
    for (int r = 0; r < k; ++r) {
        std::memcpy(&work[size_t(r) * w], m + size_t(r) * k, k);
        work[size_t(r) * w + k + r] = 1;
    }
    for (int c = 0; c < k; ++c) {
        int pivot = -1;
        for (int r = c; r < k; ++r)
            if (work[size_t(r) * w + c]) {
                pivot = r;
                break;
            }
        if (pivot < 0) {
            QosLog("XXX pivot not found!\n");
            return false;
        }
        uint8_t* prow = &work[size_t(pivot) * w];
        if (pivot != c) {
            uint8_t* crow = &work[size_t(c) * w];
            for (int j = 0; j < w; ++j) std::swap(prow[j], crow[j]);
            prow = crow;
        }
        const uint8_t scale = gf.inverse[prow[c]];
        if (scale != 1)
            for (int j = 0; j < w; ++j) prow[j] = gf.mul[scale][prow[j]];
        for (int r = 0; r < k; ++r) {
            if (r == c) continue;
            uint8_t* row = &work[size_t(r) * w];
            if (const uint8_t f = row[c]) GfAddMul(row, prow, f, size_t(w));
        }
    }
    for (int r = 0; r < k; ++r) std::memcpy(m + size_t(r) * k, &work[size_t(r) * w + k], k);
    return true;
}

}  // namespace

wfec_parms* wfec_new(int k, int n) {
    if (k < 1 || n > kGfSize + 1 || k > n) {
        QosLog("Invalid parameters k %d n %d GF_SIZE %d\n", k, n, kGfSize);
        return nullptr;
    }
    const auto& gf = Gf();
    auto* code = new wfec_parms;
    code->k = k;
    code->n = n;
    // A: row 0 = (1, 0, .., 0), row r = alpha^((r-1) j).
    std::vector<uint8_t> a(size_t(n) * k, 0);
    a[0] = 1;
    for (int r = 1; r < n; ++r)
        for (int j = 0; j < k; ++j) a[size_t(r) * k + j] = gf.exp[((r - 1) * j) % 255];
    std::vector<uint8_t> top(a.begin(), a.begin() + size_t(k) * k);
    // The top k x k part is a Vandermonde matrix of distinct points (0, 1, alpha, ..), so it
    // always inverts.
    invertMatrix(top.data(), k, code->work);
    code->matrix.assign(size_t(n) * k, 0);
    for (int i = 0; i < k; ++i) code->matrix[size_t(i) * k + i] = 1;
    for (int r = k; r < n; ++r) {
        uint8_t* out = &code->matrix[size_t(r) * k];
        for (int i = 0; i < k; ++i) GfAddMul(out, &top[size_t(i) * k], a[size_t(r) * k + i], size_t(k));
    }
    return code;
}

void wfec_free(wfec_parms* code) {
    delete code;
}

int wfec_k(const wfec_parms* code) {
    return code ? code->k : 0;
}
int wfec_n(const wfec_parms* code) {
    return code ? code->n : 0;
}
const uint8_t* wfec_matrix_row(const wfec_parms* code, int i) {
    if (!code || i < 0 || i >= code->n) return nullptr;
    return &code->matrix[size_t(i) * code->k];
}

int wfec_encode(wfec_parms* code, const uint8_t* const* src, uint8_t* out, int index, int len) {
    if (!code || len < 0) return -1;
    if (index < 0 || index >= code->n) {
        QosLog("Invalid index %d (max %d)\n", index, code->n - 1);
        return -1;
    }
    if (index < code->k) {
        std::memcpy(out, src[index], size_t(len));
        return 0;
    }
    AVQOS_TRANSFER::GfDot(out, src, &code->matrix[size_t(index) * code->k], code->k, size_t(len));
    return 0;
}

int wfec_decode(wfec_parms* code, uint8_t** pkt, int* index, int len) {
    if (!code || len < 0) return -1;
    const int k = code->k;
    // Indices must be valid and distinct: two frames with one index give equal rows.
    bool seen[256] = {};
    for (int i = 0; i < k; ++i) {
        if (index[i] < 0 || index[i] >= code->n) {
            QosLog("Invalid index %d (max %d)\n", index[i], code->n - 1);
            return -1;
        }
        if (seen[index[i]]) {
            QosLog("singular matrix\n");
            return -1;
        }
        seen[index[i]] = true;
    }
    // Each data frame moves to its own position; the repair frames fill the holes.
    for (int i = 0; i < k;) {
        const int x = index[i];
        if (x < k && x != i) {
            std::swap(pkt[i], pkt[x]);
            std::swap(index[i], index[x]);
        } else {
            ++i;
        }
    }
    int missing = 0;
    for (int i = 0; i < k; ++i)
        if (index[i] != i) ++missing;
    if (missing == 0) return 0;
    code->decode.resize(size_t(k) * k);
    for (int i = 0; i < k; ++i)
        std::memcpy(&code->decode[size_t(i) * k], &code->matrix[size_t(index[i]) * k], k);
    if (!invertMatrix(code->decode.data(), k, code->work)) return -1;
    code->rebuilt.resize(size_t(missing) * size_t(len));
    int m = 0;
    for (int i = 0; i < k; ++i) {
        if (index[i] == i) continue;
        AVQOS_TRANSFER::GfDot(&code->rebuilt[size_t(m++) * size_t(len)], pkt, &code->decode[size_t(i) * k], k,
                              size_t(len));
    }
    m = 0;
    for (int i = 0; i < k; ++i) {
        if (index[i] == i) continue;
        std::memcpy(pkt[i], &code->rebuilt[size_t(m++) * size_t(len)], size_t(len));
        index[i] = i;
    }
    return 0;
}
