#include "core/records/VoteInfo.h"

#include <cstdlib>

#include "keystone/baselib/WTime.h"

std::atomic<uint32_t> CVoteInfo::m_dwVoteIDBase{1};

CVoteInfo::CVoteInfo() : m_dwVoteID(MakeVoteID()) {}

// The high half varies with time and rand() so ids of different clients rarely meet; the
// low half counts the votes of this process. Unsigned arithmetic wraps at 32 bits.
uint32_t CVoteInfo::MakeVoteID() {
    uint32_t high = (WBASELIB::GetTickCount() + static_cast<uint32_t>(std::rand())) << 16;
    return high + m_dwVoteIDBase.fetch_add(1);
}
