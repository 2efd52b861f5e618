// The time constants every other test shortens, read from default-made settings objects and
// compared with the numbers the protocol and the service expect. A wrong default would
// otherwise pass every test.
#include <gtest/gtest.h>

#include <cstdint>

#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "webservice/WebService.h"
#include "webservice/proxy/WebServiceSettings.h"

namespace {

struct Row {
    const char* name;
    uint64_t value;
    uint64_t expected;
};

TEST(DefaultSettings, AreTheSpecifiedNumbers) {
    const SESSIONMGR::SessionManagerSettings session;
    const SESSIONMGR::SessionSettings& connect = session.connect;
    const kvws::WebServiceSettings web;
    CWebService runner(web);
    const Row rows[] = {
        // A session: time-out, keep-alive (a quarter of a time-out up to 60003 ms), the
        // acknowledgement delay, the blocked-buffer extra, the rate window and the log pace.
        {"session time-out", session.sessionTimeoutMs, 60000},
        {"keep-alive", session.keepAliveMs, 15000},
        {"keep-alive quarter limit", session.keepAliveQuarterLimitMs, 60003},
        {"acknowledgement delay", session.dataAckDelayMs, 2000},
        {"acknowledgement time-out extra", session.ackTimeoutExtraMs, 30000},
        {"receive-rate window", session.rateWindowMs, 5000},
        {"blocked-buffer log", session.blockedLogMs, 60000},
        // The manager's thread: its wait, its sweeps, the UDP accept expiry, the closed grace.
        {"manager wait", session.managerWaitMs, 1000},
        {"time-out check", session.timeoutCheckMs, 5000},
        {"UDP accept sweep", session.udpAcceptCheckMs, 15000},
        {"listen check", session.listenCheckMs, 10000},
        {"UDP accept expiry", session.udpAcceptExpiryMs, 15000},
        {"closed grace", session.closedGraceMs, 15000},
        {"last session id", session.lastSessionId, 65535},
        // The reconnector: pause after a failed try, longest try, longest wait for an event.
        {"reconnect pause", connect.reconnectPauseMs, 5000},
        {"reconnect try", connect.reconnectTryMs, 15000},
        {"reconnect wait", connect.reconnectWaitMs, 1000},
        // The connector: attempt limit, wait, pause between rounds, rounds, UDP ports tried.
        {"connect attempt", connect.connectAttemptTimeoutMs, 15000},
        {"connect wait", connect.connectWaitMs, 1000},
        {"connect round pause", connect.connectRoundPauseMs, 1000},
        {"connect rounds", connect.connectRounds, 3},
        {"connect UDP ports", connect.connectUdpPortTries, 200},
        // Server selection: collection bound and wait, the hour-long measurements, the
        // SessionPing ports 3000 to 3049, names kept five minutes; the working threads' wait.
        {"selector collection", connect.selectorCollectMs, 2000},
        {"selector wait", connect.selectorWaitMs, 1000},
        {"ping cache", connect.pingCacheMs, 3600000},
        {"first ping port", connect.pingFirstPort, 3000},
        {"ping ports", connect.pingPortCount, 50},
        {"name cache", connect.domainCacheMs, 300000},
        {"working-thread wait", connect.workingWaitMs, 2000},
        // The web service: 7 s for each connect, send and receive; no extra try until the
        // application sets its count.
        {"web connect", web.connectTimeoutMs, 7000},
        {"web send", web.sendTimeoutMs, 7000},
        {"web receive", web.recvTimeoutMs, 7000},
        {"web retries", uint64_t(runner.retryCount.load()), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.name;
}

}  // namespace
