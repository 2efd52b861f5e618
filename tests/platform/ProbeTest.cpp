#include "platform/Probe.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using platform::Probe;

TEST(Probe, OffWithoutItsSetting) {
    unsetenv(Probe::kEnvironment);
    EXPECT_EQ(Probe::instance(), nullptr);
}

// Every turn lands in the bucket whose bounds hold it; the benchmark reads p99 from them.
TEST(Probe, TurnsFallWithinTheirBucketsBounds) {
    const uint64_t cases[] = {0, 1, 999, 1000, 1049, 1050, 1051, 16'000'000, 16'666'667, 123'456'789};
    for (uint64_t ns : cases) {
        const int b = Probe::bucketOf(ns);
        ASSERT_GE(b, 0) << ns;
        ASSERT_LT(b, Probe::kBuckets) << ns;
        if (ns >= 1000) {
            EXPECT_LE(Probe::lowerNs(b), ns) << ns;
        } else {
            EXPECT_EQ(b, 0) << ns;
        }
        if (b + 1 < Probe::kBuckets) {
            EXPECT_LT(ns, Probe::lowerNs(b + 1)) << ns;
        }
    }
    // The exact bounds, where the logarithm rounds either way.
    for (int b = 1; b + 1 < Probe::kBuckets; b += 37) {
        EXPECT_EQ(Probe::bucketOf(Probe::lowerNs(b)), b);
        EXPECT_EQ(Probe::bucketOf(Probe::lowerNs(b) - 1), b - 1);
    }
    // Turns past the last bound are kept in the last bucket, not lost.
    EXPECT_EQ(Probe::bucketOf(UINT64_MAX / 2), Probe::kBuckets - 1);
}

TEST(Probe, WritesTurnsAndSectionsOfOneNameAsOneArray) {
    Probe probe("/nonexistent/probe.json");
    probe.recordTurn(1000);
    probe.recordTurn(1000);
    probe.recordTurn(1100);  // bucket 1 (1050 <= 1100 < 1102)
    probe.recordTurn(500);
    const int a = probe.addSection("tiles", [] { return std::string("{\"user\":1}"); });
    probe.addSection("tiles", [] { return std::string("{\"user\":2}"); });
    const int gone = probe.addSection("gone", [] { return std::string("[]"); });
    probe.removeSection(gone);
    const std::string text = probe.text();
    EXPECT_NE(text.find("\"count\":4,\"busy_ns\":3600,\"max_ns\":1100"), std::string::npos) << text;
    // Bucket 0 holds the turns below 1050 ns, bucket 1 the other; no trailing empty buckets.
    EXPECT_NE(text.find("\"buckets\":[3,1]}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"tiles\":[{\"user\":1},{\"user\":2}]"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"gone\""), std::string::npos) << text;
    probe.removeSection(a);
    EXPECT_NE(probe.text().find("\"tiles\":[{\"user\":2}]"), std::string::npos);
}

// Marks keep their times in order under their names, up to the bound, so a run can read when
// a window came even after it came many times.
TEST(Probe, WritesTheTimesOfEachMarkUpToItsBound) {
    platform::SyntheticClock clock(5'000'000);
    platform::setClock(&clock);
    Probe probe("/nonexistent/probe.json");
    EXPECT_EQ(probe.text().find("\"marks\""), std::string::npos);
    probe.mark("window");
    clock.advanceUs(250'000);
    probe.mark("window");
    probe.mark("other");
    EXPECT_NE(probe.text().find("\"marks\":{\"other\":[5250],\"window\":[5000,5250]}"), std::string::npos)
        << probe.text();
    for (size_t i = 0; i < Probe::kMarksKept; ++i) probe.mark("many");
    probe.mark("many");
    const std::string text = probe.text();
    const size_t at = text.find("\"many\":[");
    ASSERT_NE(at, std::string::npos) << text;
    const std::string many = text.substr(at, text.find(']', at) - at);
    EXPECT_EQ(size_t(std::count(many.begin(), many.end(), ',')), Probe::kMarksKept - 1) << many;
    platform::setClock(nullptr);
}

}  // namespace
