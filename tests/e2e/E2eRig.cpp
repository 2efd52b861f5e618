/*
 * Drives a desktop client from outside, as a person would, and measures what it shows and plays. A
 * Desk is one virtual display with a private application folder and home. It sends input through
 * xdotool, and what comes back is screenshots, pixels, recognised text and logs. A Service runs
 * the Python server process, whose ready file and journals are read from disk, and Rig ties one
 * Desk, one Service and a private sound server together. Desk and Rig report a failed setup
 * through why(), which has to be empty before anything else is used. The process environment is
 * shared state: the rig changes its own, so later children inherit it, while a desk's commands get
 * their display through env.
 */
#include "E2eRig.h"

#include "E2eWaits.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/MonitorRecording.h"

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every program the rig runs, besides the client: the display, input and screenshots; the
// text reader; the sound server and its tools; what the service makes the guest's media with.
const char* const kPrograms[] = {"Xvfb",       "xdotool", "import", "convert", "display",   "tesseract",
                                 "pulseaudio", "pactl",   "parec",  "ffmpeg",  "espeak-ng", "protoc"};
// A display: large enough for the meeting window at its own size.
constexpr int kScreenWidth = 1600, kScreenHeight = 900;
// The service makes the guest's media first: a few seconds on a slow machine.
constexpr auto kServiceReady = 60s;
// The welcome window's Sign In and Join Meeting buttons; the sign-in page's fields.
constexpr int kSignInX = 369, kSignInY = 114, kJoinX = 369, kJoinY = 163;
constexpr int kAccountX = 380, kAccountY = 78, kPasswordX = 380, kPasswordY = 124;
// A colour channel that moves by more than this counts as changed (compression noise stays
// below it).
constexpr int kChangedStep = 24;
// What is recorded from a sink's monitor.
constexpr unsigned kListenRate = 16000;
// The one-client rig's microphone: a null sink, which the program records the monitor of.
constexpr const char* kRigMicrophone = "rig_mic";

// A file that is missing or cannot be opened reads as empty text, so callers treat "not written
// yet" and "nothing written" alike.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ImageMagick's WxH+X+Y.
std::string geometry(const Rect& area) {
    // An area at x 10, y 20, 300 wide and 40 high gives "300x40+10+20": the size comes first,
    // though Rect holds the position first.
    return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
           "+" + std::to_string(area.y);
}

// A newline at the end adds no empty entry, and empty text gives no lines at all; blank lines in
// between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Gives back whatever the program wrote, even when it ran out of time and was stopped. The exit
// status is dropped, so callers have to judge success by the text or by a file the program leaves.
std::string runToText(std::vector<std::string> argv, const std::string& out, std::chrono::seconds limit) {
    {
        // The process object lives only in this block, so it is gone before the output file is
        // read and removed.
        kvtest::PeerProcess p(std::move(argv), out);
        if (p.started() && !p.waitExit(limit)) p.stop();
    }
    std::string text = readFile(out);
    fs::remove(out);
    return text;
}

}  // namespace

// --- pixels ---------------------------------------------------------------------------------

double Pixels::changedShare(const Pixels& other) const {
    // Pictures that cannot be compared count as unchanged here, whereas meanDifference gives its
    // greatest value for them.
    if (rgb.empty() || rgb.size() != other.rgb.size()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            // One channel is enough, and the break keeps a pixel from being counted more than
            // once. A channel going from 100 to 124 moves by exactly 24 and does not count; 125
            // does.
            if (std::abs(int(rgb[i + c]) - int(other.rgb[i + c])) > kChangedStep) {
                ++changed;
                break;
            }
        }
    }
    return double(changed) / double(rgb.size() / 3);
}

// The standard deviation of each channel, averaged over the three. One flat colour gives 0, as
// does an empty picture; half black and half white gives 127.5.
double Pixels::spread() const {
    if (rgb.size() < 3) return 0;
    double total = 0;
    const double n = double(rgb.size() / 3);
    for (int c = 0; c < 3; ++c) {
        double sum = 0, squares = 0;
        for (size_t i = c; i < rgb.size(); i += 3) {
            sum += rgb[i];
            squares += double(rgb[i]) * rgb[i];
        }
        const double mean = sum / n;
        // Rounding can leave the variance of a flat channel slightly below zero, and the square
        // root of that would be NaN.
        total += std::sqrt(std::max(0.0, squares / n - mean * mean));
    }
    return total / 3;
}

