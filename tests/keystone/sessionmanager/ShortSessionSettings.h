// The session manager's time constants shortened for tests: losses, resumes and time-outs are
// seen within a test, and the periodic checks run every 100 ms.
#pragma once

#include "keystone/sessionmanager/SessionManagerSettings.h"

namespace smtest {

inline SESSIONMGR::SessionManagerSettings ShortSettings() {
    SESSIONMGR::SessionManagerSettings s;
    s.dataAckDelayMs = 300;
    s.managerWaitMs = 20;
    s.timeoutCheckMs = 100;
    s.udpAcceptCheckMs = 100;
    s.listenCheckMs = 200;
    s.closedGraceMs = 400;
    s.connect.reconnectPauseMs = 200;
    s.connect.reconnectTryMs = 1500;
    s.connect.reconnectWaitMs = 50;
    s.connect.connectAttemptTimeoutMs = 2000;
    s.connect.connectWaitMs = 50;
    s.connect.connectRoundPauseMs = 50;
    s.connect.selectorCollectMs = 100;
    s.connect.selectorWaitMs = 50;
    s.connect.workingWaitMs = 100;
    return s;
}

}  // namespace smtest
