/*
 * Exercises the in-memory credential store: secrets are told apart by section and key together, a
 * failed read leaves the caller's string alone, and an unavailable store refuses every operation.
 */
#include "platform/CredentialStore.h"

#include <gtest/gtest.h>

namespace {

TEST(SyntheticCredentialStore, KeepsOneSecretPerSectionAndKey) {
    platform::SyntheticCredentialStore store;
    EXPECT_TRUE(store.set("Login", "UserPwd", "a"));
    EXPECT_TRUE(store.set("Network", "UserPwd", "b"));
    // Replaces "a" instead of adding an entry, which is why the size below is 2 after three
    // writes.
    EXPECT_TRUE(store.set("Login", "UserPwd", "c"));
    std::string out = "untouched";
    EXPECT_TRUE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, "c");
    EXPECT_TRUE(store.get("Network", "UserPwd", out));
    EXPECT_EQ(out, "b");
    EXPECT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.erase("Login", "UserPwd"));
    EXPECT_TRUE(store.erase("Login", "UserPwd"));  // nothing left is still success
    out = "untouched";
    EXPECT_FALSE(store.get("Login", "UserPwd", out));
    EXPECT_EQ(out, "untouched");
}

TEST(SyntheticCredentialStore, AnUnavailableStoreKeepsNothing) {
    platform::SyntheticCredentialStore store;
    ASSERT_TRUE(store.set("Login", "UserPwd", "a"));
    store.setAvailable(false);
    std::string out;
    EXPECT_FALSE(store.set("Login", "Other", "b"));
    EXPECT_FALSE(store.get("Login", "UserPwd", out));
    EXPECT_FALSE(store.erase("Login", "UserPwd"));
    // Being unavailable loses nothing: the first secret is still counted, and the refused write
    // left no trace.
    store.setAvailable(true);
    EXPECT_EQ(store.size(), 1u);
    EXPECT_FALSE(store.get("Login", "Other", out));
}

}  // namespace
