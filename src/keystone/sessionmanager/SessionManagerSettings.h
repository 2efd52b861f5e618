// Time constants and limits of sessions, the session manager's thread and the reconnector,
// with the values the protocol expects as defaults. A manager copies the process-wide
// settings when it starts; tests shorten the times before they create a manager.
#pragma once

#include <cstdint>

#include "keystone/sessionmanager/SessionSettings.h"

namespace SESSIONMGR {

struct SessionManagerSettings {
    // A new (or reused) session's time-out; its keep-alive interval is a quarter of it.
    uint32_t sessionTimeoutMs = 60000;
    uint32_t keepAliveMs = 15000;
    // Time-outs above this keep the default keep-alive interval.
    uint32_t keepAliveQuarterLimitMs = 60003;
    // One or two unacknowledged received packets are acknowledged once the last
    // SessionDataAck is this old.
    uint32_t dataAckDelayMs = 2000;
    // A blocked acknowledgement buffer without a successful send for the time-out plus this
    // long disconnects the session.
    uint32_t ackTimeoutExtraMs = 30000;
    // Receive-rate window of the socket-buffer adjustment.
    uint32_t rateWindowMs = 5000;
    // The "AckBuffer blocked" line is written at most this often.
    uint32_t blockedLogMs = 60000;

    // Manager thread: longest wait for a message, and the periods of its sweeps.
    uint32_t managerWaitMs = 1000;
    uint32_t timeoutCheckMs = 5000;
    uint32_t udpAcceptCheckMs = 15000;
    uint32_t listenCheckMs = 10000;
    // An unconfirmed UDP session request is forgotten this long after it arrived.
    uint32_t udpAcceptExpiryMs = 15000;
    // A closed session (and its id) is kept this long before it returns to the pools.
    uint32_t closedGraceMs = 15000;

    // Session ids run from 1 to this; tests use a short range to make the id cursor wrap.
    uint16_t lastSessionId = 65535;

    // Connector, reconnector, selector and working-thread times of the shared state.
    SessionSettings connect;
};

// The settings the next manager's Start takes (copied under a lock; any thread).
void SetSessionManagerSettings(const SessionManagerSettings& settings);
SessionManagerSettings GetSessionManagerSettings();

}  // namespace SESSIONMGR
