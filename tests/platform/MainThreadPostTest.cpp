/*
 * Drives a queue of posted calls by hand, one batch per run, and checks the process-wide pointer
 * through which a poster is found once installed.
 */
#include "platform/MainThreadPost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SyntheticMainThreadPost, RunsLaterInOrderAndDefersWhatRunningCallsPost) {
    platform::SyntheticMainThreadPost post;
    std::vector<int> seen;
    EXPECT_TRUE(post.post([&] { seen.push_back(1); }));
    EXPECT_TRUE(post.post([&] {
        seen.push_back(2);
        // Posted while the first run is under way, so that run reports 3 and leaves this call for
        // the second.
        post.post([&] { seen.push_back(4); });
    }));
    EXPECT_TRUE(post.post([&] { seen.push_back(3); }));
    EXPECT_FALSE(post.post(nullptr));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(post.pending(), 3);

    EXPECT_EQ(post.runPending(), 3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(post.runPending(), 1);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(post.runPending(), 0);
}

TEST(SyntheticMainThreadPost, Installs) {
    platform::SyntheticMainThreadPost post;
    EXPECT_EQ(platform::mainThreadPost(), nullptr);
    platform::setMainThreadPost(&post);
    EXPECT_EQ(platform::mainThreadPost(), &post);
    // The pointer is cleared before the local poster it refers to goes out of scope.
    platform::setMainThreadPost(nullptr);
    EXPECT_EQ(platform::mainThreadPost(), nullptr);
}

}  // namespace