// Counts pixels whose three channels all lie within the tolerance, limits included. It is a count
// and not a share, so a threshold on it depends on the size of the area.
int Pixels::near(int red, int green, int blue, int tolerance) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += std::abs(rgb[i] - red) <= tolerance && std::abs(rgb[i + 1] - green) <= tolerance &&
             std::abs(rgb[i + 2] - blue) <= tolerance;
    return n;
}

double Pixels::meanDifference(const Pixels& other) const {
    // 255 is the largest difference a channel can have, so pictures of different sizes, or an
    // empty one, never pass as alike.
    if (rgb.empty() || rgb.size() != other.rgb.size()) return 255;
    double sum = 0;
    for (size_t i = 0; i < rgb.size(); ++i) sum += std::abs(int(rgb[i]) - int(other.rgb[i]));
    return sum / double(rgb.size());
}

// The smallest box around the pixels with all three channels strictly under the limit. Dark pixels
// from x 10 to 14 on row 3 alone give x 10, y 3, width 5, height 1. A single stray dark pixel is
// enough to widen the box.
Rect Pixels::darkBox(int below) const {
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = at(x, y);
            if (p[0] < below && p[1] < below && p[2] < below) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    // The right edge starts at -1 and any dark pixel raises it to 0 or more, so a negative value
    // means none was found.
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// --- environment ------------------------------------------------------------------------------

std::string missingProgram() {
    // Gives the first name in the list that is not found; empty text means that all of them are
    // there.
    for (const char* program : kPrograms)
        if (kvtest::findProgram(program).empty()) return program;
    return {};
}

// Changes the environment of the rig's own process, which every child started later inherits. It
// therefore has to run once the sound server's address is known and before the programs that need
// it. The values a desk hands its client through env take precedence over these.
void shareEnvironment(const std::string& folder, const std::string& pulseServer) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("PULSE_SERVER", pulseServer.c_str(), 1);
    // No session bus: the credential store fails closed at once.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // What the rig itself runs keeps its files in the test's folder, not in the real home.
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/home/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/home/.cache").c_str(), 1);
    for (const char* sub : {"/home", "/run"}) fs::create_directories(folder + sub);
    // The XDG rules want the runtime folder to be open to its owner alone, and programs may refuse
    // one with wider permissions.
    fs::permissions(folder + "/run", fs::perms::owner_all);
}

// The server is named on the command line, so this works before PULSE_SERVER is set; the Rig
// constructor relies on that while it waits for the sound server.
bool pactl(const std::string& server, const std::vector<std::string>& arguments, const std::string& out) {
    std::vector<std::string> argv = {kvtest::findProgram("pactl"), "--server=" + server};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return kvtest::runToEnd(argv, out) == 0;
}

// The level relative to full scale: an RMS of 3276.8 is a tenth of 32768 and gives -20 dB. No
// samples give -200, while recorded digital silence gives -240, because the floor of 1e-12 stands
// in for the logarithm of zero.
double Heard::levelDb() const {
    if (samples.empty()) return -200;
    double squares = 0;
    for (short s : samples) squares += double(s) * s;
    const double rms = std::sqrt(squares / double(samples.size())) / 32768.0;
    return 20 * std::log10(rms > 0 ? rms : 1e-12);
}

