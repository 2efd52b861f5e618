// Time constants and limits of the connect loop (connector and reconnector), the selector and
// the working threads, with the values the protocol expects as defaults. The manager's shared
// state holds one copy; tests shorten the times.
#pragma once

#include <cstdint>

namespace SESSIONMGR {

struct SessionSettings {
    // Connector: an attempt is given up after this long without a SessionAck.
    uint32_t connectAttemptTimeoutMs = 15000;
    // Connector: longest wait for a socket event; a UDP request is sent again after each.
    uint32_t connectWaitMs = 1000;
    // Connector: pause between two rounds over the candidates, and how many rounds.
    uint32_t connectRoundPauseMs = 1000;
    uint32_t connectRounds = 3;
    // Connector and reconnector: local UDP ports tried for a media candidate, from 10000 +
    // random.
    uint32_t connectUdpPortTries = 200;

    // Reconnector: pause after a failed try, longest try, longest wait for a socket event (a
    // UDP request is sent again at most once per wait).
    uint32_t reconnectPauseMs = 5000;
    uint32_t reconnectTryMs = 15000;
    uint32_t reconnectWaitMs = 1000;

    // Selector: a collection of measurements ends after this long at the latest (checked
    // after each wait, so it may overrun by one wait).
    uint32_t selectorCollectMs = 2000;
    uint32_t selectorWaitMs = 1000;
    // Selector: measurements are reused this long.
    uint32_t pingCacheMs = 3600000;
    // Selector: local UDP ports for SessionPing, the first free one from here.
    uint16_t pingFirstPort = 3000;
    uint16_t pingPortCount = 50;

    // Host names are resolved again after this long.
    uint32_t domainCacheMs = 300000;

    // Working threads: longest wait for a message.
    uint32_t workingWaitMs = 2000;

    // Session event records ever made, 0: no limit (tests make it small).
    uint32_t eventPoolLimit = 0;
};

}  // namespace SESSIONMGR
