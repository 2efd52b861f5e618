// Per-peer marks against repeated connection attempts. A peer may try "BlacklistThreshold"
// times; after that every try opens a block of the current block time-out (first
// "BlacklistTimeout" seconds, doubled after each block, at most INT_MAX), during which the
// peer is refused. Times come from the monotonic clock (platform::clock()).
//
// Threads: one blacklist belongs to its server's worker thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace rfb {

class Blacklist {
public:
    // True while the peer `name` is blocked. Otherwise the try is counted and false returned;
    // the try that reaches the threshold, and the first after each block, start a new block.
    bool isBlackmarked(const char* name);
    // Forgets the peer (it authenticated).
    void clearBlackmark(const char* name);

private:
    struct BlacklistInfo {
        int marks;
        int64_t blockUntil;  // monotonic seconds
        int blockTimeout;    // seconds
    };
    std::map<std::string, BlacklistInfo> blm;
};

}  // namespace rfb