// Tries the frequencies from low upwards in steps of 5 Hz, so the answer is as fine as that grid
// and no finer. Without samples, or with pure silence, no power exceeds zero and the result is 0.
// Each step walks all samples, so a wide range over a long recording takes time. Above 8000 Hz,
// half the recording rate, the answers mean nothing.
double Heard::dominantHz(double low, double high) const {
    // Goertzel at each step: the energy of one frequency without a whole transform.
    double best = 0, bestHz = 0;
    for (double hz = low; hz <= high; hz += 5) {
        const double w = 2 * M_PI * hz / kListenRate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (short x : samples) {
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The squared magnitude from the last two states. It grows with the number of samples, so
        // it serves to compare frequencies within one recording and not as a level.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best) best = power, bestHz = hz;
    }
    return bestHz;
}

// Blocks for the whole span. An empty sink name hands the recorder an empty source name and uses
// "default" in the file name. If the recorder does not start, the result has no samples, which
// levelDb reads as -200.
Heard listen(const std::string& server, const std::string& sink, std::chrono::milliseconds span,
             const std::string& folder) {
    Heard heard;
    const std::string raw = folder + "/heard-" + (sink.empty() ? "default" : sink) + ".raw";
    {
        // The recorder has to be gone before the file is read, hence the block around it.
        kvtest::MonitorRecorder rec(server, raw, kListenRate, sink.empty() ? "" : sink + ".monitor");
        if (!rec.started()) return heard;
        std::this_thread::sleep_for(span);
    }
    const std::string bytes = readFile(raw);
    fs::remove(raw);
    // Two bytes make a sample; an odd byte at the end is dropped.
    heard.samples.resize(bytes.size() / 2);
    // The low byte comes first, whatever the byte order of the machine: the bytes 0x34 0x12 give
    // 0x1234, and 0x00 0x80 give -32768.
    for (size_t i = 0; i < heard.samples.size(); ++i)
        heard.samples[i] = short(uint16_t(uint8_t(bytes[2 * i])) | uint16_t(uint8_t(bytes[2 * i + 1])) << 8);
    return heard;
}

// --- the service ----------------------------------------------------------------------------

Service::Service(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder_ + "/state");
}

Service::~Service() = default;

// True once the service has written its ready file with a meeting number other than 0. On failure
// the output stays on disk, so log() can still tell why. The options go last on the command line,
// after the fixed ones.
bool Service::start(const std::string& appDir, std::vector<std::string> options) {
    // The old process goes first and its ready file next. A file left from an earlier run would
    // end the wait below at once, with the old meeting number.
    process_.reset();
    const std::string ready = folder_ + "/service-ready.json";
    fs::remove(ready);
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     kvtest::sourceDir() + "/service/korvani_service.py",
                                     "--app-dir",
                                     appDir,
                                     "--state-dir",
                                     stateDir(),
                                     "--journal",
                                     "--ready",
                                     ready};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<kvtest::PeerProcess>(argv, folder_ + "/service.out");
    // The wait also ends when the process dies, so a crash at startup does not cost the full
    // minute. That is why the file is looked for once more afterwards.
    if (!kvtest::waitFor([&] { return fs::exists(ready) || !process_->running(); }, kServiceReady, 50ms) ||
        !fs::exists(ready))
        return false;
    meeting_ = int(kvtest::jsonNumber(readFile(ready), "meeting", 0));
    return meeting_ != 0;
}

// True says only that the signal was delivered to a running service, not that its servers are
// back; a test has to wait for that itself. The flag picks between the two signals.
bool Service::restartServers(bool forget) {
    return process_ && process_->running() && kill(process_->pid(), forget ? SIGUSR2 : SIGUSR1) == 0;
}

std::string Service::stateDir() const {
    return folder_ + "/state";
}

// Read anew from disk at each call, one entry per line. A journal that does not exist yet gives an
// empty list.
std::vector<std::string> Service::journal(const std::string& server) const {
    return lines(readFile(stateDir() + "/journal/" + server + ".jsonl"));
}

// The entries come from the "meeting" journal whatever the argument says; the server name is
// matched against a field inside each entry. An entry without an id falls back to -1.
int Service::received(const std::string& server, int id) const {
    int n = 0;
    for (const std::string& line : journal("meeting"))
        n += kvtest::jsonField(line, "event") == "recv" && kvtest::jsonField(line, "server") == server &&
             kvtest::jsonNumber(line, "id", -1) == id;
    return n;
}

std::string Service::log() const {
    return "--- service:\n" + readFile(folder_ + "/service.out");
}

// --- one desk -------------------------------------------------------------------------------

Desk::Desk(const std::string& name, const std::string& folder, std::vector<std::string> environment)
    : name_(name),
      folder_(name.empty() ? folder : folder + "/" + name),
      environment_(std::move(environment)) {
    // When the display fails, the constructor ends here with the reason set and no application
    // folder made, so why() has to be checked before start().
    xvfb_ = std::make_unique<kvtest::XvfbDisplay>(kScreenWidth, kScreenHeight);
    if (!xvfb_->ready()) {
        why_ = "Xvfb did not start";
        return;
    }
    // The application folder as `make run` makes it: the program linked in, the languages and
    // sounds beside it, the database copied.
    for (const char* sub : {"app", "home", "run"}) fs::create_directories(folder_ + "/" + sub);
    fs::permissions(folder_ + "/run", fs::perms::owner_all);
    program_ = folder_ + "/app/Korvani";
    std::error_code linked;
    // A hard link is quick and takes no space but cannot cross file systems; in that case the
    // program is copied. Both fail on an existing file, as does the copying below, so each desk
    // needs a fresh folder.
    fs::create_hard_link(KV_KORVANI_PROGRAM, program_, linked);
    if (linked) fs::copy_file(KV_KORVANI_PROGRAM, program_);
    for (const char* sub : {"languages", "Sound", "database"})
        fs::copy(std::string(KV_APP_DIR) + "/" + sub, folder_ + "/app/" + sub, fs::copy_options::recursive);
}

