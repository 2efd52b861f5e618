// The FEC engine of a relay: takes one sender's FEC frames, forwards each at once, and once K
// frames of a group are held decodes the group and regenerates the frames that did not
// arrive, so that every receiver can be given as many repair frames as its own loss needs
// (up to maxR = K). Same two-group window as the client decoder (FecDecoder.h).
//
// Any thread (own lock).
#pragma once

#include <cstdint>
#include <vector>

#include "av/avqos/AVQosTypes.h"
#include "av/avqos/FecWindow.h"
#include "keystone/baselib/WLock.h"

struct wfec_parms;

namespace AVQOS_TRANSFER {

// A frame to forward: its group and index, and its L data bytes at `offset` of the output.
struct FecForwardFrame {
    uint16_t seq = 0;
    uint8_t index = 0;
    size_t offset = 0;
};

class WFECServer : public FecGroupWindow<WFECServer> {
public:
    static constexpr int kMaxFrames = kMaxFecK + kMaxFecR;

    WFECServer();
    ~WFECServer();
    WFECServer(const WFECServer&) = delete;
    WFECServer& operator=(const WFECServer&) = delete;

    // Valid when 1 <= K <= 16, 0 <= maxR <= 16, 1 <= L <= 1000 and the depth stays within 2
    // (else logged and false); unchanged values keep the window.
    bool SetFECParam(int k, int maxR, int l);
    // Takes one FEC frame of L + 2 bytes and appends the frames to forward to `frames`, their
    // data to `data` (both are cleared first).
    void Write(const uint8_t* frame, int length, std::vector<FecForwardFrame>& frames,
               std::vector<uint8_t>& data);
    // Loss after FEC at the relay since the last call, as the client decoder reports it.
    uint32_t GetFECPacketLostRate(uint32_t& lost);
    using FecGroupWindow<WFECServer>::FinishedGroups;

    int K();
    int MaxR();
    int L();

private:
    friend class FecGroupWindow<WFECServer>;
    struct Group {
        int seq = 0;
        int held = 0;
        int highest = -1;
        bool decoded = false;
        bool last = false;
        bool present[kMaxFrames] = {};
        bool forwarded[kMaxFrames] = {};
    };
    Group& slot(int j) { return window_[slotIndex(j)]; }
    bool slotHolds(int j, int seq) { return slot(j).held > 0 && slot(j).seq == seq; }
    bool slotEmpty(int j) { return slot(j).held == 0; }
    void claimSlot(int j, int seq) {
        if (slot(j).held == 0) slot(j).seq = seq;
    }
    uint8_t* buffer(const Group& g, int index);
    void resetWindow(int firstSeq);
    void forward(Group& g, int index);
    void decode(Group& g);
    void regenerate(Group& g, int upTo);
    void pushOldest();

    WBASELIB::WLock lock_;
    wfec_parms* decoder_ = nullptr;
    wfec_parms* encoder_ = nullptr;
    int n_ = 0;
    int l_ = 0;
    Group window_[2];
    std::vector<uint8_t> storage_[2];  // n buffers of L bytes per slot
    std::vector<uint8_t> scratch_;
    std::vector<FecForwardFrame>* outFrames_ = nullptr;
    std::vector<uint8_t>* outData_ = nullptr;
};

}  // namespace AVQOS_TRANSFER
