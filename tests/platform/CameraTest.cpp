// Cameras: the preset ladder that turns a wanted capture size into the size a camera runs at,
// the centre cut of larger frames, the list of at most four cameras, and the synthetic cameras'
// pattern and their stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/camera/CameraCapture.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/TestSupport.h"

namespace {

using platform::CameraSize;
using namespace std::chrono_literals;

// The lines the capture session logs, for the tries of the ladder.
std::mutex g_linesLock;
// Shared by the tests that pass recordLine. Lines pile up across tests until takeLines empties the
// list.
std::vector<std::string> g_lines;
// Takes printf-style arguments and keeps at most 255 characters of a line, as vsnprintf cuts the
// rest. The text is formatted before the lock is taken, so the lock covers only the append.
void recordLine(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.emplace_back(text);
}
// Swapping with an empty vector returns the lines and clears the list in one step under the lock.
// Tests also call it for the clearing alone and drop the result.
std::vector<std::string> takeLines() {
    std::lock_guard<std::mutex> guard(g_linesLock);
    std::vector<std::string> out;
    out.swap(g_lines);
    return out;
}

struct LadderCase {
    const char* what;
    CameraSize wanted;
    std::vector<CameraSize> supported;
    // Left {} where a case gives the camera no default of its own.
    CameraSize defaultSize;
    CameraSize started;  // what the camera is asked for
    CameraSize capture;  // what frames are handed on at
    // The expected log lines in order, newline included, limited to those that begin with "Try "
    // or "bCapture".
    std::vector<std::string> tries;
};

class Ladder : public ::testing::TestWithParam<LadderCase> {};

// The synthetic backend records the size it was started with, so each case can tell that size from
// the one frames are handed on at. They differ where the session cuts: 400x300 is started, 192x144
// is handed on.
TEST_P(Ladder, WantedSizeBecomesTheFirstSupportedTier) {
    const LadderCase& c = GetParam();
    platform::SyntheticCameraBackend cameras;
    cameras.add({"cam", c.supported, c.defaultSize, 30, {}});
    platform::CameraCapture capture(cameras, &recordLine);
    // Drops what earlier cases logged, so that the lines taken after stop belong to this start
    // alone.
    takeLines();
    ASSERT_TRUE(capture.start(0, c.wanted, 15, [](const uint8_t*, int, int) {}));
    EXPECT_EQ(cameras.startedSize(0), c.started);
    EXPECT_EQ(capture.captureSize(), c.capture);
    capture.stop();
    // Other lines the session may log are left out, so the comparison covers only the ladder.
    std::vector<std::string> tries;
    for (const std::string& line : takeLines())
        if (line.rfind("Try ", 0) == 0 || line.rfind("bCapture", 0) == 0) tries.push_back(line);
    EXPECT_EQ(tries, c.tries);
}

// A std::string, so that + can join it to the literals below, as in "Try
// AVCaptureSessionPreset1280*720, not supported.\n".
const std::string kTry = "Try AVCaptureSessionPreset";
// The tiers run 1280x720, 960x540, 640x480, and the wanted size decides where the tries begin.
// 640x360 begins at 640x480 although 1280x720 is supported; 1920x1080 begins at the top and fails
// twice before 640x480. 160x120 and 320x240 log no try at all. Test names use the index because
// the descriptions hold spaces, which GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ladder,
    ::testing::Values(LadderCase{"640x360 starts at the 640x480 tier",
                                 {640, 360},
                                 {{1280, 720}, {640, 480}},
                                 {},
                                 {640, 480},
                                 {640, 480},
                                 {"bCapture is true, capWidth is 640, capHeight is 360.\n",
                                  kTry + "640*480, supported.\n"}},
                      LadderCase{"1920x1080 without 1280x720 goes down to 640x480",
                                 {1920, 1080},
                                 {{640, 480}, {320, 240}},
                                 {},
                                 {640, 480},
                                 {640, 480},
                                 {"bCapture is true, capWidth is 1920, capHeight is 1080.\n",
                                  kTry + "1280*720, not supported.\n", kTry + "960*540, not supported.\n",
                                  kTry + "640*480, supported.\n"}},
                      LadderCase{"160x120 takes the camera's own default",
                                 {160, 120},
                                 {{1280, 720}, {800, 600}},
                                 {800, 600},
                                 {800, 600},
                                 {800, 600},
                                 {"bCapture is true, capWidth is 160, capHeight is 120.\n"}},
                      LadderCase{"no tier supported: 192x144 cut from the smallest size that holds it",
                                 {320, 240},
                                 {{1920, 1080}, {400, 300}},
                                 {},
                                 {400, 300},
                                 {192, 144},
                                 {"bCapture is true, capWidth is 320, capHeight is 240.\n"}},
                      LadderCase{"a width above 960 alone starts at the top",
                                 {1000, 100},
                                 {{1280, 720}},
                                 {},
                                 {1280, 720},
                                 {1280, 720},
                                 {"bCapture is true, capWidth is 1000, capHeight is 100.\n",
                                  kTry + "1280*720, supported.\n"}}),
    [](const ::testing::TestParamInfo<LadderCase>& info) { return "case" + std::to_string(info.index); });

