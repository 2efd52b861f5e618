// Session-layer lines go to the module's levelled logger, not to the socket layer's.
#include <gtest/gtest.h>

#include "keystone/framework/PNLogGlobals.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"

namespace {

TEST(SessionLog, SessionLinesGoToTheModuleLoggerNotTheSocketLayers) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    nettest::CapturingLogMgr network, module;
    WNET_SetLogInfo(&network, 1);
    // Both captures are in place before the manager exists, so its start-up line is counted too.
    g_pn_log_mgr.store(&module);
    {
        smtest::Manager mgr(&services);
        ASSERT_TRUE(mgr.started());
        smtest::EventClient client(mgr.get());
        WBASE_NOTIFY notify = client.Notify();
        // Only a nonzero id matters; no created event is awaited, so no peer is set up.
        const uint16_t id = mgr->CreateSession("TCP:127.0.0.1:9", SESSIONTYPE_CONTROL, 7, &notify);
        ASSERT_NE(id, 0);
        mgr->CloseSession(id);
    }
    // Both captures are locals, so the global pointers must leave them before the test returns.
    WNET_SetLogInfo(&services.log(), 1);
    g_pn_log_mgr.store(&services.log());
    EXPECT_EQ(module.Count("Creating Session,sessionid = "), 1u);
    EXPECT_EQ(module.Count("SessionManager Started."), 1u);
    // Zero here rules out a line written to both loggers.
    EXPECT_EQ(network.Count("Creating Session"), 0u);
    EXPECT_EQ(network.Count("SessionManager Started."), 0u);
}

}  // namespace