Desk::~Desk() {
    // The client goes first, so that its output file is complete when it is copied.
    client_.reset();
    // The program's output stays beside the screenshots, for whoever reads them.
    std::error_code ignored;
    if (fs::exists(folder_ + "/client.out"))
        fs::copy_file(folder_ + "/client.out", shotPath((name_.empty() ? "client" : name_) + "-output.txt"),
                      fs::copy_options::overwrite_existing, ignored);
}

// All desks share this one folder, which is why callers put the desk's name in the file name.
std::string Desk::shotPath(const std::string& file) {
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/e2e";
    fs::create_directories(shots);
    return shots + "/" + file;
}

std::string Desk::appDir() const {
    return folder_ + "/app";
}

std::string Desk::home() const {
    return folder_ + "/home";
}

const std::string& Desk::display() const {
    return xvfb_->name();
}

// Each command gets its display through env, so two desks can work side by side although the rig's
// own DISPLAY names only one of them.
std::vector<std::string> Desk::onDisplay(std::vector<std::string> argv) const {
    // tesseract and ImageMagick run OpenMP threads on every core, which spin for minutes
    // beside a loaded machine's other work: one thread each keeps a read within its time.
    argv.insert(argv.begin(), {"/usr/bin/env", "DISPLAY=" + xvfb_->name(), "OMP_THREAD_LIMIT=1"});
    return argv;
}

// True means that the process was launched, not that a window is up; waitWindow is for that. The
// new process is made before the old object is let go, so a restart needs stop() first.
bool Desk::start() {
    // Nothing of the real home or of the other desks: a home, a runtime folder and a display
    // of its own, and the client library's cookie beside them.
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "DISPLAY=" + xvfb_->name(),
                                     "HOME=" + home(),
                                     "XDG_RUNTIME_DIR=" + folder_ + "/run",
                                     "XDG_CONFIG_HOME=" + home() + "/.config",
                                     "XDG_CACHE_HOME=" + home() + "/.cache",
                                     "PULSE_COOKIE=" + folder_ + "/pulse-cookie"};
    // These come after the fixed entries, and env lets the last assignment of a name win, so a
    // test can override any of the above.
    argv.insert(argv.end(), environment_.begin(), environment_.end());
    if (command_.empty())
        argv.push_back(program_);
    else
        argv.insert(argv.end(), command_.begin(), command_.end());
    client_ = std::make_unique<kvtest::PeerProcess>(argv, folder_ + "/client.out");
    return client_->started();
}

// Asks the client to end by SIGTERM and gives its status. -1 stands for no client, or for one that
// is still there after 20 seconds; that one is not killed here. The object is kept, so a client
// that already ended by itself still yields its status.
int Desk::stop() {
    if (!client_) return -1;
    if (client_->running()) kill(client_->pid(), SIGTERM);
    if (!client_->waitExit(20s)) return -1;
    return client_->status();
}

bool Desk::running() {
    return client_ && client_->running();
}

// 0 means no client. Check for it before sending a signal, since kill() with 0 reaches the
// caller's whole process group.
int Desk::pid() const {
    return client_ ? client_->pid() : 0;
}

// The counter gives each command an output file of its own, which is removed once read.
std::string Desk::run(std::vector<std::string> argv, std::chrono::seconds limit) {
    return runToText(onDisplay(std::move(argv)), folder_ + "/run-" + std::to_string(++runs_) + ".out", limit);
}

// Under X11 the program that owns the selection has to answer the request itself; a stalled owner
// is cut off after 5 seconds.
std::string Desk::clipboard() {
    return run({kvtest::findProgram("xclip"), "-o", "-selection", "clipboard"}, std::chrono::seconds(5));
}