// One frame as the capture session hands it on.
struct Seen {
    // Guards frame, width and height, which the delivery thread writes and the test reads.
    std::mutex lock;
    std::vector<uint8_t> frame;
    int width = 0, height = 0;
    // Atomic, so a test can poll it without the lock. It is raised last in take, so a count above
    // 0 means a whole frame has been stored.
    std::atomic<int> frames{0};
    // Copies the pixels, four bytes each with no padding between rows, so that they can be
    // examined after the callback has returned. Each frame replaces the one before.
    void take(const uint8_t* bgra, int w, int h) {
        std::lock_guard<std::mutex> guard(lock);
        frame.assign(bgra, bgra + size_t(w) * size_t(h) * 4);
        width = w;
        height = h;
        ++frames;
    }
};

// The wanted 640x360 becomes the 640x480 tier, but frames arrive at 1280x720. The cut therefore
// skips (1280 - 640) / 2 = 320 columns on the left and (720 - 480) / 2 = 120 rows at the top.
TEST(CameraCapture, LargerFramesAreCutAroundTheirCentre) {
    platform::SyntheticCameraBackend cameras;
    // Asked for 640 x 480, this camera delivers 1280 x 720 anyway.
    cameras.add({"wide", {{640, 480}}, {}, 30, {1280, 720}});
    platform::CameraCapture capture(cameras);
    Seen seen;
    ASSERT_TRUE(
        capture.start(0, {640, 360}, 30, [&](const uint8_t* p, int w, int h) { seen.take(p, w, h); }));
    // Stopping before a frame has come would leave nothing to examine.
    ASSERT_TRUE(kvtest::waitFor([&] { return seen.frames.load() > 0; }, 5s));
    capture.stop();
    std::lock_guard<std::mutex> guard(seen.lock);
    // Fatal checks, because the pixel indices below are computed for a 640x480 frame and could run
    // past a smaller one.
    ASSERT_EQ(seen.width, 640);
    ASSERT_EQ(seen.height, 480);
    // Row 400 of the cut is row 400 + 120 of the camera's frame, from column 320 on; the
    // lower part of the pattern does not depend on the frame number in red.
    std::vector<uint8_t> full(size_t(1280) * 720 * 4);
    platform::SyntheticCameraPattern(0, 1280, 720, full.data());
    // Cut rows 100, 400 and 479 are camera rows 220, 520 and 599, all below the number band in the
    // top 720 / 8 = 90 rows. Byte 2 of a pixel is red.
    for (int y : {100, 400, 479})
        EXPECT_EQ(seen.frame[(size_t(y) * 640) * 4 + 2], full[(size_t(y + 120) * 1280 + 320) * 4 + 2]) << y;
}

// A frame smaller than the capture size is neither enlarged nor padded, so a callback must go by
// the width and height it is given, not by the size that was asked for.
TEST(CameraCapture, SmallerFramesPassUnchanged) {
    platform::SyntheticCameraBackend cameras;
    cameras.add({"small", {{640, 480}}, {}, 30, {320, 240}});
    platform::CameraCapture capture(cameras);
    Seen seen;
    ASSERT_TRUE(
        capture.start(0, {640, 480}, 30, [&](const uint8_t* p, int w, int h) { seen.take(p, w, h); }));
    ASSERT_TRUE(kvtest::waitFor([&] { return seen.frames.load() > 0; }, 5s));
    capture.stop();
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(seen.width, 320);
    EXPECT_EQ(seen.height, 240);
}

