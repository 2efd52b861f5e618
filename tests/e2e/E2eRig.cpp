#include "E2eRig.h"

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
const char* const kPrograms[] = {"Xvfb",  "xdotool", "import", "convert", "tesseract", "pulseaudio",
                                 "pactl", "parec",   "sox",    "ffmpeg",  "espeak-ng", "protoc"};
// The display: large enough for the meeting window at its own size.
constexpr int kScreenWidth = 1600, kScreenHeight = 900;
// The service makes the guest's media first: a few seconds on a slow machine.
constexpr auto kServiceReady = 60s;
// The welcome window's Join Meeting button.
constexpr int kJoinX = 369, kJoinY = 163;
// A colour channel that moves by more than this counts as changed (compression noise stays
// below it).
constexpr int kChangedStep = 24;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ImageMagick's WxH+X+Y.
std::string geometry(const Rect& area) {
    return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
           "+" + std::to_string(area.y);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

double Pixels::changedShare(const Pixels& other) const {
    if (rgb.empty() || rgb.size() != other.rgb.size()) return 0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(int(rgb[i + c]) - int(other.rgb[i + c])) > kChangedStep) {
                ++changed;
                break;
            }
        }
    }
    return double(changed) / double(rgb.size() / 3);
}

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
        total += std::sqrt(std::max(0.0, squares / n - mean * mean));
    }
    return total / 3;
}

int Pixels::near(int red, int green, int blue, int tolerance) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += std::abs(rgb[i] - red) <= tolerance && std::abs(rgb[i + 1] - green) <= tolerance &&
             std::abs(rgb[i + 2] - blue) <= tolerance;
    return n;
}