// run() drops the exit status, so success is read from the word the sender prints.
bool Desk::openLink(const std::string& link) {
    const std::string out = run({"/usr/bin/python3", kvtest::sourceDir() + "/tests/peers/weblink_sender.py",
                                 link, "--config-dir", home() + "/.config/korvani"});
    return out.find("sent ") != std::string::npos;
}

// Asks xdotool for the visible windows of the class, then for each one's geometry in a command of
// its own. A window that closes between the two keeps its default frame but is still listed.
std::vector<Window> Desk::windows() {
    std::vector<Window> found;
    for (const std::string& id :
         lines(run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^Korvani$"}))) {
        // Window ids are decimal numbers; any other line in the output is passed over.
        if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
        Window w;
        w.id = id;
        // With --shell the answer is lines such as X=120 and WIDTH=800; names other than the four
        // below are ignored.
        for (const std::string& var : lines(run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", id}))) {
            const size_t eq = var.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = var.substr(0, eq);
            const int value = std::atoi(var.c_str() + eq + 1);
            if (name == "X") w.frame.x = value;
            if (name == "Y") w.frame.y = value;
            if (name == "WIDTH") w.frame.width = value;
            if (name == "HEIGHT") w.frame.height = value;
        }
        found.push_back(w);
    }
    return found;
}

// Gives the first match in xdotool's order. If none comes in time the result is a default Window,
// so callers have to check for an empty id.
Window Desk::waitWindow(const std::function<bool(const Window&)>& pick, std::chrono::milliseconds limit) {
    Window chosen;
    kvtest::waitFor(
        [&] {
            for (const Window& w : windows())
                if (pick(w)) {
                    chosen = w;
                    return true;
                }
            return false;
        },
        limit, 200ms);
    return chosen;
}

// Each look is a waitWindow with no waiting time, and the empty id it returns means that nothing
// matched.
bool Desk::waitGone(const std::function<bool(const Window&)>& pick, std::chrono::milliseconds limit) {
    return kvtest::waitFor([&] { return waitWindow(pick, 0ms).id.empty(); }, limit, 200ms);
}

// The coordinates are those of the screen, so callers add the window's frame position to an offset
// inside it.
void Desk::click(int x, int y, int button) {
    // No --sync: it waits for a motion, and none comes when the pointer is already there.
    run({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
         std::to_string(button)});
}

// Presses button 1 at the first point, passes through every point and lets go at the last. All of
// it is one xdotool command, so the button stays held throughout. Each point costs 0.03 seconds,
// and the sum has to stay within the time limit of run(): 100 points take about 3 seconds.
void Desk::drag(const std::vector<Point>& path) {
    if (path.empty()) return;
    std::vector<std::string> argv = {
        "/usr/bin/xdotool", "mousemove", std::to_string(path.front().x), std::to_string(path.front().y),
        "mousedown",        "1"};
    // A short pause between moves: each reaches the window as a motion of its own.
    for (const Point& p : path)
        for (const std::string& a : {std::string("sleep"), std::string("0.03"), std::string("mousemove"),
                                     std::to_string(p.x), std::to_string(p.y)})
            argv.push_back(a);
    argv.push_back("mouseup");
    argv.push_back("1");
    run(argv);
}

// Coordinates start at 0, so the last pixel is 1599,899. A pointer left over a control could
// change how it is drawn in the next picture.
void Desk::park() {
    run({"/usr/bin/xdotool", "mousemove", std::to_string(kScreenWidth - 1),
         std::to_string(kScreenHeight - 1)});
}

// windowfocus sets the input focus directly and needs no window manager, unlike windowactivate.
void Desk::focus(const Window& w) {
    run({"/usr/bin/xdotool", "windowfocus", "--sync", w.id});
}

void Desk::move(const Window& w, int x, int y) {
    run({"/usr/bin/xdotool", "windowmove", "--sync", w.id, std::to_string(x), std::to_string(y)});
}

// The keys go to whatever holds the focus, so the right field has to be focused first. The pause
// between keys is 25 ms, so 40 characters take about a second.
void Desk::type(const std::string& text) {
    run({"/usr/bin/xdotool", "type", "--delay", "25", text});
}

void Desk::key(const std::string& name) {
    run({"/usr/bin/xdotool", "key", name});
}

bool Desk::setRootPicture(const std::string& image) {
    run({kvtest::findProgram("display"), "-window", "root", image});
    // Its exit status says nothing of whether the picture stayed: the root's pixels tell.
    return grab({0, 0, kScreenWidth, kScreenHeight}).isPicture();
}

// The path is returned and remembered even when the capture fails. Removing the old file first
// means that a failed capture leaves no picture, instead of an earlier one under the same name.
std::string Desk::screenshot(const std::string& name) {
    const std::string shot = shotPath((name_.empty() ? name : name_ + "-" + name) + ".png");
    fs::remove(shot);
    run({kvtest::findProgram("import"), "-window", "root", shot});
    shots_.push_back(shot);
    return shot;
}

Pixels Desk::pixels(const std::string& shot, const Rect& area, const Rect& scaled) {
    return cropped({kvtest::findProgram("convert"), shot}, area, scaled);
}

// Reads the live screen and leaves no screenshot behind, whereas pixels() works on one already
// saved.
Pixels Desk::grab(const Rect& area) {
    return cropped({kvtest::findProgram("import"), "-window", "root"}, area, {});
}

// Takes a command that names the source picture and adds the crop, the scaling and a raw output
// file. Any failure ends in an empty Pixels, which the comparisons above handle. A scaled size of
// zero keeps the area's own size.
Pixels Desk::cropped(std::vector<std::string> argv, const Rect& area, const Rect& scaled) {
    Pixels p;
    const std::string raw = folder_ + "/pixels.rgb";
    for (const std::string& a : {std::string("-crop"), geometry(area), std::string("+repage")})
        argv.push_back(a);
    const bool scale = scaled.width > 0 && scaled.height > 0;
    if (scale) {
        // The exclamation mark forces the exact size. Without it ImageMagick keeps the
        // proportions, and the byte count checked below would not fit.
        argv.push_back("-resize");
        argv.push_back(std::to_string(scaled.width) + "x" + std::to_string(scaled.height) + "!");
    }
    for (const std::string& a : {std::string("-depth"), std::string("8"), "rgb:" + raw}) argv.push_back(a);
    run(std::move(argv));
    const std::string bytes = readFile(raw);
    fs::remove(raw);
    const int w = scale ? scaled.width : area.width, h = scale ? scaled.height : area.height;
    // Raw RGB has no header, so the length is the only check: 100 by 50 pixels need 15000 bytes.
    // An unscaled area that reaches past the edge of the picture is clipped, comes out short and
    // is refused.
    if (bytes.size() != size_t(w) * size_t(h) * 3) return p;
    p.width = w;
    p.height = h;
    p.rgb.assign(bytes.begin(), bytes.end());
    return p;
}

// Screen text is small for tesseract, so the area is enlarged three times and turned grey first.
std::string Desk::readText(const std::string& shot, const Rect& area) {
    const std::string crop = folder_ + "/text.png";
    run({kvtest::findProgram("convert"), shot, "-crop", geometry(area), "+repage", "-resize", "300%",
         "-colorspace", "Gray", crop});
    return run({kvtest::findProgram("tesseract"), crop, "stdout"});
}

namespace {

// The code points of UTF-8 text (a broken sequence reads as U+FFFD).
std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The first byte tells how many follow. 0x80 to 0xBF can only continue a sequence, so
        // finding one here gives -1.
        const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        // A sequence cut off by the end of the text is caught here too. Only one byte is skipped,
        // so reading picks up again at the next possible start.
        if (extra < 0 || i + size_t(extra) > text.size() - 1) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the first byte, and each later byte adds six. For E4
        // B8 AD two bytes follow, the mask is 0x0F and leaves 4, then 0x138, then 0x4E2D.
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += size_t(extra) + 1;
    }
    return out;
}

// Asks for two ideographs in a row, since a single one is easily misread from an icon. Any other
// character between them starts the count again.
bool holdsChinese(const std::string& word) {
    int run = 0;
    for (uint32_t c : codePoints(word)) {
        run = c >= 0x4E00 && c <= 0x9FFF ? run + 1 : 0;
        if (run >= 2) return true;
    }
    return false;
}

// Words the reader is this sure of, in percent; below it, noise of pictures and icons.
constexpr double kSureWordPercent = 50;

}  // namespace

