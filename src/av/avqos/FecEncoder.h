// The FEC encoder of a sender client: groups K data frames of L bytes, adds R repair frames
// per group and sends the repair frames of a group interleaved with the first R data frames
// of the next group (depth 2), so that a burst of loss does not hit a group's data and its
// repair frames together.
//
// Used by one thread at a time (the sender client's lock).
#pragma once

#include <cstdint>
#include <vector>

struct wfec_parms;

namespace AVQOS_TRANSFER {

class WFecEncoder {
public:
    WFecEncoder();
    virtual ~WFecEncoder();
    WFecEncoder(const WFecEncoder&) = delete;
    WFecEncoder& operator=(const WFecEncoder&) = delete;

    // Valid when 1 <= K <= 16, 0 <= R <= maxR <= 16, 0 < L <= 1000 and the interleaving
    // depth stays within 2; otherwise false and nothing changes (an L above 1000 is logged:
    // the output area holds two frames of 1000 data bytes). A change of K, maxR or L restarts
    // the groups at sequence 0; a change of R alone takes effect at once.
    bool AdjustFECParam(int k, int r, int l, int maxR);

    // Encodes one data frame of exactly L bytes into `out` (room for 2 x 1002 bytes): the
    // repair frame of the previous group that is due, if any, then the data frame, each
    // L + 2 bytes. `frames` is 0 when nothing was written (no parameters, or another length).
    void Encode(const uint8_t* data, int length, uint8_t* out, int& frames, int& frameSize);

    int K() const { return k_; }
    int KR() const { return kr_; }
    int MaxR() const { return maxR_; }
    int L() const { return l_; }

private:
    wfec_parms* code_ = nullptr;
    int k_ = 0;
    int kr_ = 0;
    int maxR_ = 0;
    int l_ = 0;
    // Two group stores of K frames: the previous group and the current one.
    std::vector<uint8_t> groups_[2];
    int current_ = 0;
    bool hasPrevious_ = false;
    int depth_ = 0;
    uint16_t seq_ = 0;
    uint8_t index_ = 0;
};

}  // namespace AVQOS_TRANSFER
