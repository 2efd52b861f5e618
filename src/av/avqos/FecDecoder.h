// The FEC decoder of a receiver client: takes the FEC frames of a stream in any order and
// hands out the data frames in order, rebuilding lost ones from the repair frames of their
// group. It keeps a window of two groups, since the repair frames of a group travel with the
// data frames of the next one.
//
// Used by one thread at a time (the receiver client's lock); the callback runs inside Write.
#pragma once

#include <cstdint>
#include <vector>

#include "av/avqos/AVQosTypes.h"
#include "av/avqos/FecWindow.h"

struct wfec_parms;

namespace AVQOS_TRANSFER {

class IFecDecoderCallback {
public:
    // One data frame of L bytes, in order; valid during the call only.
    virtual void OnFrameCallback(uint8_t* data, uint32_t length, uint16_t groupSeq, uint8_t index) = 0;

protected:
    ~IFecDecoderCallback() = default;
};

// One group of the window: its held frames sorted by index (at most K).
struct FecGroup {
    int seq = 0;
    int count = 0;
    int next = 0;  // next data index to hand over
    bool last = false;
    uint8_t indices[kMaxFecK] = {};
    uint8_t* frames[kMaxFecK] = {};  // [0, count) held, the rest free buffers of the slot
};

class WFecDecoder : public FecGroupWindow<WFecDecoder> {
public:
    explicit WFecDecoder(IFecDecoderCallback* callback);
    ~WFecDecoder();
    WFecDecoder(const WFecDecoder&) = delete;
    WFecDecoder& operator=(const WFecDecoder&) = delete;

    // Valid when 1 <= K <= 16, 0 <= R <= maxR <= 16 and L >= 1 (else logged and false).
    // Unchanged K, maxR and L keep the window; any other change resets it.
    bool SetFECParam(int k, int r, int maxR, int l);
    // Takes one FEC frame of L + 2 bytes; other lengths are ignored.
    void Write(const uint8_t* frame, int length);

private:
    friend class FecGroupWindow<WFecDecoder>;
    FecGroup& slot(int j) { return window_[slotIndex(j)]; }
    bool slotHolds(int j, int seq) { return slot(j).count > 0 && slot(j).seq == seq; }
    bool slotEmpty(int j) { return slot(j).count == 0; }
    void claimSlot(int j, int seq);
    void resetWindow(int firstSeq);
    void pushOldest();
    void emptySlot(int j, int seq);
    bool add(FecGroup& g, const uint8_t* frame, uint8_t index, bool last);
    void deliverReady();
    void handOver(FecGroup& g, int position);

    IFecDecoderCallback* callback_;
    wfec_parms* code_ = nullptr;
    int n_ = 0;
    int l_ = 0;
    FecGroup window_[2];
    std::vector<uint8_t> storage_[2];  // K buffers of L bytes per slot
};

}  // namespace AVQOS_TRANSFER