// Reads the whole picture twice, as it is and negated, so that light text on a dark ground is
// found as well. A word recognised in both passes is listed twice. The picture is not resized, so
// the positions are pixels of the screenshot.
std::vector<std::string> Desk::chineseText(const std::string& shot) {
    std::vector<std::string> words;
    for (bool negated : {false, true}) {
        const std::string grey = folder_ + "/chinese.png";
        std::vector<std::string> convert = {kvtest::findProgram("convert"), shot, "-colorspace", "Gray"};
        if (negated) convert.push_back("-negate");
        convert.push_back(grey);
        run(convert);
        // Tab-separated: level, page, block, paragraph, line, word, left, top, width, height,
        // confidence, text.
        const std::string table =
            run({kvtest::findProgram("tesseract"), grey, "stdout", "-l", "chi_sim", "--psm", "11", "tsv"},
                std::chrono::seconds(60));
        for (const std::string& line : lines(table)) {
            std::vector<std::string> cells;
            std::istringstream in(line);
            for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
            // Level 5 marks a word; the heading and the rows for pages, blocks and lines are
            // dropped. Rows with an empty last cell split into fewer than 12 cells and go too.
            if (cells.size() < 12 || cells[0] != "5") continue;
            if (std::atof(cells[10].c_str()) >= kSureWordPercent && holdsChinese(cells[11]))
                words.push_back(cells[11] + " at " + cells[6] + "," + cells[7]);
        }
    }
    return words;
}

