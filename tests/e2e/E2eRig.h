// What `make run` does, for a test: the loopback meeting service (service/korvani_service.py)
// and the real program in an application folder of its own, on an Xvfb display and a
// PulseAudio of the test's own, with a temporary home. The test drives the program as a person
// would (xdotool on its windows) and reads what a person would see: screenshots (kept under
// build/screenshots/e2e/), their pixels, and their text through tesseract; what was heard
// through the null sink's monitor; and what reached the service through its journal.
//
// A `Desk` is one program with everything of its own: display, application folder, home,
// runtime folder, and the environment it starts with (a synthetic camera, a sink and a source
// of the sound server). A `Service` is the loopback service. `Rig` puts one desk, the service
// and a sound server together, for the one-client tests; the two-client tests put two desks at
// one service.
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

struct Point {
    int x = 0, y = 0;
};

// The RGB pixels of a region of the display.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // Share (0 to 1) of the pixels whose colour differs from `other`'s by more than a little.
    double changedShare(const Pixels& other) const;
    // Mean over the channels of the standard deviation of the values: 0 for one flat colour.
    double spread() const;
    // How many pixels are within `tolerance` of the colour in every channel.
    int near(int red, int green, int blue, int tolerance) const;
    // A picture rather than one flat colour (an empty stage is one grey).
    bool isPicture() const { return spread() > 30; }
    // Mean absolute difference per channel value from `other` (of the same size); 255 when
    // the sizes differ.
    double meanDifference(const Pixels& other) const;
    // The smallest rectangle holding every pixel darker than `below` in all three channels;
    // empty (width 0) when there is none.
    Rect darkBox(int below) const;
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
inline bool isMainWindow(const Window& w) {
    return sizedAs(w, 352, 682);
}
inline bool isSidePanel(const Window& w) {
    return sizedAs(w, 300, 480);
}
inline bool isShareChooser(const Window& w) {
    return sizedAs(w, 140, 62);
}
inline bool isBoardWindow(const Window& w) {
    return sizedAs(w, 960, 640);
}
inline bool isShareBar(const Window& w) {
    return sizedAs(w, 294, 41);
}
inline Rect inside(const Window& w, int left, int top, int width, int height) {
    return {w.frame.x + left, w.frame.y + top, width, height};
}
// Where the guest's tile is in the meeting window: the stage between the title bar and the
// toolbar, which it fills while it is the only other participant.
inline Rect guestTile(const Window& meeting) {
    return inside(meeting, 20, 60, 860, 500);
}

// The loopback service, its journal and its state folder.
class Service {
public:
    explicit Service(const std::string& folder);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Starts it (one that runs is stopped first) with config.xml written into `appDir` and
    // these extra options; false when it did not get ready.
    bool start(const std::string& appDir, std::vector<std::string> options = {});
    int meetingNumber() const { return meeting_; }
    // Restarts its session servers in place: every connection ends, and the ports listen
    // again a moment later, the servers keeping their sessions (a client that comes back is
    // taken back) or forgetting them (it is refused, as by a service started anew).
    bool restartServers(bool forget);
    // The journal lines of one server of the service (meeting, av, board, web, files, ...).
    std::vector<std::string> journal(const std::string& server) const;
    // How many payloads of message `id` the room (or front) server received.
    int received(const std::string& server, int id) const;
    // The folder where the service keeps its files (the file store is "files/" in it).
    std::string stateDir() const;
    std::string log() const;

private:
    std::string folder_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    int meeting_ = 0;
};