Rig::Rig() {
    for (const char* program : kPrograms)
        if (kvtest::findProgram(program).empty()) {
            why_ = std::string(program) + " is not installed";
            return;
        }
    if (run({kvtest::findProgram("tesseract"), "--list-langs"}).find("\nchi_sim\n") == std::string::npos) {
        why_ = "tesseract has no Simplified Chinese model (tesseract-ocr-chi-sim)";
        return;
    }
    // The client library keeps its cookie beside the test's files, not in the home folder.
    setenv("PULSE_COOKIE", dir_.file("pulse-cookie").c_str(), 1);
    const std::string pactl = kvtest::findProgram("pactl");
    pulse_ = std::make_unique<kvtest::PrivatePulseAudio>([&](const std::string& server) {
        kvtest::PeerProcess probe({pactl, "--server=" + server, "info"}, dir_.file("pactl.out"));
        return probe.waitExit(5s) && WIFEXITED(probe.status()) && WEXITSTATUS(probe.status()) == 0;
    });
    if (!pulse_->ready()) {
        why_ = pulse_->why();
        return;
    }
    xvfb_ = std::make_unique<kvtest::XvfbDisplay>(kScreenWidth, kScreenHeight);
    if (!xvfb_->ready()) {
        why_ = "Xvfb did not start";
        return;
    }

    // The application folder as `make run` makes it: the program linked in, the languages and
    // sounds beside it, the database copied.
    for (const char* sub : {"app", "home", "run", "state"}) fs::create_directories(dir_.file(sub));
    fs::permissions(dir_.file("run"), fs::perms::owner_all);
    program_ = dir_.file("app/Korvani");
    std::error_code linked;
    fs::create_hard_link(KV_KORVANI_PROGRAM, program_, linked);
    if (linked) fs::copy_file(KV_KORVANI_PROGRAM, program_);
    for (const char* sub : {"languages", "Sound", "database"})
        fs::copy(std::string(KV_APP_DIR) + "/" + sub, dir_.file(std::string("app/") + sub),
                 fs::copy_options::recursive);

    // What every program the rig starts sees: the display and the sound server, nothing of the
    // real home, no session bus (the credential store fails closed at once).
    setenv("DISPLAY", xvfb_->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("PULSE_SERVER", pulse_->server().c_str(), 1);
    setenv("HOME", dir_.file("home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.file("home/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_.file("home/.cache").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_.file("no-bus")).c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
}

Rig::~Rig() {
    client_.reset();
    service_.reset();
}

std::string Rig::run(std::vector<std::string> argv, std::chrono::seconds limit) {
    const std::string out = dir_.file("run-" + std::to_string(++runs_) + ".out");
    {
        kvtest::PeerProcess p(std::move(argv), out);
        if (p.started() && !p.waitExit(limit)) p.stop();
    }
    std::string text = readFile(out);
    fs::remove(out);
    return text;
}

bool Rig::startService(std::vector<std::string> options) {
    service_.reset();
    const std::string ready = dir_.file("service-ready.json");
    fs::remove(ready);
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     kvtest::sourceDir() + "/service/korvani_service.py",
                                     "--app-dir",
                                     dir_.file("app"),
                                     "--state-dir",
                                     dir_.file("state"),
                                     "--journal",
                                     "--ready",
                                     ready};
    argv.insert(argv.end(), options.begin(), options.end());
    service_ = std::make_unique<kvtest::PeerProcess>(argv, dir_.file("service.out"));
    if (!kvtest::waitFor([&] { return fs::exists(ready) || !service_->running(); }, kServiceReady, 50ms) ||
        !fs::exists(ready))
        return false;
    meeting_ = int(kvtest::jsonNumber(readFile(ready), "meeting", 0));
    return meeting_ != 0;
}

bool Rig::startClient() {
    client_ =
        std::make_unique<kvtest::PeerProcess>(std::vector<std::string>{program_}, dir_.file("client.out"));
    return client_->started();
}

int Rig::stopClient() {
    if (!client_) return -1;
    if (client_->running()) kill(client_->pid(), SIGTERM);
    if (!client_->waitExit(20s)) return -1;
    return client_->status();
}

bool Rig::clientRunning() {
    return client_ && client_->running();
}

std::vector<Window> Rig::windows() {
    std::vector<Window> found;
    for (const std::string& id :
         lines(run({"/usr/bin/xdotool", "search", "--onlyvisible", "--classname", "^Korvani$"}))) {
        if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
        Window w;
        w.id = id;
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

Window Rig::waitWindow(const std::function<bool(const Window&)>& pick, std::chrono::milliseconds limit) {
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

std::chrono::steady_clock::time_point Rig::joinByNumber(const Window& welcome, int number,
                                                        const std::string& name,
                                                        const std::function<void()>& typed) {
    click(welcome.frame.x + kJoinX, welcome.frame.y + kJoinY);
    std::this_thread::sleep_for(800ms);
    // The join page takes the number first; the name follows in the next field.
    focus(welcome);
    type(std::to_string(number));
    key("Tab");
    type(name);
    if (typed) typed();
    const auto asked = std::chrono::steady_clock::now();
    key("Return");
    return asked;
}

void Rig::click(int x, int y) {
    // No --sync: it waits for a motion, and none comes when the pointer is already there.
    run({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

void Rig::focus(const Window& w) {
    run({"/usr/bin/xdotool", "windowfocus", "--sync", w.id});
}

void Rig::type(const std::string& text) {
    run({"/usr/bin/xdotool", "type", "--delay", "25", text});
}

void Rig::key(const std::string& name) {
    run({"/usr/bin/xdotool", "key", name});
}

std::string Rig::screenshot(const std::string& name) {
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/e2e";
    fs::create_directories(shots);
    const std::string shot = shots + "/" + name + ".png";
    fs::remove(shot);
    run({kvtest::findProgram("import"), "-window", "root", shot});
    shots_.push_back(shot);
    return shot;
}

Pixels Rig::pixels(const std::string& shot, const Rect& area) {
    return cropped({kvtest::findProgram("convert"), shot}, area);
}

Pixels Rig::grab(const Rect& area) {
    return cropped({kvtest::findProgram("import"), "-window", "root"}, area);
}

Pixels Rig::cropped(std::vector<std::string> argv, const Rect& area) {
    Pixels p;
    const std::string raw = dir_.file("pixels.rgb");
    for (const std::string& a : {std::string("-crop"), geometry(area), std::string("+repage"),
                                 std::string("-depth"), std::string("8"), "rgb:" + raw})
        argv.push_back(a);
    run(std::move(argv));
    const std::string bytes = readFile(raw);
    fs::remove(raw);
    if (bytes.size() != size_t(area.width) * size_t(area.height) * 3) return p;
    p.width = area.width;
    p.height = area.height;
    p.rgb.assign(bytes.begin(), bytes.end());
    return p;
}

std::string Rig::readText(const std::string& shot, const Rect& area) {
    const std::string crop = dir_.file("text.png");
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
        const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + size_t(extra) > text.size() - 1) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += size_t(extra) + 1;
    }
    return out;
}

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

std::vector<std::string> Rig::chineseText(const std::string& shot) {
    std::vector<std::string> words;
    for (bool negated : {false, true}) {
        const std::string grey = dir_.file("chinese.png");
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
            if (cells.size() < 12 || cells[0] != "5") continue;
            if (std::atof(cells[10].c_str()) >= kSureWordPercent && holdsChinese(cells[11]))
                words.push_back(cells[11] + " at " + cells[6] + "," + cells[7]);
        }
    }
    return words;
}

double Rig::soundLevel(std::chrono::milliseconds span) {
    constexpr unsigned kRate = 16000;
    const std::string raw = dir_.file("heard.raw");
    {
        kvtest::MonitorRecorder rec(pulse_->server(), raw, kRate);
        if (!rec.started()) return -200;
        std::this_thread::sleep_for(span);
    }
    const kvtest::SoundFigures f = kvtest::soxFigures(raw, kRate, dir_.file("heard.stat"), false);
    return f.ok ? f.rmsDb() : -200;
}

std::string Rig::clientLogs() {
    std::vector<std::string> files;
    if (fs::exists(dir_.file("app/log")))
        for (const auto& entry : fs::recursive_directory_iterator(dir_.file("app/log")))
            if (entry.path().filename().string().rfind("Client-", 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const std::string& f : files) all += readFile(f);
    return all;
}

std::vector<std::string> Rig::journal(const std::string& server) {
    return lines(readFile(dir_.file("state/journal/" + server + ".jsonl")));
}

int Rig::received(const std::string& server, int id) {
    int n = 0;
    for (const std::string& line : journal("meeting"))
        n += kvtest::jsonField(line, "event") == "recv" && kvtest::jsonField(line, "server") == server &&
             kvtest::jsonNumber(line, "id", -1) == id;
    return n;
}

std::string Rig::log() const {
    return "--- service:\n" + readFile(dir_.file("service.out")) + "--- client:\n" +
           readFile(dir_.file("client.out")).substr(0, 4000);
}

}  // namespace e2e
