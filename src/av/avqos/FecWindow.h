// The window of the last two groups that both FEC decoders (the client's and the relay's)
// keep, since the repair frames of a group travel with the data frames of the next one.
// The derived class holds the groups in slots 0..depth-1 from the oldest, and provides:
//   bool slotHolds(int j, int seq);  slot j holds frames of group seq
//   bool slotEmpty(int j);
//   void claimSlot(int j, int seq);  slot j will take the frames of group seq
//   void resetWindow(int seq);       every slot emptied, slot j renumbered seq + j
//   void pushOldest();               hands slot 0 out and calls finishOldest
#pragma once

#include <cstdint>

#include "av/avqos/FecFrame.h"

namespace AVQOS_TRANSFER {

template <class Derived>
class FecGroupWindow {
public:
    // Percentage of the data frames lost after FEC since the last call, and their count in
    // `lost`; both counters restart.
    uint32_t GetFECPacketLostRate(uint32_t& lost) {
        lost = lost_;
        const uint32_t rate = expected_ ? uint32_t(uint64_t(lost_) * 100 / expected_) : 0;
        expected_ = lost_ = 0;
        return rate;
    }
    // Groups finished so far.
    uint32_t FinishedGroups() const { return finished_; }

protected:
    // New parameters: an empty window and no group finished yet.
    void restartWindow(int k, int maxR) {
        k_ = k;
        maxR_ = maxR;
        depth_ = FecDepth(k, maxR);
        base_ = 0;
        lastFinished_ = -1;
        expected_ = lost_ = finished_ = 0;
    }

    // The slot that frame index x of group e goes to, pushing out older groups as the
    // interleaving allows; -1 drops the frame (its group is finished). `first` tells the
    // stream's first frame, whatever came before it not being the stream's to miss.
    int placeFrame(int e, int x, bool& first) {
        Derived& self = static_cast<Derived&>(*this);
        first = lastFinished_ < 0;
        if (first) {
            base_ = 0;
            self.resetWindow(e);
            lastFinished_ = (e + kFecSeqModulo - 1) % kFecSeqModulo;
            return 0;
        }
        if (IsFinishedFecGroup(e, lastFinished_, depth_)) return -1;
        for (int s = 0; s < depth_; ++s)
            if (self.slotHolds(s, e)) return s;
        int j = FecWindowSlot(e, lastFinished_);
        int pushed = 0;
        // A frame of group d + 1 + j with x + jK >= K + maxR comes after every repair frame
        // of the oldest group could have; an empty oldest slot waits for nothing.
        while ((x + j * k_ >= k_ + maxR_ || (j > 0 && self.slotEmpty(0))) && pushed < depth_) {
            self.pushOldest();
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
            self.resetWindow(e);
            lastFinished_ = before;
            j = 0;
        }
        if (j < 0 || j >= depth_) return -1;
        self.claimSlot(j, e);
        return j;
    }

    // Accounts for the oldest group handed out with `missing` data frames neither held nor
    // rebuilt (not counted for the first group ever) and moves the window on by one.
    void finishOldest(uint32_t missing) {
        expected_ += uint32_t(k_);
        if (finished_ > 0) lost_ += missing;
        ++finished_;
        base_ = (base_ + 1) % depth_;
        lastFinished_ = (lastFinished_ + 1) % kFecSeqModulo;
    }

    // The physical index of slot j.
    int slotIndex(int j) const { return (base_ + j) % depth_; }

    int k_ = 0;
    int maxR_ = 0;
    int depth_ = 1;
    int base_ = 0;
    int lastFinished_ = -1;
    uint32_t expected_ = 0;
    uint32_t lost_ = 0;
    uint32_t finished_ = 0;
};

}  // namespace AVQOS_TRANSFER
