#include "platform/SecretServiceStore.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// No session bus reachable: the store must refuse to keep the secret, and say so.
TEST(SecretServiceStore, FailsClosedWithoutASecretService) {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvani-test-bus", 1);
    platform::SecretServiceStore store;
    EXPECT_FALSE(store.set("Login", "UserPwd", "secret"));
    std::string out = "untouched";
    EXPECT_FALSE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(store.erase("Login", "UserPwd"));
}

}  // namespace
