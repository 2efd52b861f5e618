/*
 * Counts connection tries per peer name and, once the threshold is reached, lets one try through
 * per block period. The count, the end of the block and the next block's length sit in one map
 * entry, created at the first try and dropped by clearBlackmark.
 */
#include "appshare/rfb/security/Blacklist.h"

#include "appshare/rfb/params/ServerParameters.h"
#include "platform/Clock.h"

#include <algorithm>
#include <climits>

namespace rfb {

namespace {

int64_t nowSeconds() {
    return int64_t(platform::clock().monotonicUs() / 1000000);
}

// Twice `t`, held within the int range.
int doubled(int t) {
    // Widened before multiplying, because doubling a large int would overflow before the clamp
    // could act.
    return int(std::clamp<int64_t>(int64_t(t) * 2, INT_MIN, INT_MAX));
}

}  // namespace

bool Blacklist::isBlackmarked(const char* name) {
    auto it = blm.find(name);
    // The first block's length is copied here, so a later change of the parameter does not affect
    // a peer already listed.
    if (it == blm.end()) it = blm.emplace(name, BlacklistInfo{1, 0, int(params::blacklistTimeout)}).first;
    BlacklistInfo& bi = it->second;

    // With a threshold of 5, tries 1 to 4 raise marks from 1 to 5 and pass; try 5 goes on to the
    // clock check.
    if (bi.marks < int(params::blacklistThreshold)) {
        bi.marks++;
        return false;
    }
    const int64_t now = nowSeconds();
    // A refused try changes nothing, so it does not lengthen the block.
    if (now < bi.blockUntil) return true;
    // This try passes but opens the block for those after it. Starting from 10 seconds, successive
    // blocks last 10, 20 and 40 seconds.
    bi.blockUntil = now + bi.blockTimeout;
    bi.blockTimeout = doubled(bi.blockTimeout);
    return false;
}

void Blacklist::clearBlackmark(const char* name) {
    blm.erase(name);
}

}  // namespace rfb
