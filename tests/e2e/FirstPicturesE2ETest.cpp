// The first seconds of a meeting as a newcomer sees them, five times: one loopback service with
// its guest, and for each join a fresh program (the sound server and the display stay), joined
// by the standing meeting's number from the welcome window. The program's development probe
// (KORVANI_PROBE) records when the meeting window came and when the guest's tile painted each
// new picture; from the first picture on, for 10 s, no picture may wait longer than 250 ms, and
// the first one must come within a second of the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRig.h"
#include "ProbeRecord.h"
#include "support/HeapBytes.h"

namespace {

using namespace std::chrono_literals;
using e2e::Rig;
using e2e::Window;

constexpr int kJoins = 5;
constexpr uint64_t kWatchedMs = 10000;
constexpr double kLongestGapMs = 250;
constexpr double kFirstPictureMs = 1000;
// A sanitized program unwinds the stack at every allocation and takes seconds more to start its
// media; how soon the first picture comes is the real program's figure, so it is held only there.
#ifdef KV_SANITIZED
constexpr bool kHoldFirstPicture = false;
#else
constexpr bool kHoldFirstPicture = true;
#endif

// The guest's tile: the one that painted pictures (the tester has no camera).
const e2e::ProbeTile* guestTile(const e2e::ProbeRecord& r) {
    const e2e::ProbeTile* best = nullptr;
    for (const auto& [user, tile] : r.tiles)
        if (!tile.shownMs.empty() && (!best || tile.shownMs.size() > best->shownMs.size())) best = &tile;
    return best;
}

std::string gapsText(const std::vector<uint64_t>& shown) {
    std::string out;
    for (size_t i = 1; i < shown.size() && shown[i - 1] < shown.front() + kWatchedMs; ++i)
        if (shown[i] - shown[i - 1] > kLongestGapMs)
            out += " " + std::to_string(shown[i] - shown[i - 1]) + " ms at +" +
                   std::to_string(shown[i - 1] - shown.front()) + " ms;";
    return out;
}

TEST(FirstPicturesE2ETest, FiveJoinsInFreshProgramsAreSmoothFromTheFirstPicture) {
    Rig rig;
    if (!rig.why().empty()) GTEST_SKIP() << rig.why();
    ASSERT_TRUE(rig.startService()) << rig.log();
    for (int join = 1; join <= kJoins; ++join) {
        SCOPED_TRACE("join " + std::to_string(join));
        const std::string probe = rig.dir().file("probe-" + std::to_string(join) + ".json");
        setenv("KORVANI_PROBE", probe.c_str(), 1);
        ASSERT_TRUE(rig.startClient());
        const Window welcome = rig.waitWindow(e2e::isWelcome, 30s);
        ASSERT_FALSE(welcome.id.empty()) << "no welcome window\n" << rig.log();
        rig.joinByNumber(welcome, rig.meetingNumber(), "Tester");
        const Window meeting = rig.waitWindow(e2e::isMeetingWindow, 30s);
        ASSERT_FALSE(meeting.id.empty())
            << "no meeting window: " << rig.screenshot("first-pictures-no-meeting") << "\n"
            << rig.log();

        // Until the probe has written a record from past the watched span.
        e2e::ProbeRecord record;
        const e2e::ProbeTile* guest = nullptr;
        const bool watched = kvtest::waitFor(
            [&] {
                record = e2e::readProbe(probe);
                guest = guestTile(record);
                return guest && e2e::longestGapMs(guest->shownMs, kWatchedMs, record.tMs) >= 0;
            },
            45s, 250ms);
        const std::string shot = rig.screenshot("first-pictures-" + std::to_string(join));
        ASSERT_TRUE(watched) << "the guest's picture did not come, or the probe stopped: " << shot << "\n"
                             << rig.log();
        const auto window = record.marks.find("meeting_window_shown");
        ASSERT_TRUE(window != record.marks.end() && !window->second.empty())
            << "no mark of the meeting window";

        const double firstAfterMs = double(guest->shownMs.front()) - double(window->second.front());
        if (kHoldFirstPicture)
            EXPECT_LE(firstAfterMs, kFirstPictureMs) << "the first picture came late: " << shot;
        const double gap = e2e::longestGapMs(guest->shownMs, kWatchedMs, record.tMs);
        EXPECT_LE(gap, kLongestGapMs) << "the picture stalled:" << gapsText(guest->shownMs) << " " << shot;
        RecordProperty("join_" + std::to_string(join), "first picture " + std::to_string(int(firstAfterMs)) +
                                                           " ms after the window, longest gap " +
                                                           std::to_string(int(gap)) + " ms");
        rig.stopClient();
    }
    unsetenv("KORVANI_PROBE");
    for (const std::string& shot : rig.shots()) {
        const std::vector<std::string> words = rig.chineseText(shot);
        EXPECT_TRUE(words.empty()) << "Chinese text in " << shot;
    }
}

}  // namespace
