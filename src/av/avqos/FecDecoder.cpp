/*
 * Sorts incoming frames into group slots and passes data frames to the callback as soon as their
 * turn comes. Write places and stores a frame, then deliverReady works on the oldest group until
 * it has to wait; pushOldest hands out what remains and reuses the slot for the newest group. Both
 * share the group's next index, so a data frame already handed over is neither repeated nor
 * counted as missing.
 */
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
    // R is not compared: the code already covers all maxR repair indices, so a change of R alone
    // keeps the held frames.
    if (code_ && k == k_ && maxR == maxR_ && l == l_) return true;
    if (FecDepth(k, maxR) > 2) {
        QosLog("ERR:failed to create fec decoder,group overflow,k = %d,r = %d.\n", k, r);
        return false;
    }
    // The new code is made before the old one is freed, so a failure leaves the decoder working
    // with its old parameters.
    wfec_parms* code = wfec_new(k, k + maxR);
    if (!code) {
        QosLog("ERR:failed to create fec decoder,wfec_new failed,k = %d,r = %d.\n", k, r);
        return false;
    }
    wfec_free(code_);
    code_ = code;
    n_ = k + maxR;
    l_ = l;
    restartWindow(k, maxR);
    for (int s = 0; s < 2; ++s) storage_[s].assign(size_t(k) * size_t(l), 0);
    resetWindow(0);
    QosLog("Set fec decoder param,k = %d,r = %d,maxr = %d,framedatalen = %d.\n", k, r, maxR, l);
    return true;
}

void WFecDecoder::emptySlot(int j, int seq) {
    FecGroup& g = slot(j);
    const int s = slotIndex(j);
    g.seq = seq % kFecSeqModulo;
    g.count = 0;
    g.next = 0;
    g.last = false;
    for (int i = 0; i < k_; ++i) g.frames[i] = storage_[s].data() + size_t(i) * size_t(l_);
}

void WFecDecoder::resetWindow(int firstSeq) {
    for (int j = 0; j < depth_; ++j) emptySlot(j, firstSeq + j);
}

void WFecDecoder::claimSlot(int j, int seq) {
    if (slot(j).count == 0) slot(j).seq = seq;
}

bool WFecDecoder::add(FecGroup& g, const uint8_t* frame, uint8_t index, bool last) {
    if (g.count >= k_) return false;
    int p = 0;
    while (p < g.count && g.indices[p] < index) ++p;
    if (p < g.count && g.indices[p] == index) return false;
    // Only pointers move to keep the order; the bytes are copied once, into the first free buffer.
    // With indices 0 and 3 held, index 1 takes the buffer at position 2, which moves to position 1
    // while 3 shifts to position 2.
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
    if (h.index >= n_) {
        QosLog("ERR:FecDecoder Invalid subseqnum %d.\n", h.index);
        return;
    }
    bool first = false;
    const int j = placeFrame(h.seq, h.index, first);
    if (j < 0) return;
    FecGroup& g = slot(j);
    add(g, frame, h.index, h.last);
    // The stream's first frame goes out at once, whatever its index.
    if (first && h.index < k_) g.next = h.index;
    deliverReady();
}

void WFecDecoder::deliverReady() {
    // Finishing a group makes the next one slot 0, which may already hold frames that are ready,
    // so the checks run again; an empty slot ends the loop.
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
            // Any K frames of a group are enough to rebuild it. The stored indices are replaced
            // only when decoding succeeds; otherwise pushOldest counts the data indices not held
            // as missing.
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
    uint32_t missing = 0;
    int p = 0;
    // With K = 4, next = 1 and indices 0, 2 and 4 held, this hands over 2, counts 1 and 3 as
    // missing and passes over repair frame 4.
    for (int i = g.next; i < k_; ++i) {
        while (p < g.count && g.indices[p] < i) ++p;
        if (p < g.count && g.indices[p] == i)
            handOver(g, p);
        else
            ++missing;
    }
    // The slot must be renumbered first, because finishOldest advances base_ and slot(0) then
    // means the following group.
    emptySlot(0, g.seq + depth_);
    finishOldest(missing);
}

}  // namespace AVQOS_TRANSFER