TEST(CameraCapture, StartFailsWithoutTheCameraAndWhileCapturing) {
    platform::SyntheticCameraBackend cameras;
    platform::CameraCapture capture(cameras, &recordLine);
    takeLines();
    // No camera has been added yet, so index 0 names nothing.
    EXPECT_FALSE(capture.start(0, {640, 480}, 15, [](const uint8_t*, int, int) {}));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Failed to get valide capture device\n"});
    cameras.add({"cam", {{640, 480}}, {}, 30, {}});
    ASSERT_TRUE(capture.start(0, {640, 480}, 15, [](const uint8_t*, int, int) {}));
    // Drops the lines of the start that succeeded, leaving only what the refused one logs.
    takeLines();
    EXPECT_FALSE(capture.start(0, {640, 480}, 15, [](const uint8_t*, int, int) {}));
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Already capturing\n"});
    // The count stays at 1: the refused start never reached the camera.
    EXPECT_EQ(cameras.starts(0), 1);
}

// Stop joins the delivery thread: once it returns no callback runs, however busy the camera.
TEST(CameraCapture, NoCallbackOnceStopReturns) {
    platform::SyntheticCameraBackend cameras;
    // At 240 frames a second one is due about every 4.2 ms, so the 5 ms watch below is longer than
    // the gap between two frames.
    cameras.add({"fast", {{1280, 720}}, {}, 240, {}});
    for (int round = 0; round < 20; ++round) {
        platform::CameraCapture capture(cameras);
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0}, frames{0};
        ASSERT_TRUE(capture.start(0, {1280, 720}, 30, [&](const uint8_t*, int, int) {
            if (stopped.load()) ++late;
            ++frames;
        }));
        // Odd rounds stop a camera that is already delivering; even rounds stop right after start,
        // possibly before the first frame.
        if (round % 2) {
            ASSERT_TRUE(kvtest::waitFor([&] { return frames.load() > 0; }, 5s));
        }
        capture.stop();
        // Set only after stop has returned, so callbacks that finish while stop is waiting do not
        // count as late.
        stopped.store(true);
        EXPECT_FALSE(cameras.running(0));
        EXPECT_TRUE(kvtest::neverWithin([&] { return late.load() > 0; }, 5ms)) << round;
    }
}

TEST(CameraList, AtMostFourCamerasAreListedWithTheirNames) {
    platform::SyntheticCameraBackend cameras;
    for (const char* n : {"Front", "Back", "USB", "Capture card", "Fifth"})
        cameras.add({n, {{640, 480}}, {}, 30, {}});
    // The backend itself counts all five; the limit of four belongs to the listing functions.
    EXPECT_EQ(cameras.count(), 5);
    EXPECT_EQ(platform::listedCameraCount(cameras), 4);

    char name[1024];
    // The filler shows whether the name was written with its zero byte, and later that a failed
    // call wrote nothing.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(platform::listedCameraName(cameras, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Back");
    std::memset(name, 'x', sizeof name);
    // Index 4 exists in the backend but lies past the limit, while 5 and -1 name no camera; all
    // three give the same -1.
    EXPECT_EQ(platform::listedCameraName(cameras, 4, name, sizeof name), -1) << "the fifth is not listed";
    EXPECT_EQ(platform::listedCameraName(cameras, 5, name, sizeof name), -1);
    EXPECT_EQ(platform::listedCameraName(cameras, -1, name, sizeof name), -1);
    EXPECT_EQ(name[0], 'x') << "a camera that is not found leaves the buffer";
    // A short buffer holds what fits and its zero byte.
    char shortName[4];
    // "Capture card" is cut to three characters plus the zero byte. The result is still 0, so a
    // caller is not told of the cut.
    EXPECT_EQ(platform::listedCameraName(cameras, 3, shortName, sizeof shortName), 0);
    EXPECT_STREQ(shortName, "Cap");
}

TEST(SyntheticCamera, PatternCarriesTheFrameNumberAndMoves) {
    constexpr int w = 320, h = 240;
    std::vector<uint8_t> a(size_t(w) * h * 4), b(a.size());
    platform::SyntheticCameraPattern(0xA5C3, w, h, a.data());
    platform::SyntheticCameraPattern(0xA5C4, w, h, b.data());
    // The number: 16 cells in the top eighth, most significant bit on the left.
    const int cell = w / platform::kPatternNumberBits;
    uint32_t read = 0;
    // Each cell is 320 / 16 = 20 pixels wide and is sampled at its middle, column bit * 20 + 10,
    // in row 240 / 16 = 15, halfway down the 30-row band. Green above 128 reads as 1, and shifting
    // left puts the first cell in the highest bit.
    for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
        read = read << 1 | (a[(size_t(h / 16) * w + size_t(bit * cell + cell / 2)) * 4 + 1] > 128 ? 1 : 0);
    EXPECT_EQ(read, 0xA5C3u);
    // Red ramps from the top down; the picture below the number changes from frame to frame.
    EXPECT_LT(a[(size_t(h / 4) * w) * 4 + 2], a[(size_t(h - 1) * w) * 4 + 2]);
    EXPECT_NE(0, std::memcmp(a.data() + size_t(w) * (h / 2) * 4, b.data() + size_t(w) * (h / 2) * 4,
                             size_t(w) * 4));
    EXPECT_EQ(a[3], 255);
}

