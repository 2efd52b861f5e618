/*
 * Stores a relay's incoming frames by group and index, and appends what is to be forwarded to the
 * caller's vectors. Write finds the slot through placeFrame, forwards the frame, decodes once K
 * have arrived and fills the gaps up to the highest index seen; pushOldest supplies the indices
 * above it when a decoded group leaves the window. The private methods expect the lock to be held,
 * and those that forward use the output pointers Write sets. Write yields no frames until
 * SetFECParam has succeeded.
 */
#include "av/avqos/FECServer.h"

#include <cstring>

#include "av/avqos/AVQosLog.h"
#include "av/avqos/FecFrame.h"
#include "av/avqos/WFec.h"

namespace AVQOS_TRANSFER {

WFECServer::WFECServer() = default;

WFECServer::~WFECServer() {
    wfec_free(decoder_);
    wfec_free(encoder_);
}

int WFECServer::K() {
    WBASELIB::WAutoLock guard(&lock_);
    return k_;
}
int WFECServer::MaxR() {
    WBASELIB::WAutoLock guard(&lock_);
    return maxR_;
}
int WFECServer::L() {
    WBASELIB::WAutoLock guard(&lock_);
    return l_;
}

bool WFECServer::SetFECParam(int k, int maxR, int l) {
    WBASELIB::WAutoLock guard(&lock_);
    // A depth of at most 2 means maxR may not exceed K: with K = 4, maxR = 4 gives 11 / 4 = 2,
    // while maxR = 5 gives 12 / 4 = 3 and is refused.
    if (k < 1 || k > kMaxFecK || maxR < 0 || maxR > kMaxFecR || l < 1 || l > kMaxFrameLen ||
        FecDepth(k, maxR) > 2) {
        QosLog("failed to create fec server,invalid param,k = %d,maxr = %d,framelen = %d.\n", k, maxR, l);
        return false;
    }
    if (decoder_ && k == k_ && maxR == maxR_ && l == l_) return true;
    wfec_free(decoder_);
    wfec_free(encoder_);
    decoder_ = wfec_new(k, k + maxR);
    encoder_ = wfec_new(k, k + maxR);
    n_ = k + maxR;
    l_ = l;
    restartWindow(k, maxR);
    for (auto& s : storage_) s.assign(size_t(n_) * size_t(l), 0);
    scratch_.assign(size_t(k) * size_t(l), 0);
    resetWindow(0);
    return true;
}

uint8_t* WFECServer::buffer(const Group& g, int index) {
    // Buffers belong to the physical slot, found from the group's address, so g must be an element
    // of window_; its bytes stay put while base_ rotates.
    const int s = int(&g - window_);
    return storage_[s].data() + size_t(index) * size_t(l_);
}

void WFECServer::resetWindow(int firstSeq) {
    for (int j = 0; j < depth_; ++j) {
        Group& g = slot(j);
        g = Group();
        g.seq = (firstSeq + j) % kFecSeqModulo;
    }
}

void WFECServer::forward(Group& g, int index) {
    if (g.forwarded[index]) return;
    g.forwarded[index] = true;
    FecForwardFrame f;
    f.seq = uint16_t(g.seq);
    f.index = uint8_t(index);
    f.offset = outData_->size();
    const uint8_t* data = buffer(g, index);
    outData_->insert(outData_->end(), data, data + l_);
    outFrames_->push_back(f);
}

void WFECServer::decode(Group& g) {
    uint8_t* pkt[kMaxFecK];
    int indices[kMaxFecK];
    int m = 0;
    for (int i = 0; i < n_ && m < k_; ++i) {
        if (!g.present[i]) continue;
        pkt[m] = scratch_.data() + size_t(m) * size_t(l_);
        // The decoder works on copies, where data frame i ends up at position i, so the frames
        // that arrived stay untouched in their own buffers.
        std::memcpy(pkt[m], buffer(g, i), size_t(l_));
        indices[m++] = i;
    }
    if (m < k_ || wfec_decode(decoder_, pkt, indices, l_) != 0) return;
    for (int i = 0; i < k_; ++i) {
        if (g.present[i]) continue;
        std::memcpy(buffer(g, i), pkt[i], size_t(l_));
        g.present[i] = true;
    }
    g.decoded = true;
}

// Rebuilds and forwards every index up to `upTo` that did not arrive.
void WFECServer::regenerate(Group& g, int upTo) {
    if (!g.decoded) return;
    const uint8_t* src[kMaxFecK];
    for (int j = 0; j < k_; ++j) src[j] = buffer(g, j);
    for (int i = 0; i <= upTo && i < n_; ++i) {
        if (!g.present[i]) {
            // All data indices are present once decoded is set, so only repair frames are encoded
            // here.
            wfec_encode(encoder_, src, buffer(g, i), i, l_);
            g.present[i] = true;
        }
        forward(g, i);
    }
}

void WFECServer::pushOldest() {
    Group& g = slot(0);
    regenerate(g, n_ - 1);
    uint32_t missing = 0;
    if (!g.decoded)
        for (int i = 0; i < k_; ++i)
            if (!g.present[i]) ++missing;
    // The emptied slot becomes the newest when finishOldest advances base_, so its number is
    // depth_ ahead: with depth 2, group 1023 is replaced by group 1.
    const int next = (g.seq + depth_) % kFecSeqModulo;
    g = Group();
    g.seq = next;
    finishOldest(missing);
}

void WFECServer::Write(const uint8_t* frame, int length, std::vector<FecForwardFrame>& frames,
                       std::vector<uint8_t>& data) {
    WBASELIB::WAutoLock guard(&lock_);
    frames.clear();
    data.clear();
    if (!decoder_ || !frame || length != l_ + kFecHeaderLen) return;
    // placeFrame can already push out groups, which forwards frames, so the outputs must be set
    // before it.
    outFrames_ = &frames;
    outData_ = &data;
    const FecFrameHeader h = ReadFecHeader(frame);
    const int e = h.seq;
    const int x = h.index;
    if (x >= n_) {
        QosLog("Invalid subseqnum %d.\n", x);
        return;
    }
    bool first = false;
    const int j = placeFrame(e, x, first);
    if (j < 0) return;
    Group& g = slot(j);
    // A duplicate stops here, and so does a late frame whose index was already rebuilt and
    // forwarded.
    if (g.present[x]) return;
    std::memcpy(buffer(g, x), frame + kFecHeaderLen, size_t(l_));
    g.present[x] = true;
    ++g.held;
    if (x > g.highest) g.highest = x;
    if (h.last) g.last = true;
    forward(g, x);
    if (!g.decoded && g.held >= k_) decode(g);
    regenerate(g, g.highest);
    // A group is finished when its sender's last frame came; its remaining indices go out then.
    for (int guard = 0; guard < depth_ && slot(0).last; ++guard) pushOldest();
}

uint32_t WFECServer::GetFECPacketLostRate(uint32_t& lost) {
    WBASELIB::WAutoLock guard(&lock_);
    return FecGroupWindow<WFECServer>::GetFECPacketLostRate(lost);
}

}  // namespace AVQOS_TRANSFER
