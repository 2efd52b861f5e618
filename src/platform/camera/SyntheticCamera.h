// Cameras for tests: each has a name, a list of frame sizes it supports and a default size, and
// delivers a moving test pattern with the frame number drawn in at its own rate, on a thread of
// its own, paced by the clock in force (platform::clock()), so a test with a synthetic clock
// decides when each frame is due.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"

namespace platform {

struct SyntheticCameraSpec {
    std::string name;
    std::vector<CameraSize> sizes;  // the sizes it supports
    CameraSize defaultSize;         // its size when nobody asks; zero: the first of `sizes`
    int framesPerSecond = 30;       // its own rate, whatever it is asked for
    CameraSize deliveredSize;       // when set, every frame has this size whatever was asked
    int pattern = 0;                // the colours of its picture (SyntheticCameraPattern)
};

// The test pattern, frame `number` of a width x height picture in top-down BGRA: smooth
// colour gradients that drift with the frame number over a vertical ramp in red (row 0 darkest),
// with the frame number in the top eighth of the picture as 16 cells side by side, most
// significant bit first, white (235) for 1 and black (16) for 0 in all three colours.
// `pattern` tells two cameras apart: pattern p moves each of the three colour terms p places
// along blue, green, red (pattern 1 puts the vertical ramp in blue); the number band stays.
void SyntheticCameraPattern(uint32_t number, int width, int height, uint8_t* bgra, int pattern = 0);
constexpr int kPatternNumberBits = 16;

class SyntheticCameraBackend final : public CameraBackend {
public:
    SyntheticCameraBackend();
    ~SyntheticCameraBackend() override;

    // Adds a camera at the end of the list; its index.
    int add(const SyntheticCameraSpec& spec);
    int count() override;
    bool name(int index, std::string& out) override;
    std::unique_ptr<CameraDevice> open(int index) override;

    // What the tests observe of camera `index`: the size it was last started at (zero before),
    // how often it was started, whether it runs, and the frames whose callback has returned.
    CameraSize startedSize(int index) const;
    int starts(int index) const;
    bool running(int index) const;
    uint64_t framesDelivered(int index) const;

private:
    struct Entry;
    class Device;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<Entry>> cameras_;
};

}  // namespace platform
