// The V4L2 backend: it enumerates this machine's capture devices (none in an empty folder) and,
// when there is one, captures from it. Build machines have none: the capture part then says so
// and is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/CameraCapture.h"
#include "platform/camera/V4L2Camera.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

TEST(V4L2Camera, EnumeratesAndCapturesWhenADeviceIsPresent) {
    const kvtest::TempDir empty;
    platform::V4L2CameraBackend none(empty.path());
    EXPECT_EQ(none.count(), 0);
    std::string name;
    EXPECT_FALSE(none.name(0, name));
    EXPECT_FALSE(none.open(0));

    platform::V4L2CameraBackend system;
    const std::vector<platform::V4L2CameraBackend::Found> found = system.scan();
    EXPECT_EQ(system.count(), int(found.size()));
    if (found.empty()) GTEST_SKIP() << "no V4L2 capture device on this machine";
    ASSERT_TRUE(system.name(0, name));
    EXPECT_EQ(name, found[0].name);

    platform::CameraCapture capture(system);
    std::mutex lock;
    int width = 0, height = 0;
    std::atomic<int> frames{0};
    ASSERT_TRUE(capture.start(0, {640, 480}, 15, [&](const uint8_t*, int w, int h) {
        std::lock_guard<std::mutex> guard(lock);
        width = w;
        height = h;
        ++frames;
    }));
    ASSERT_TRUE(kvtest::waitFor([&] { return frames.load() >= 3; }, 10s)) << "no frames from " << found[0].path;
    capture.stop();
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

}  // namespace
