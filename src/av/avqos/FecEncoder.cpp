/*
 * Copies data frames into one of two group stores and writes repair frames, computed from the
 * other, full store, ahead of them. index_ is both the position of the data frame in its group and
 * the number of the repair frame due with it. Encode writes nothing until AdjustFECParam has
 * succeeded.
 */
#include "av/avqos/FecEncoder.h"

#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/AVQosTypes.h"
#include "av/avqos/FecFrame.h"
#include "av/avqos/WFec.h"

namespace AVQOS_TRANSFER {

WFecEncoder::WFecEncoder() = default;

WFecEncoder::~WFecEncoder() {
    wfec_free(code_);
}

bool WFecEncoder::AdjustFECParam(int k, int r, int l, int maxR) {
    if (r < 0 || r > kMaxFecR || k < 1 || k > kMaxFecK || maxR < 0 || maxR > kMaxFecR || l <= 0 || r > maxR)
        return false;
    if (l > kMaxFrameLen) {
        QosLog("ERR:WFecEncoder::AdjustFECParam frame len[%d] above %d.\n", l, kMaxFrameLen);
        return false;
    }
    if (l != l_ || k != k_ || maxR != maxR_) {
        const int depth = FecDepth(k, maxR);
        if (depth > 2) return false;
        // The code covers every index up to K + maxR so that R may rise later without a rebuild.
        wfec_parms* code = wfec_new(k, k + maxR);
        // No member has changed up to here, so a failure keeps the old code and groups.
        if (!code) return false;
        wfec_free(code_);
        code_ = code;
        k_ = k;
        maxR_ = maxR;
        l_ = l;
        depth_ = depth;
        for (auto& g : groups_) g.assign(size_t(k) * size_t(l), 0);
        current_ = 0;
        hasPrevious_ = false;
        seq_ = 0;
        index_ = 0;
    }
    kr_ = k + r;
    return true;
}

void WFecEncoder::Encode(const uint8_t* data, int length, uint8_t* out, int& frames, int& frameSize) {
    frames = 0;
    frameSize = 0;
    if (!code_ || length != l_) return;
    const int frameLen = l_ + kFecHeaderLen;
    const int r = kr_ - k_;
    const int i = index_;
    uint8_t* cur = groups_[current_].data();
    std::memcpy(cur + size_t(i) * size_t(l_), data, size_t(l_));
    uint8_t* at = out;
    // With K = 4 and R = 2, data frames 0 and 1 are preceded by repair frames 4 and 5 of the
    // previous group, and 5 carries the last bit. The depth limit keeps R at or below K, so one
    // group has room for them.
    if (hasPrevious_ && i < r) {
        const uint8_t* prev = groups_[current_ ^ 1].data();
        const uint8_t* src[kMaxFecK];
        for (int j = 0; j < k_; ++j) src[j] = prev + size_t(j) * size_t(l_);
        const int repair = k_ + i;
        WriteFecHeader(at, uint16_t((seq_ + kFecSeqModulo - 1) % kFecSeqModulo), repair == kr_ - 1, repair);
        wfec_encode(code_, src, at + kFecHeaderLen, repair, l_);
        at += frameLen;
        ++frames;
    }
    // A data frame is the last of its group only when R is 0.
    WriteFecHeader(at, seq_, i == kr_ - 1, i);
    std::memcpy(at + kFecHeaderLen, data, size_t(l_));
    ++frames;
    frameSize = frameLen;
    if (++index_ == k_) {
        seq_ = uint16_t((seq_ + 1) % kFecSeqModulo);
        index_ = 0;
        // The full store becomes the previous group, and the next group overwrites the other one.
        current_ ^= 1;
        hasPrevious_ = true;
    }
}

}  // namespace AVQOS_TRANSFER