std::string Desk::logs() {
    std::vector<std::string> files;
    if (fs::exists(appDir() + "/log"))
        for (const auto& entry : fs::recursive_directory_iterator(appDir() + "/log"))
            if (entry.path().filename().string().rfind("Client-", 0) == 0) files.push_back(entry.path());
    // A directory is walked in no defined order; sorting by path makes the joined text the same
    // each time.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const std::string& f : files) all += readFile(f);
    return all;
}

std::string Desk::output() const {
    return readFile(folder_ + "/client.out");
}

// --- the flows every test takes -------------------------------------------------------------

std::chrono::steady_clock::time_point joinByNumber(Desk& desk, const Window& welcome, int number,
                                                   const std::string& name,
                                                   const std::function<void()>& typed) {
    // Leaves the welcome window on its join page with the request sent, and does not wait for the
    // meeting. The caller gets the moment of asking, to measure from.
    desk.click(welcome.frame.x + kJoinX, welcome.frame.y + kJoinY);
    waitShown(desk, pageTitle(welcome), innerPage);
    // The join page takes the number first; the name follows in the next field.
    desk.focus(welcome);
    desk.type(std::to_string(number));
    desk.key("Tab");
    desk.type(name);
    // Runs with both fields filled and nothing sent yet, the point for a picture or a check of the
    // page.
    if (typed) typed();
    // Taken before the key, because key() returns only after xdotool has ended, and the client may
    // already be at work by then.
    const auto asked = std::chrono::steady_clock::now();
    desk.key("Return");
    return asked;
}

// Empty text means success; anything else is the reason for the failure. The caller has to have
// checked both desks beforehand.
std::string startTwo(Service& service, Desk& a, Desk& b, std::vector<std::string> options) {
    // What the rig runs besides the programs (the service, the recorders) sees A's display.
    setenv("DISPLAY", a.display().c_str(), 1);
    if (!service.start(a.appDir(), std::move(options))) return "the service did not start\n" + service.log();
    std::error_code error;
    // Copied once the service is ready and before either client starts, so that both begin with
    // the same configuration.
    fs::copy_file(a.appDir() + "/config.xml", b.appDir() + "/config.xml",
                  fs::copy_options::overwrite_existing, error);
    if (error) return "config.xml not given to B: " + error.message();
    if (!a.start()) return "A did not start";
    if (!b.start()) return "B did not start";
    return {};
}

// Gives the last text read and the path of its picture whether or not the text came, so the caller
// has to look for it again, and a failed check can show both. Each try overwrites the picture of
// the one before.
std::string readUntil(Desk& desk, const Rect& area, const std::string& text, const std::string& name,
                      const std::string& also, std::chrono::milliseconds limit) {
    std::string read, shot;
    kvtest::waitFor(
        [&] {
            shot = desk.screenshot(name);
            read = desk.readText(shot, area);
            return read.find(text) != std::string::npos && read.find(also) != std::string::npos;
        },
        limit, 500ms);
    return read + " (" + shot + ")";
}

