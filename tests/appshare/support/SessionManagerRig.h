// A started session manager on the test services, for the tests that run VNC-MP over a real
// session: the fixture base holds it and its ISessionManager.
#pragma once

#include <gtest/gtest.h>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"

namespace kvtest {

class SessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(manager.started());
        void* out = nullptr;
        ASSERT_EQ(manager->QueryInterface(IID_ISessionManager, &out), S_OK);
        sm = static_cast<ISessionManager*>(static_cast<IUnknown*>(out));
    }
    void TearDown() override {
        if (sm) sm->Release();
        sm = nullptr;
    }

    sessiontest::TestServices services;
    smtest::Manager manager{&services};
    ISessionManager* sm = nullptr;
};

}  // namespace kvtest
