// Loss and bitrate of a stream of data units, from their 16-bit sequence numbers: units
// expected, lost, the longest run of lost units and the bytes received since the last read.
// Any thread (own lock).
#pragma once

#include <cstdint>

#include "av/avqos/AVQosTypes.h"
#include "keystone/baselib/WLock.h"

namespace AVQOS_TRANSFER {

class CPacketLostState {
public:
    // A jump of more than this many sequence numbers restarts the count instead of counting
    // a loss (a sender that restarted, or units from long ago).
    static constexpr int kMaxGap = 255;

    void OnReceivePacket(uint16_t seq, uint32_t bytes);
    // Fills bitrate (kbit/s), loss rate and loss run, then restarts the counters. With no
    // time passed or no unit expected the three are 0.
    void State(AVQosState& state);
    // Units expected since the last State.
    uint32_t Expected();

private:
    WBASELIB::WLock lock_;
    uint32_t start_ = 0;
    uint8_t longestGap_ = 0;
    uint16_t last_ = 0;
    uint32_t expected_ = 0;
    uint32_t lost_ = 0;
    uint32_t bytes_ = 0;
    bool fresh_ = true;
};

}  // namespace AVQOS_TRANSFER
