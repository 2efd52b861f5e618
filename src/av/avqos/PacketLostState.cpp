/*
 * Tracks the newest sequence number and adds up expected units, lost units and bytes until State
 * turns them into rates and starts a new interval. The first unit only sets the baseline. One lock
 * guards both paths, so a read never sees a half-counted unit.
 */
#include "av/avqos/PacketLostState.h"

#include <algorithm>
#include <cstdlib>

#include "av/avqos/AVQosLog.h"
#include "keystone/baselib/WTime.h"

namespace AVQOS_TRANSFER {

void CPacketLostState::OnReceivePacket(uint16_t seq, uint32_t bytes) {
    WBASELIB::WAutoLock guard(&lock_);
    if (fresh_) {
        fresh_ = false;
        last_ = seq;
        expected_ = 1;
        lost_ = 0;
        longestGap_ = 0;
        bytes_ = bytes;
        start_ = WBASELIB::GetTickCount();
        return;
    }
    if (seq == last_) {
        QosLog("ERR:CPacketLostState::OnReceivePacket repeat packet[%d]\n", seq);
        return;
    }
    // Plain difference without wraparound: 65535 followed by 0 gives 65535 and takes the restart
    // branch, one unit expected and none lost.
    const int distance = std::abs(int(seq) - int(last_));
    if (distance > kMaxGap) {
        QosLog("WAR:CPacketLostState::OnReceivePacket reset packet[pre:%d cur:%d]\n", last_, seq);
        last_ = seq;
        expected_ += 1;
    } else if (seq > last_) {
        if (distance > 1) {
            QosLog("ERR:CPacketLostState::OnReceivePacket lost packet[pre:%d cur:%d]\n", last_, seq);
            // From 10 to 14 the distance is 4: 3 lost, 4 expected.
            lost_ += uint32_t(distance - 1);
            longestGap_ = std::max<uint8_t>(longestGap_, uint8_t(distance - 1));
        }
        expected_ += uint32_t(distance);
        last_ = seq;
    } else {
        QosLog("ERR:CPacketLostState::OnReceivePacket crisscross packet[pre:%d cur:%d]\n", last_, seq);
    }
    bytes_ += bytes;
}

void CPacketLostState::State(AVQosState& state) {
    WBASELIB::WAutoLock guard(&lock_);
    const uint32_t now = WBASELIB::GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps.
    const uint32_t elapsed = now - start_;
    if (fresh_ || elapsed == 0 || expected_ == 0) {
        state.lossRun = state.lossRate = state.bitrate = 0;
        return;
    }
    state.lossRun = longestGap_;
    state.lossRate = int32_t(std::min<uint64_t>(uint64_t(lost_) * 100 / expected_, 100));
    // Bits per millisecond equal kbit/s: 125000 bytes in 1000 ms give 1000.
    state.bitrate = int32_t(uint64_t(bytes_) * 8 / elapsed);
    // last_ stays, so a gap that spans two reads counts in the next interval.
    expected_ = lost_ = bytes_ = 0;
    longestGap_ = 0;
    start_ = now;
}

uint32_t CPacketLostState::Expected() {
    WBASELIB::WAutoLock guard(&lock_);
    return expected_;
}

}  // namespace AVQOS_TRANSFER
