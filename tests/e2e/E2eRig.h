// What `make run` does, for a test: the loopback meeting service (service/korvani_service.py)
// and the real program in an application folder of its own, on an Xvfb display and a
// PulseAudio of the test's own, with a temporary home. The test drives the program as a person
// would (xdotool on its windows) and reads what a person would see: screenshots (kept under
// build/screenshots/e2e/), their pixels, and their text through tesseract; what was heard
// through the null sink's monitor; and what reached the service through its journal.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XvfbDisplay.h"
#include "support/PrivatePulseAudio.h"
#include "support/TestSupport.h"

namespace e2e {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Window {
    std::string id;
    Rect frame;
};

// The RGB pixels of a region of the display.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Share (0 to 1) of the pixels whose colour differs from `other`'s by more than a little.
    double changedShare(const Pixels& other) const;
    // Mean over the channels of the standard deviation of the values: 0 for one flat colour.
    double spread() const;
    // How many pixels are within `tolerance` of the colour in every channel.
    int near(int red, int green, int blue, int tolerance) const;
    // A picture rather than one flat colour (an empty stage is one grey).
    bool isPicture() const { return spread() > 30; }
};

// The program's windows by their sizes at 100 % scale.
inline bool sizedAs(const Window& w, int width, int height) {
    return w.frame.width == width && w.frame.height == height;
}
inline bool isWelcome(const Window& w) {
    return sizedAs(w, 521, 301);
}
inline bool isMeetingWindow(const Window& w) {
    return sizedAs(w, 900, 645);
}
inline Rect inside(const Window& w, int left, int top, int width, int height) {
    return {w.frame.x + left, w.frame.y + top, width, height};
}
// Where the guest's tile is in the meeting window: the stage between the title bar and the
// toolbar, which it fills while it is the only other participant.
inline Rect guestTile(const Window& meeting) {
    return inside(meeting, 20, 60, 860, 500);
}

class Rig {
public:
    Rig();
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Empty when the rig can run; otherwise why not (the test skips).
    const std::string& why() const { return why_; }

    // The service with these extra options (one that runs is stopped first); false (with the
    // reason in `log()`) when it did not get ready.
    bool startService(std::vector<std::string> options = {});
    int meetingNumber() const { return meeting_; }
    // The program; false when it could not be started.
    bool startClient();
    // SIGTERM to the program and its end (bounded); its exit status, -1 when it had to be killed.
    int stopClient();
    bool clientRunning();

    // The program's visible windows (of its X class), with their frames.
    std::vector<Window> windows();
    // Waits (bounded) for a window that `pick` takes; an empty id when none came.
    Window waitWindow(const std::function<bool(const Window&)>& pick,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
    static bool sized(const Window& w, int width, int height) { return sizedAs(w, width, height); }

    // From the welcome window: Join Meeting, the number and the name typed, then Return; the
    // moment of the Return. `typed` runs before it (a screenshot of the filled page).
    std::chrono::steady_clock::time_point joinByNumber(const Window& welcome, int number,
                                                       const std::string& name,
                                                       const std::function<void()>& typed = {});

    // Input as a person gives it.
    void click(int x, int y);
    void focus(const Window& w);
    void type(const std::string& text);
    void key(const std::string& name);

    // A screenshot of the whole display kept as build/screenshots/e2e/<name>.png; its path.
    std::string screenshot(const std::string& name);
    // The pixels of `area` in a screenshot file.
    Pixels pixels(const std::string& shot, const Rect& area);
    // The pixels of `area` on the display now (no file kept).
    Pixels grab(const Rect& area);
    // The text tesseract reads in `area` of a screenshot file (enlarged first: the client's
    // fonts are small for it).
    std::string readText(const std::string& shot, const Rect& area);
    // The words of Chinese text (two or more Han characters) that tesseract's Simplified
    // Chinese model reads in a screenshot file, dark text on light and light on dark; empty
    // for a screen in English. Single characters are left out: icons and moving pictures read
    // as one now and then.
    std::vector<std::string> chineseText(const std::string& shot);
    // Every screenshot kept so far, in order.
    const std::vector<std::string>& shots() const { return shots_; }

    // RMS level in dBFS of what reaches the sink's monitor over `span`; a large negative
    // number when nothing could be recorded.
    double soundLevel(std::chrono::milliseconds span);

    // The program's process id while it runs (0 before).
    int clientPid() const { return client_ ? client_->pid() : 0; }

    // Every client log of the application folder, oldest first.
    std::string clientLogs();
    // The journal lines of one server of the service (meeting, av, board, web, ...).
    std::vector<std::string> journal(const std::string& server);
    // How many payloads of message `id` the room (or front) server received.
    int received(const std::string& server, int id);

    std::string log() const;
    const kvtest::TempDir& dir() const { return dir_; }

private:
    std::string run(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(20));
    Pixels cropped(std::vector<std::string> argv, const Rect& area);

    kvtest::TempDir dir_;
    std::string why_;
    std::unique_ptr<kvtest::XvfbDisplay> xvfb_;
    std::unique_ptr<kvtest::PrivatePulseAudio> pulse_;
    std::unique_ptr<kvtest::PeerProcess> service_;
    std::unique_ptr<kvtest::PeerProcess> client_;
    std::string program_;
    int meeting_ = 0;
    int runs_ = 0;
    std::vector<std::string> shots_;
};

}  // namespace e2e