// Gives the main window, or one with an empty id if it does not come within 20 seconds, as after a
// refused sign-in.
Window signIn(Desk& desk, const Window& welcome, const std::string& account, const std::string& password) {
    desk.click(welcome.frame.x + kSignInX, welcome.frame.y + kSignInY);
    waitShown(desk, pageTitle(welcome), innerPage);
    desk.click(welcome.frame.x + kAccountX, welcome.frame.y + kAccountY);
    // Selects what the field already holds, so that typing replaces it. The password field gets no
    // such treatment and is expected to be empty.
    desk.key("ctrl+a");
    desk.type(account);
    desk.click(welcome.frame.x + kPasswordX, welcome.frame.y + kPasswordY);
    desk.type(password);
    desk.screenshot("signin-page");
    desk.key("Return");
    return desk.waitWindow(isMainWindow, 20s);
}

// --- the one-client rig ---------------------------------------------------------------------

Rig::Rig() {
    // Every step that fails sets the reason and returns, which leaves the later members null.
    // Tests have to check why() before they use the desk or the service.
    why_ = missingProgram();
    if (!why_.empty()) {
        why_ += " is not installed";
        return;
    }
    // The newlines on both sides make this match the whole name, so a list with only chi_sim_vert
    // does not pass.
    if (runToText({kvtest::findProgram("tesseract"), "--list-langs"}, dir_.file("langs.out"), 20s)
            .find("\nchi_sim\n") == std::string::npos) {
        why_ = "tesseract has no Simplified Chinese model (tesseract-ocr-chi-sim)";
        return;
    }
    // The client library keeps its cookie beside the test's files, not in the home folder.
    setenv("PULSE_COOKIE", dir_.file("pulse-cookie").c_str(), 1);
    // The callback is how the sound server is probed: it counts as answering once pactl can get
    // its info.
    pulse_ = std::make_unique<kvtest::PrivatePulseAudio>(
        [&](const std::string& s) { return pactl(s, {"info"}, dir_.file("pactl.out")); });
    if (!pulse_->ready()) {
        why_ = pulse_->why();
        return;
    }
    shareEnvironment(dir_.path(), pulse_->server());
    // The program's microphone is a sink of its own, as on a desk, not the monitor of what the
    // program plays: that would hand its capture the speaker's blocks, whatever their size.
    if (!pactl(pulse_->server(),
               {"load-module", "module-null-sink", std::string("sink_name=") + kRigMicrophone},
               dir_.file("pactl.out"))) {
        why_ = "the sound server would not make a microphone sink";
        return;
    }
    // With an empty name the desk uses the rig's folder itself, so its home and runtime folders
    // are the ones shareEnvironment has just set. PULSE_SOURCE makes the microphone sink's monitor
    // the client's default source.
    desk_ = std::make_unique<Desk>(
        "", dir_.path(),
        std::vector<std::string>{std::string("PULSE_SOURCE=") + kRigMicrophone + ".monitor"});
    if (!desk_->why().empty()) {
        why_ = desk_->why();
        return;
    }
    // What the rig runs besides the program (the service, the recorders) sees its display.
    setenv("DISPLAY", desk_->display().c_str(), 1);
    service_ = std::make_unique<Service>(dir_.path());
}

Rig::~Rig() {
    // The client ends before the service, so its last output is not about a lost connection.
    desk_.reset();
    service_.reset();
}

// A folder given to runFrom takes the place of the desk's application folder, so runFrom has to be
// called before this.
bool Rig::startService(std::vector<std::string> options) {
    return service_->start(configFolder_.empty() ? desk_->appDir() : configFolder_, std::move(options));
}

void Rig::runFrom(std::vector<std::string> command, std::string configFolder) {
    desk_->runFrom(std::move(command));
    configFolder_ = std::move(configFolder);
}

std::chrono::steady_clock::time_point Rig::joinByNumber(const Window& welcome, int number,
                                                        const std::string& name,
                                                        const std::function<void()>& typed) {
    return e2e::joinByNumber(*desk_, welcome, number, name, typed);
}

// Blocks for the span and measures the sound server's default, since no sink is named.
double Rig::soundLevel(std::chrono::milliseconds span) {
    return listen(pulse_->server(), "", span, dir_.path()).levelDb();
}

// Works on a rig whose constructor gave up halfway, hence the null checks. Only the first 4000
// bytes of the client's output are included.
std::string Rig::log() const {
    return (service_ ? service_->log() : std::string()) + "--- client:\n" +
           (desk_ ? desk_->output().substr(0, 4000) : std::string());
}

}  // namespace e2e