// One program on a display of its own.
class Desk {
public:
    // `name` names its folders under `folder` and its screenshots; `environment` holds the
    // VAR=value settings it starts with besides its display and folders.
    Desk(const std::string& name, const std::string& folder, std::vector<std::string> environment = {});
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Empty when the desk can be used; otherwise why not (the test skips).
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }
    std::string appDir() const;
    std::string home() const;
    const std::string& display() const;

    // The program; false when it could not be started.
    bool start();
    // Later starts run `command` (the program, or a wrapper that ends in it) in place of the
    // program of the desk's application folder.
    void runFrom(std::vector<std::string> command) { command_ = std::move(command); }
    // SIGTERM to the program and its end (bounded); its exit status, -1 when it had to be killed.
    int stop();
    bool running();
    int pid() const;

    // The program's visible windows (of its X class), with their frames.
    std::vector<Window> windows();
    // Waits (bounded) for a window that `pick` takes; an empty id when none came.
    Window waitWindow(const std::function<bool(const Window&)>& pick,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits (bounded) until no window that `pick` takes is shown.
    bool waitGone(const std::function<bool(const Window&)>& pick,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Input as a person gives it (button 3: the right one).
    void click(int x, int y, int button = 1);
    // The pointer pressed at the first point, moved through the others and let go at the last.
    void drag(const std::vector<Point>& path);
    // The pointer where it hovers over nothing of the program.
    void park();
    void focus(const Window& w);
    // Moves the window's top left corner to (x, y), as a person drags it by its title.
    void move(const Window& w, int x, int y);
    void type(const std::string& text);
    void key(const std::string& name);
    // Sets the root window's picture (ImageMagick's display, which leaves it there).
    bool setRootPicture(const std::string& image);
    // The text the program put on its display's clipboard (xclip); empty when none.
    std::string clipboard();
    // Hands the running program a web link as a web page's helper does
    // (tests/peers/weblink_sender.py, through the port it published in its preferences folder);
    // true when the datagram went out.
    bool openLink(const std::string& link);

    // A screenshot of the whole display kept as build/screenshots/e2e/<desk>-<name>.png; its path.
    std::string screenshot(const std::string& name);
    // The pixels of `area` in a screenshot file, scaled to `scaled` when it is given.
    Pixels pixels(const std::string& shot, const Rect& area, const Rect& scaled = {});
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

    // Every client log of the application folder, oldest first.
    std::string logs();
    std::string output() const;

private:
    // `file` in the build's screenshots folder (e2e/), which is made when missing.
    static std::string shotPath(const std::string& file);
    std::string run(std::vector<std::string> argv, std::chrono::seconds limit = std::chrono::seconds(20));
    std::vector<std::string> onDisplay(std::vector<std::string> argv) const;
    Pixels cropped(std::vector<std::string> argv, const Rect& area, const Rect& scaled);

    std::string name_;
    std::string folder_;
    std::vector<std::string> environment_;
    std::string why_;
    std::unique_ptr<kvtest::XvfbDisplay> xvfb_;
    std::unique_ptr<kvtest::PeerProcess> client_;
    std::string program_;
    std::vector<std::string> command_;
    int runs_ = 0;
    std::vector<std::string> shots_;
};

// The settings every program of a rig shares: the sound server, no session bus, the X
// platform of Qt. Programs the rig starts inherit them.
void shareEnvironment(const std::string& folder, const std::string& pulseServer);
// Empty when the programs the rigs run are installed; otherwise the first one missing.
std::string missingProgram();

// The pactl of the sound server `server`, to add sinks and sources; true when it answered 0.
bool pactl(const std::string& server, const std::vector<std::string>& arguments, const std::string& out);

// What reaches the monitor of sink `sink` ("" for the default) over `span`: 16 kHz mono.
struct Heard {
    std::vector<short> samples;
    // RMS level in dBFS; a large negative number when nothing was recorded.
    double levelDb() const;
    // The frequency (Hz) with the most energy between `low` and `high`, in steps of 5 Hz.
    double dominantHz(double low = 100, double high = 2000) const;
};
Heard listen(const std::string& server, const std::string& sink, std::chrono::milliseconds span,
             const std::string& folder);

// One program, the service and a sound server with one null sink: the one-client tests.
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
    int meetingNumber() const { return service_->meetingNumber(); }
    bool restartServers(bool forget) { return service_->restartServers(forget); }
    bool startClient() { return desk_->start(); }
    // Runs the program with `command` (the program, or a wrapper that ends in it) instead of
    // the application folder the rig made, and has the service write "config.xml" into
    // `configFolder`: an installed program keeps it in the user's folder.
    void runFrom(std::vector<std::string> command, std::string configFolder);
    int stopClient() { return desk_->stop(); }
    bool clientRunning() { return desk_->running(); }
    Desk& desk() { return *desk_; }

    std::vector<Window> windows() { return desk_->windows(); }
    Window waitWindow(const std::function<bool(const Window&)>& pick,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return desk_->waitWindow(pick, limit);
    }
    static bool sized(const Window& w, int width, int height) { return sizedAs(w, width, height); }

    // From the welcome window: Join Meeting, the number and the name typed, then Return; the
    // moment of the Return. `typed` runs before it (a screenshot of the filled page).
    std::chrono::steady_clock::time_point joinByNumber(const Window& welcome, int number,
                                                       const std::string& name,
                                                       const std::function<void()>& typed = {});

    void click(int x, int y) { desk_->click(x, y); }
    void focus(const Window& w) { desk_->focus(w); }
    void type(const std::string& text) { desk_->type(text); }
    void key(const std::string& name) { desk_->key(name); }
    std::string screenshot(const std::string& name) { return desk_->screenshot(name); }
    Pixels pixels(const std::string& shot, const Rect& area) { return desk_->pixels(shot, area); }
    Pixels grab(const Rect& area) { return desk_->grab(area); }
    std::string readText(const std::string& shot, const Rect& area) { return desk_->readText(shot, area); }
    std::vector<std::string> chineseText(const std::string& shot) { return desk_->chineseText(shot); }
    const std::vector<std::string>& shots() const { return desk_->shots(); }

    // RMS level in dBFS of what reaches the sink's monitor over `span`; a large negative
    // number when nothing could be recorded.
    double soundLevel(std::chrono::milliseconds span);

    int clientPid() const { return desk_->pid(); }
    std::string clientLogs() { return desk_->logs(); }
    std::vector<std::string> journal(const std::string& server) { return service_->journal(server); }
    int received(const std::string& server, int id) { return service_->received(server, id); }

    std::string log() const;
    const kvtest::TempDir& dir() const { return dir_; }

private:
    kvtest::TempDir dir_;
    std::string why_;
    std::unique_ptr<kvtest::PrivatePulseAudio> pulse_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<Desk> desk_;
    std::string configFolder_;
};

// From the welcome window: Join Meeting, the number and the name typed, then Return; the
// moment of the Return. `typed` runs before it (a screenshot of the filled page).
std::chrono::steady_clock::time_point joinByNumber(Desk& desk, const Window& welcome, int number,
                                                   const std::string& name,
                                                   const std::function<void()>& typed = {});
// What `desk` shows in `area` comes to hold `text` and `also` (read from screenshots named
// `name`, one after the other, for at most `limit`); the last reading and its screenshot.
std::string readUntil(Desk& desk, const Rect& area, const std::string& text, const std::string& name,
                      const std::string& also = {},
                      std::chrono::milliseconds limit = std::chrono::seconds(10));
// From the welcome window: Sign In with the account and password; the main window, empty when
// none came.
Window signIn(Desk& desk, const Window& welcome, const std::string& account, const std::string& password);

// Two desks at one service: the service started (with `options`) on A's application folder,
// the config.xml it wrote given to B too, then both programs; what failed, empty when none.
// What the rig runs besides the programs sees A's display from then on.
std::string startTwo(Service& service, Desk& a, Desk& b, std::vector<std::string> options);

}  // namespace e2e