TEST(SyntheticCamera, PatternNumberMovesTheRampToAnotherColour) {
    constexpr int w = 64, h = 64;
    std::vector<uint8_t> zero(size_t(w) * h * 4), one(zero.size());
    platform::SyntheticCameraPattern(7, w, h, zero.data(), 0);
    platform::SyntheticCameraPattern(7, w, h, one.data(), 1);
    // The top-down ramp: red for pattern 0, blue for pattern 1 (bytes are blue, green, red).
    const auto rises = [&](const std::vector<uint8_t>& p, int channel) {
        // Compares row 16 with row 63 in the first column and asks for a gain of more than 100, so
        // a small difference does not count as a ramp. The bytes are promoted to int, so adding
        // 100 cannot wrap.
        return p[(size_t(h / 4) * w) * 4 + size_t(channel)] + 100 <
               p[(size_t(h - 1) * w) * 4 + size_t(channel)];
    };
    EXPECT_TRUE(rises(zero, 2));
    EXPECT_FALSE(rises(zero, 0));
    EXPECT_TRUE(rises(one, 0));
    EXPECT_FALSE(rises(one, 2));
    // The number band is the same whatever the pattern.
    EXPECT_EQ(0, std::memcmp(zero.data(), one.data(), size_t(w) * (h / 8) * 4));
}

// What KORVANI_CAMERA may say: the synthetic camera with a pattern or none; anything else
// leaves the system's cameras.
TEST(SyntheticCamera, EnvironmentSettingIsReadStrictly) {
    struct Case {
        // Null stands for a variable that is not set.
        const char* setting;
        bool wanted;
        int pattern;
    };
    // The word must match in full and in case, and a colon must be followed by digits alone. The
    // number is bounded too: 12 is taken, 5000 is refused.
    const Case cases[] = {
        {nullptr, false, 0},        {"", false, 0},
        {"synthetic", true, 0},     {"synthetic:1", true, 1},
        {"synthetic:12", true, 12}, {"synthetic:", false, 0},
        {"synthetic:x", false, 0},  {"synthetic:1x", false, 0},
        {"synthetic:-1", false, 0}, {"synthetical", false, 0},
        {"Synthetic", false, 0},    {"synthetic:5000", false, 0},
        {"/dev/video0", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so the check below also proves that a refused setting writes 0
        // instead of leaving the argument alone.
        int pattern = -7;
        EXPECT_EQ(platform::syntheticCameraWanted(c.setting, pattern), c.wanted)
            << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(pattern, c.pattern) << (c.setting ? c.setting : "(unset)");
    }
}

TEST(SyntheticCamera, DeliversAtItsOwnRateWithRisingNumbers) {
    platform::SyntheticCameraBackend cameras;
    cameras.add({"cam", {{320, 240}}, {}, 100, {}});
    // Opens the camera directly, with no capture session and so no ladder or cut in between.
    auto camera = cameras.open(0);
    ASSERT_TRUE(camera);
    EXPECT_FALSE(cameras.open(1));
    std::mutex lock;
    std::vector<uint32_t> numbers;
    // Start asks for 15 frames a second while the camera was added with 100. The number is read
    // from blue here and from green in the pattern test, so a set cell has to be bright in both.
    ASSERT_TRUE(camera->start({320, 240}, 15, [&](const uint8_t* p, int w, int h) {
        uint32_t n = 0;
        const int cell = w / platform::kPatternNumberBits;
        for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
            n = n << 1 | (p[(size_t(h / 16) * size_t(w) + size_t(bit * cell + cell / 2)) * 4] > 128 ? 1 : 0);
        std::lock_guard<std::mutex> guard(lock);
        numbers.push_back(n);
    }));
    EXPECT_TRUE(cameras.running(0));
    ASSERT_TRUE(kvtest::waitFor(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return numbers.size() >= 5;
        },
        5s));
    camera->stop();
    EXPECT_FALSE(cameras.running(0));
    std::lock_guard<std::mutex> guard(lock);
    // Numbers must rise strictly, but gaps between them are allowed.
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
    // The two counts can be compared only after stop, when no further frame can be added to
    // either.
    EXPECT_EQ(cameras.framesDelivered(0), numbers.size());
}

}  // namespace
