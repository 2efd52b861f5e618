// The tests' own Xvfb: displays asked for at the same moment (tests that run side by side, or a
// test with several desks) each get a server of their own.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "XvfbDisplay.h"
#include "support/TestSupport.h"

namespace {

TEST(XvfbDisplay, DisplaysStartedTogetherAreNeverShared) {
    if (kvtest::findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    // Every thread starts from the same display number, as two processes whose ids are one
    // apart do for their second and first desk.
    constexpr int kDisplays = 6;
    std::vector<std::unique_ptr<kvtest::XvfbDisplay>> displays(kDisplays);
    std::vector<std::thread> starts;
    for (int i = 0; i < kDisplays; ++i)
        starts.emplace_back(
            [&displays, i] { displays[size_t(i)] = std::make_unique<kvtest::XvfbDisplay>(64, 64); });
    for (std::thread& t : starts) t.join();
    std::set<std::string> names;
    for (const auto& d : displays) {
        if (!d->ready()) GTEST_SKIP() << "no display could be had";
        names.insert(d->name());
    }
    EXPECT_EQ(names.size(), size_t(kDisplays));
}

}  // namespace
