#include "av/avqos/FecDecoder.h"

#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/FecFrame.h"
#include "av/avqos/WFec.h"

namespace AVQOS_TRANSFER {

WFecDecoder::WFecDecoder(IFecDecoderCallback* callback) : callback_(callback) {}

WFecDecoder::~WFecDecoder() {
    wfec_free(code_);
}

bool WFecDecoder::SetFECParam(int k, int r, int maxR, int l) {
    if (r < 0 || r > kMaxFecR || k < 1 || k > kMaxFecK || maxR < 0 || maxR > kMaxFecR || maxR < r || l < 1) {
        QosLog("ERR:failed to create fec decoder,invalid param,k = %d,r = %d,maxr = %d,framelen = %d.\n", k,
               r, maxR, l);
        return false;
    }
    if (code_ && k == k_ && maxR == maxR_ && l == l_) return true;
    const int depth = FecDepth(k, maxR);
    if (depth > 2) {
        QosLog("ERR:failed to create fec decoder,group overflow,k = %d,r = %d.\n", k, r);
        return false;
    }
    wfec_parms* code = wfec_new(k, k + maxR);
    if (!code) {
        QosLog("ERR:failed to create fec decoder,wfec_new failed,k = %d,r = %d.\n", k, r);
        return false;
    }
    wfec_free(code_);
    code_ = code;
    k_ = k;
    maxR_ = maxR;
    n_ = k + maxR;
    l_ = l;
    depth_ = depth;
    for (int s = 0; s < 2; ++s) storage_[s].assign(size_t(k) * size_t(l), 0);
    base_ = 0;
    resetWindow(0);
    lastFinished_ = -1;
    expected_ = lost_ = finished_ = 0;
    QosLog("Set fec decoder param,k = %d,r = %d,maxr = %d,framedatalen = %d.\n", k, r, maxR, l);
    return true;
}

void WFecDecoder::resetWindow(int firstSeq) {
    for (int j = 0; j < depth_; ++j) {
        FecGroup& g = slot(j);
        const int s = (base_ + j) % depth_;
        g.seq = (firstSeq + j) % kFecSeqModulo;
        g.count = 0;
        g.next = 0;
        g.last = false;
        for (int i = 0; i < k_; ++i) g.frames[i] = storage_[s].data() + size_t(i) * size_t(l_);
    }
}

bool WFecDecoder::add(FecGroup& g, const uint8_t* frame, uint8_t index, bool last) {
    if (g.count >= k_) return false;
    int p = 0;
    while (p < g.count && g.indices[p] < index) ++p;
    if (p < g.count && g.indices[p] == index) return false;
    uint8_t* buffer = g.frames[g.count];
    for (int i = g.count; i > p; --i) {
        g.frames[i] = g.frames[i - 1];
        g.indices[i] = g.indices[i - 1];
    }
    g.frames[p] = buffer;
    g.indices[p] = index;
    std::memcpy(buffer, frame + kFecHeaderLen, size_t(l_));
    ++g.count;
    if (last) g.last = true;
    return true;
}

void WFecDecoder::handOver(FecGroup& g, int position) {
    if (callback_)
        callback_->OnFrameCallback(g.frames[position], uint32_t(l_), uint16_t(g.seq), g.indices[position]);
}

void WFecDecoder::Write(const uint8_t* frame, int length) {
    if (!code_ || !frame || length != l_ + kFecHeaderLen) return;
    const FecFrameHeader h = ReadFecHeader(frame);
    const int e = h.seq;
    const int x = h.index;
    if (x >= n_) {
        QosLog("ERR:FecDecoder Invalid subseqnum %d.\n", x);
        return;
    }
    if (lastFinished_ < 0) {
        // The first frame of the stream: whatever came before it is not ours to miss.
        base_ = 0;
        resetWindow(e);
        lastFinished_ = (e + kFecSeqModulo - 1) % kFecSeqModulo;
        FecGroup& g = slot(0);
        add(g, frame, h.index, h.last);
        if (x < k_) g.next = x;
        deliverReady();
        return;
    }
    if (IsFinishedFecGroup(e, lastFinished_, depth_)) return;
    int j = -1;
    for (int s = 0; s < depth_; ++s)
        if (slot(s).count > 0 && slot(s).seq == e) j = s;
    if (j < 0) {
        j = FecWindowSlot(e, lastFinished_);
        int pushed = 0;
        while ((x + j * k_ >= k_ + maxR_ || (j > 0 && slot(0).count == 0)) && pushed < depth_) {
            pushOldest();
            --j;
            ++pushed;
        }
        if (pushed == depth_) {
            const int before = (e + kFecSeqModulo - 1) % kFecSeqModulo;
            if (lastFinished_ != before) {
                const uint32_t gap = uint32_t(FecWindowSlot(e, lastFinished_));
                expected_ += uint32_t(k_) * gap;
                if (finished_ > 0) lost_ += uint32_t(k_) * gap;
            }
            resetWindow(e);
            lastFinished_ = before;
            j = 0;
        }
        if (j < 0 || j >= depth_) return;
        FecGroup& g = slot(j);
        if (g.count == 0) g.seq = e;
    }
    add(slot(j), frame, h.index, h.last);
    deliverReady();
}

void WFecDecoder::deliverReady() {
    for (int guard = 0; guard <= depth_; ++guard) {
        FecGroup& g = slot(0);
        for (int p = 0; p < g.count; ++p)
            if (g.indices[p] == g.next && g.next < k_) {
                handOver(g, p);
                ++g.next;
            }
        if (g.next >= k_) {
            pushOldest();
        } else if (g.count == k_) {
            int indices[kMaxFecK];
            for (int i = 0; i < k_; ++i) indices[i] = g.indices[i];
            if (wfec_decode(code_, g.frames, indices, l_) == 0)
                for (int i = 0; i < k_; ++i) g.indices[i] = uint8_t(indices[i]);
            pushOldest();
        } else if (g.last) {
            pushOldest();
        } else {
            return;
        }
    }
}

void WFecDecoder::pushOldest() {
    FecGroup& g = slot(0);
    expected_ += uint32_t(k_);
    uint32_t missing = 0;
    int p = 0;
    for (int i = g.next; i < k_; ++i) {
        while (p < g.count && g.indices[p] < i) ++p;
        if (p < g.count && g.indices[p] == i)
            handOver(g, p);
        else
            ++missing;
    }
    if (finished_ > 0) lost_ += missing;
    ++finished_;
    const int s = base_;
    g.seq = (g.seq + depth_) % kFecSeqModulo;
    g.count = 0;
    g.next = 0;
    g.last = false;
    for (int i = 0; i < k_; ++i) g.frames[i] = storage_[s].data() + size_t(i) * size_t(l_);
    base_ = (base_ + 1) % depth_;
    lastFinished_ = (lastFinished_ + 1) % kFecSeqModulo;
}

uint32_t WFecDecoder::GetFECPacketLostRate(uint32_t& lost) {
    lost = lost_;
    const uint32_t rate = expected_ ? uint32_t(uint64_t(lost_) * 100 / expected_) : 0;
    expected_ = lost_ = 0;
    return rate;
}

}  // namespace AVQOS_TRANSFER
