// Two real programs in one meeting of the loopback service for ten minutes (the two-client
// end-to-end rig, tests/e2e): A signs in and starts the meeting, B joins it by its number, both
// cameras on, both chat panels open. Read from outside the programs, as in the tests:
// - pictures: each side's tile of the other is polled on its display (Xlib, 100 times a second)
//   for the synthetic camera's frame number; every new number is a picture shown. The baseline
//   is what the other program sent, counted by the service from the units it relayed. Goal:
//   shown / sent >= 0.95 on each side.
// - mouth to ear: each microphone is the monitor of a null sink into which tone bursts are
//   played (A 440 Hz, B 660 Hz, 200 ms every 2 s, half a period apart); the onset of each burst
//   at the microphone and at the other program's sink, both timed from their record streams.
//   Goal: <= 150 ms (ITU-T G.114); the same burst timed by two streams of one monitor gives the
//   error of the timing itself.
//   The stage table beside it says where that time goes, from each program's development probe
//   (KORVANI_PROBE) read every 10 s: the sound device's capture and play latencies, what waits
//   for the pacing thread (and how often it dropped a block or restarted its schedule, each a
//   block's shift of the sound against the receiver's reading), and what the receiving side's
//   play source holds (its jitter buffer).
// - memory: each program's resident set at 1 minute and at the end. Goal: growth under 5 %.
// - chat: a line every 10 s, from A and from B in turn, typed in the chat panel; a line lost is
//   one the other program's chat log (its own setting, on in config.xml) does not hold. Goal 0.
// KV_BENCH_MINUTES sets the length (default 10; 2 at least).
#include <benchmark/benchmark.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "CameraPicture.h"
#include "E2eRig.h"
#include "WindowPlaces.h"
#include "support/PrivatePulseAudio.h"

// Last: Xlib's macros (None, Bool, Status) are not to meet the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace e2e::places;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 16000;
constexpr int kToneA = 440, kToneB = 660;
constexpr std::chrono::milliseconds kBurst = 200ms, kBurstPeriod = 2s;
constexpr auto kChatEvery = 10s;
constexpr auto kFirstMeasure = 60s;
constexpr double kBudgetMs = 150;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// --- pictures ---------------------------------------------------------------------------------

// The frame numbers one display shows of the other's camera: the tile is found on the stage
// once (and again when it stops reading), then one row of it is read through the numbers' cells.
class PictureCounter {
public:
    PictureCounter(const std::string& display, const e2e::Rect& stage, int pattern)
        : display_(display), stage_(stage), pattern_(pattern) {}
    ~PictureCounter() { stop(); }

    bool start() {
        x_ = XOpenDisplay(display_.c_str());
        if (!x_) return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (x_) XCloseDisplay(x_);
        x_ = nullptr;
    }
    // The new numbers seen from `from` to `to`.
    int shownBetween(Clock::time_point from, Clock::time_point to) {
        std::lock_guard<std::mutex> guard(lock_);
        return int(std::count_if(seen_.begin(), seen_.end(),
                                 [&](Clock::time_point t) { return t >= from && t < to; }));
    }
    int relocations() const { return relocations_; }

private:
    e2e::Pixels grab(const e2e::Rect& r) {
        e2e::Pixels p;
        XImage* image = XGetImage(x_, DefaultRootWindow(x_), r.x, r.y, unsigned(r.width), unsigned(r.height),
                                  AllPlanes, ZPixmap);
        if (!image) return p;
        p.width = r.width;
        p.height = r.height;
        p.rgb.resize(size_t(r.width) * size_t(r.height) * 3);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const unsigned long v = XGetPixel(image, x, y);
                unsigned char* o = &p.rgb[(size_t(y) * size_t(r.width) + size_t(x)) * 3];
                o[0] = (v >> 16) & 0xff;
                o[1] = (v >> 8) & 0xff;
                o[2] = v & 0xff;
            }
        XDestroyImage(image);
        return p;
    }
    bool locate() {
        const e2e::Pixels stage = grab(stage_);
        if (e2e::readCamera(stage).pattern != pattern_) return false;
        const e2e::Rect r = e2e::pictureIn(stage);
        tile_ = {stage_.x + r.x, stage_.y + r.y, r.width, r.height};
        ++relocations_;
        return true;
    }
    void run() {
        long last = -1, previous = -1;
        auto failingSince = Clock::now();
        bool located = false;
        while (!done_) {
            std::this_thread::sleep_for(10ms);
            if (!located) {
                located = locate();
                failingSince = Clock::now();
                continue;
            }
            // The row through the cells' middles.
            const e2e::Pixels row = grab({tile_.x, tile_.y + tile_.height / 16, tile_.width, 1});
            const long n = row.width ? e2e::readNumber(row, {0, 0, row.width, 1}) : -1;
            if (n < 0) {
                if (Clock::now() - failingSince > 2s) located = false;
                continue;
            }
            failingSince = Clock::now();
            // Twice the same: a picture being drawn is not read half old, half new.
            if (n == previous && n != last) {
                last = n;
                std::lock_guard<std::mutex> guard(lock_);
                seen_.push_back(Clock::now());
            }
            previous = n;
        }
    }

    std::string display_;
    e2e::Rect stage_, tile_;
    int pattern_;
    Display* x_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::vector<Clock::time_point> seen_;
    int relocations_ = 0;
};

// The pictures the service relayed from the video stream of `user`, per its journal.
long picturesSent(e2e::Service& service, int user) {
    const std::string stream = std::to_string(user) + ":2:0";
    long sent = 0;
    for (const std::string& line : service.journal("av"))
        if (kvtest::jsonField(line, "stream") == stream) sent += long(kvtest::jsonNumber(line, "samples", 0));
    return sent;
}

// The ids of the clients whose video the service relayed, lowest first (A entered first).
std::vector<int> videoSenders(e2e::Service& service) {
    std::vector<int> users;
    for (const std::string& line : service.journal("av")) {
        const std::string stream = kvtest::jsonField(line, "stream");
        const size_t colon = stream.find(':');
        if (colon == std::string::npos || stream.compare(colon, 3, ":2:") != 0) continue;
        const int user = std::atoi(stream.c_str());
        if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
    }
    std::sort(users.begin(), users.end());
    return users;
}

// --- sound ------------------------------------------------------------------------------------

pa_simple* openStream(const std::string& server, pa_stream_direction_t direction, const std::string& device,
                      const char* name) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 1};
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kRate / 50 * 2);  // 20 ms
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(kRate / 100 * 2);  // 10 ms
    int error = 0;
    const std::string address = server.rfind("unix:", 0) == 0 ? server : "unix:" + server;
    return pa_simple_new(address.c_str(), "bench_two_clients", direction, device.c_str(), name, &spec,
                         nullptr, &attr, &error);
}

// A stream of its own and the thread that reads or writes it; the end stops the thread first,
// then frees the stream. Kept as the last member of its owner, so the thread ends before the
// members it uses.
class StreamLoop {
public:
    explicit StreamLoop(pa_simple* stream) : stream_(stream) {}
    ~StreamLoop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
    }
    StreamLoop(const StreamLoop&) = delete;
    StreamLoop& operator=(const StreamLoop&) = delete;
    bool start(std::function<void()> body) {
        if (!stream_) return false;
        thread_ = std::thread(std::move(body));
        return true;
    }
    pa_simple* stream() const { return stream_; }
    bool done() const { return done_; }

private:
    pa_simple* stream_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// Tone bursts of `hz` into a null sink, the first `offset` after the start, until stopped.
class Mouth {
public:
    Mouth(const std::string& server, const std::string& sink, int hz, std::chrono::milliseconds offset)
        : hz_(hz), offset_(offset), loop_(openStream(server, PA_STREAM_PLAYBACK, sink, "mouth")) {}
    bool start() {
        return loop_.start([this] { run(); });
    }

private:
    void run() {
        const long period = long(kRate) * kBurstPeriod.count() / 1000,
                   burst = long(kRate) * kBurst.count() / 1000;
        const long shift = long(kRate) * offset_.count() / 1000;
        std::vector<int16_t> block(kRate / 100);
        for (long at = 0; !loop_.done(); at += long(block.size())) {
            for (size_t i = 0; i < block.size(); ++i) {
                const long n = at + long(i) - shift;
                const long phase = ((n % period) + period) % period;
                block[i] = n >= 0 && phase < burst
                               ? int16_t(16000 * std::sin(2 * M_PI * hz_ * double(phase) / kRate))
                               : int16_t(0);
            }
            int error = 0;
            if (pa_simple_write(loop_.stream(), block.data(), block.size() * 2, &error) < 0) return;
        }
    }

    int hz_;
    std::chrono::milliseconds offset_;
    StreamLoop loop_;
};

// The onsets of the bursts on the monitor of a sink: the first 2 ms window loud enough after at
// least 300 ms of quiet, timed by the record stream's own latency.
class Ear {
public:
    Ear(const std::string& server, const std::string& sink)
        : loop_(openStream(server, PA_STREAM_RECORD, sink + ".monitor", "ear")) {}
    bool start() {
        return loop_.start([this] { run(); });
    }
    std::vector<Clock::time_point> onsets() {
        std::lock_guard<std::mutex> guard(lock_);
        return onsets_;
    }

private:
    void run() {
        constexpr int kWindow = kRate / 500;    // 2 ms
        constexpr int kQuiet = 150;             // windows: 300 ms
        constexpr double kLoud = 0.05 * 32768;  // RMS
        std::vector<int16_t> block(kRate / 100);
        int quiet = 0;
        while (!loop_.done()) {
            int error = 0;
            if (pa_simple_read(loop_.stream(), block.data(), block.size() * 2, &error) < 0) return;
            const pa_usec_t latency = pa_simple_get_latency(loop_.stream(), &error);
            const Clock::time_point last = Clock::now() - std::chrono::microseconds(latency);
            for (size_t w = 0; w + kWindow <= block.size(); w += kWindow) {
                double sum = 0;
                for (int i = 0; i < kWindow; ++i) sum += double(block[w + size_t(i)]) * block[w + size_t(i)];
                if (std::sqrt(sum / kWindow) < kLoud) {
                    ++quiet;
                    continue;
                }
                if (quiet >= kQuiet) {
                    const auto before =
                        std::chrono::microseconds(int64_t(block.size() - w) * 1000000 / kRate);
                    std::lock_guard<std::mutex> guard(lock_);
                    onsets_.push_back(last - before);
                }
                quiet = 0;
            }
        }
    }

    std::mutex lock_;
    std::vector<Clock::time_point> onsets_;
    StreamLoop loop_;
};

// For each onset at the mouth, the delay to the first onset at the ear within a burst period
// (each ear hears one mouth only, so a late burst is not taken for the next one's).
std::vector<double> delaysMs(const std::vector<Clock::time_point>& mouth,
                             const std::vector<Clock::time_point>& ear, Clock::time_point from) {
    std::vector<double> delays;
    for (Clock::time_point m : mouth) {
        if (m < from) continue;
        const auto e = std::lower_bound(ear.begin(), ear.end(), m - 50ms);
        if (e != ear.end() && *e - m < kBurstPeriod) delays.push_back(msBetween(m, *e));
    }
    return delays;
}

// --- the programs -----------------------------------------------------------------------------

// The program's own chat log, on, kept in `folder`: its message settings in config.xml.
bool saveChatIn(const std::string& appDir, const std::string& folder) {
    const std::string path = appDir + "/config.xml";
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t root = text.find("<Root>");
    if (root == std::string::npos) return false;
    text.insert(root + 6,
                "\n    <MsgNotify>\n        <SaveChatMsg>1</SaveChatMsg>\n        <ChatMsgSavePath>" +
                    folder + "</ChatMsgSavePath>\n    </MsgNotify>");
    std::ofstream(path) << text;
    return true;
}

// Every line of every chat log under `folder`.
std::string chatLogs(const std::string& folder) {
    std::string all;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_regular_file()) {
            std::ifstream in(it->path());
            all.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    return all;
}

struct Side {
    std::unique_ptr<e2e::Desk> desk;
    e2e::Window meeting, chat;
    std::string chatFolder;
    std::string probe;
};

// The number after "key": in the probe's compact JSON, or 0.
double probeNumber(const std::string& text, const std::string& key) {
    const size_t at = text.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::strtod(text.c_str() + at + key.size() + 3, nullptr);
}

// Means of the stages of one program's sound, from the readings of its probe.
struct SoundStages {
    double captureMs = 0, playMs = 0, pacingMs = 0, echoMs = 0, sourceMs = 0, startDelayMs = 0, stops = 0;
    double paceMoves = 0;  // blocks the capture pacing dropped or its schedule restarted, so far
    int readings = 0, sourceReadings = 0;

    void read(const std::string& path) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t sound = text.find("\"sound\":[{");
        if (sound == std::string::npos) return;
        const std::string part = text.substr(sound);
        captureMs += probeNumber(part, "capture_ms");
        playMs += probeNumber(part, "play_ms");
        pacingMs += probeNumber(part, "pacing_queued_ms");
        echoMs += probeNumber(part, "echo_queued_ms");
        paceMoves = probeNumber(part, "pacing_stale") + probeNumber(part, "pacing_restarts");
        ++readings;
        const size_t sources = text.find("\"play_sources\":[[{");
        if (sources == std::string::npos) return;
        const std::string source = text.substr(sources);
        sourceMs += probeNumber(source, "buffered_ms");
        startDelayMs += probeNumber(source, "start_delay_ms");
        stops = probeNumber(source, "stops");
        ++sourceReadings;
    }
    double mean(double sum, int n) const { return n ? sum / n : 0; }
};

// Sender's capture side, the packet, the receiver's jitter buffer and sink: the stages of one
// direction (the rest is the echo canceller, the codec, the network and the timing).
void printStages(const char* name, const SoundStages& from, const SoundStages& to, double p50) {
    const double capture = from.mean(from.captureMs, from.readings),
                 pacing = from.mean(from.pacingMs, from.readings),
                 echo = from.mean(from.echoMs, from.readings);
    const double source = to.mean(to.sourceMs, to.sourceReadings), play = to.mean(to.playMs, to.readings);
    const double packet = 40;
    const double rest = p50 - capture - pacing - echo - packet - source - play;
    std::printf("%-8s %9.1f %9.1f %9.0f %9.1f %9.1f %11.1f %9.1f %9.0f %9.1f %9.1f %9.1f\n", name, capture,
                pacing, from.paceMoves, echo, packet, source, to.mean(to.startDelayMs, to.sourceReadings), to.stops,
                play, rest, p50);
}

// The camera on, and the own picture on the stage or in the strip below it.
bool cameraOn(Side& s, int pattern) {
    s.desk->click(at(s.meeting, kCamera).x, at(s.meeting, kCamera).y);
    s.desk->park();
    return kvtest::waitFor(
        [&] {
            return e2e::readCamera(s.desk->grab(stageOf(s.meeting))).pattern == pattern ||
                   e2e::readCamera(s.desk->grab(stripOf(s.meeting))).pattern == pattern;
        },
        30s, 500ms);
}

// The chat panel open and moved left of the meeting window, off the stage.
bool openChat(Side& s, int button) {
    const e2e::Point p = toolbar(s.meeting, button);
    s.desk->click(p.x, p.y);
    const e2e::Window panel = s.desk->waitWindow(e2e::isSidePanel, 10s);
    if (panel.id.empty()) return false;
    s.desk->move(panel, 20, 200);
    s.chat =
        s.desk->waitWindow([](const e2e::Window& w) { return e2e::isSidePanel(w) && w.frame.x == 20; }, 10s);
    s.desk->park();
    return !s.chat.id.empty();
}

void say(Side& s, const std::string& line) {
    s.desk->click(at(s.chat, kChatInput).x, at(s.chat, kChatInput).y);
    s.desk->type(line);
    s.desk->key("Return");
    s.desk->park();
}

std::string lineOf(char who, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%c-line-%03d", who, n);
    return text;
}

void BM_TwoClientMeeting(benchmark::State& state) {
    const char* minutesText = std::getenv("KV_BENCH_MINUTES");
    const auto length = std::chrono::minutes(std::max(2, minutesText ? std::atoi(minutesText) : 10));
    const std::string missing = e2e::missingProgram();
    if (!missing.empty()) {
        state.SkipWithError((missing + " is not installed").c_str());
        return;
    }
    kvtest::TempDir dir;
    setenv("PULSE_COOKIE", dir.file("pulse-cookie").c_str(), 1);
    kvtest::PrivatePulseAudio pulse(
        [&](const std::string& s) { return e2e::pactl(s, {"info"}, dir.file("pactl.out")); });
    if (!pulse.ready()) {
        state.SkipWithError(pulse.why().c_str());
        return;
    }
    for (const char* sink : {"a-out", "b-out", "a-mic", "b-mic"})
        if (!e2e::pactl(pulse.server(), {"load-module", "module-null-sink", std::string("sink_name=") + sink},
                        dir.file("pactl.out"))) {
            state.SkipWithError("the null sinks could not be made");
            return;
        }
    e2e::shareEnvironment(dir.path(), pulse.server());
    Side a, b;
    const auto environment = [&](const std::string& desk, int pattern) {
        return std::vector<std::string>{"KORVANI_CAMERA=synthetic:" + std::to_string(pattern),
                                        "KORVANI_PROBE=" + dir.file("probe-" + desk + ".json"),
                                        "PULSE_SINK=" + desk + "-out",
                                        "PULSE_SOURCE=" + desk + "-mic.monitor"};
    };
    a.desk = std::make_unique<e2e::Desk>("bench-a", dir.path(), environment("a", 0));
    b.desk = std::make_unique<e2e::Desk>("bench-b", dir.path(), environment("b", 1));
    if (!a.desk->why().empty() || !b.desk->why().empty()) {
        state.SkipWithError((a.desk->why() + b.desk->why()).c_str());
        return;
    }
    setenv("DISPLAY", a.desk->display().c_str(), 1);
    e2e::Service service(dir.path());
    if (!service.start(a.desk->appDir(), {"--guests", "0"})) {
        state.SkipWithError("the service did not start");
        return;
    }
    fs::copy_file(a.desk->appDir() + "/config.xml", b.desk->appDir() + "/config.xml");
    for (Side* s : {&a, &b}) {
        s->chatFolder = dir.path() + "/chat-" + s->desk->name();
        if (!saveChatIn(s->desk->appDir(), s->chatFolder) || !s->desk->start()) {
            state.SkipWithError("a program could not be set up or started");
            return;
        }
    }
    const e2e::Window welcomeA = a.desk->waitWindow(e2e::isWelcome, 60s);
    const e2e::Window welcomeB = b.desk->waitWindow(e2e::isWelcome, 60s);
    const e2e::Window mainA = e2e::signIn(*a.desk, welcomeA, "anna@korvani.test", "anna-pw");
    if (welcomeB.id.empty() || mainA.id.empty()) {
        state.SkipWithError("A could not sign in");
        return;
    }
    a.desk->click(at(mainA, kHomeTab).x, at(mainA, kHomeTab).y);
    std::this_thread::sleep_for(500ms);
    a.desk->click(at(mainA, kStartMeeting).x, at(mainA, kStartMeeting).y);
    a.meeting = a.desk->waitWindow(e2e::isMeetingWindow, 60s);
    int number = 0;
    kvtest::waitFor(
        [&] {
            for (const std::string& line : service.journal("meeting"))
                if (kvtest::jsonNumber(line, "id", -1) == 30012 &&
                    line.find("LoginRoomId") != std::string::npos)
                    number =
                        int(std::strtol(line.c_str() + line.find("LoginRoomId val=\\\"") + 18, nullptr, 10));
            return number != 0;
        },
        10s, 100ms);
    if (a.meeting.id.empty() || number == 0) {
        state.SkipWithError("A could not start the meeting");
        return;
    }
    e2e::joinByNumber(*b.desk, welcomeB, number, "Ben");
    b.meeting = b.desk->waitWindow(e2e::isMeetingWindow, 60s);
    if (b.meeting.id.empty()) {
        state.SkipWithError("B could not join");
        return;
    }
    std::this_thread::sleep_for(2s);
    if (!cameraOn(a, 0) || !cameraOn(b, 1) || !openChat(a, kHostChat) || !openChat(b, kGuestChat)) {
        state.SkipWithError("a camera or a chat panel did not come up");
        return;
    }

    PictureCounter aSeesB(a.desk->display(), stageOf(a.meeting), 1),
        bSeesA(b.desk->display(), stageOf(b.meeting), 0);
    Mouth mouthA(pulse.server(), "a-mic", kToneA, 0ms),
        mouthB(pulse.server(), "b-mic", kToneB, kBurstPeriod / 2);
    Ear atMouthA(pulse.server(), "a-mic"), atMouthA2(pulse.server(), "a-mic"),
        atMouthB(pulse.server(), "b-mic");
    Ear atEarA(pulse.server(), "a-out"), atEarB(pulse.server(), "b-out");
    if (!aSeesB.start() || !bSeesA.start() || !mouthA.start() || !mouthB.start() || !atMouthA.start() ||
        !atMouthA2.start() || !atMouthB.start() || !atEarA.start() || !atEarB.start()) {
        state.SkipWithError("a display or a sound stream could not be opened");
        return;
    }

    for (auto _ : state) {
        const Clock::time_point start = Clock::now(), measureFrom = start + kFirstMeasure,
                                end = start + length;
        double rssA1 = 0, rssB1 = 0;
        long sentA1 = 0, sentB1 = 0;
        std::vector<int> senders;
        int lines = 0;
        std::vector<std::string> fromA, fromB;
        SoundStages stagesA, stagesB;
        for (auto nextChat = start + kChatEvery; Clock::now() < end;) {
            std::this_thread::sleep_until(std::min(nextChat, end));
            if (Clock::now() >= measureFrom) {
                stagesA.read(dir.file("probe-a.json"));
                stagesB.read(dir.file("probe-b.json"));
            }
            if (rssA1 == 0 && Clock::now() >= measureFrom) {
                rssA1 = kvbench::residentMiB(a.desk->pid());
                rssB1 = kvbench::residentMiB(b.desk->pid());
                senders = videoSenders(service);
                if (senders.size() == 2) {
                    sentA1 = picturesSent(service, senders[0]);
                    sentB1 = picturesSent(service, senders[1]);
                }
            }
            if (Clock::now() >= nextChat && Clock::now() < end) {
                ++lines;
                if (lines % 2) {
                    fromA.push_back(lineOf('a', lines));
                    say(a, fromA.back());
                } else {
                    fromB.push_back(lineOf('b', lines));
                    say(b, fromB.back());
                }
                nextChat += kChatEvery;
            }
        }
        const Clock::time_point stopped = Clock::now();
        const double rssA10 = kvbench::residentMiB(a.desk->pid()),
                     rssB10 = kvbench::residentMiB(b.desk->pid());
        const long sentA = senders.size() == 2 ? picturesSent(service, senders[0]) - sentA1 : 0;
        const long sentB = senders.size() == 2 ? picturesSent(service, senders[1]) - sentB1 : 0;
        const double span = std::chrono::duration<double>(stopped - measureFrom).count();
        const int shownOnB = bSeesA.shownBetween(measureFrom, stopped),
                  shownOnA = aSeesB.shownBetween(measureFrom, stopped);
        state.counters["sent_fps_a"] = double(sentA) / span;
        state.counters["sent_fps_b"] = double(sentB) / span;
        state.counters["shown_fps_on_b"] = double(shownOnB) / span;
        state.counters["shown_fps_on_a"] = double(shownOnA) / span;
        state.counters["shown_ratio_on_b"] = kvbench::ratioOrZero(double(shownOnB), double(sentA));
        state.counters["shown_ratio_on_a"] = kvbench::ratioOrZero(double(shownOnA), double(sentB));
        state.counters["tile_found_a"] = aSeesB.relocations();
        state.counters["tile_found_b"] = bSeesA.relocations();

        std::this_thread::sleep_for(3s);  // the last line on its way, the last bursts heard
        const std::vector<double> aToB = delaysMs(atMouthA.onsets(), atEarB.onsets(), measureFrom);
        const std::vector<double> bToA = delaysMs(atMouthB.onsets(), atEarA.onsets(), measureFrom);
        const std::vector<double> skew = delaysMs(atMouthA.onsets(), atMouthA2.onsets(), measureFrom);
        const kvbench::Percentiles ab = kvbench::reportPercentiles(state, "mouth_to_ear_a_to_b", aToB, "ms");
        const kvbench::Percentiles ba = kvbench::reportPercentiles(state, "mouth_to_ear_b_to_a", bToA, "ms");
        kvbench::reportPercentiles(state, "timing_error", skew, "ms");
        state.counters["bursts_heard_a_to_b"] = double(aToB.size());
        state.counters["bursts_heard_b_to_a"] = double(bToA.size());
        state.counters["bursts_played"] = double(skew.size());
        state.counters["mouth_to_ear_ratio_p50"] = std::max(ab.p50, ba.p50) / kBudgetMs;
        std::printf("\nMouth to ear by stage (ms; means of %d probe readings each side)\n",
                    std::min(stagesA.readings, stagesB.readings));
        std::printf("%-8s %9s %9s %9s %9s %9s %11s %9s %9s %9s %9s %9s\n", "way", "capture", "pacing", "(moves)",
                    "echo", "packet", "jitter buf", "(start)", "(dry)", "sink", "rest", "p50");
        printStages("A to B", stagesA, stagesB, ab.p50);
        printStages("B to A", stagesB, stagesA, ba.p50);

        state.counters["rss_a_1min_MiB"] = rssA1;
        state.counters["rss_a_end_MiB"] = rssA10;
        state.counters["rss_b_1min_MiB"] = rssB1;
        state.counters["rss_b_end_MiB"] = rssB10;
        state.counters["rss_growth_a_pct"] = rssA1 > 0 ? 100 * (rssA10 - rssA1) / rssA1 : 0;
        state.counters["rss_growth_b_pct"] = rssB1 > 0 ? 100 * (rssB10 - rssB1) / rssB1 : 0;

        const std::string heardByA = chatLogs(a.chatFolder), heardByB = chatLogs(b.chatFolder);
        int lost = 0;
        for (const std::string& l : fromA) lost += heardByB.find(l) == std::string::npos;
        for (const std::string& l : fromB) lost += heardByA.find(l) == std::string::npos;
        state.counters["chat_lines_sent"] = double(fromA.size() + fromB.size());
        state.counters["chat_lines_lost"] = lost;
        a.desk->screenshot("end");
        b.desk->screenshot("end");
        // The programs' own logs beside the screenshots: the figures above say how much, these
        // say where. The application folder holds the shell's and the network's; the media
        // modules (jitter buffers, echo canceller, capture) write theirs in the home's documents.
        for (Side* s : {&a, &b}) {
            std::ofstream out(kvtest::sourceDir() + "/build/screenshots/e2e/" + s->desk->name() + "-log.txt");
            for (const std::string& folder : {s->desk->appDir() + "/log", s->desk->home() + "/Documents/log"}) {
                std::error_code ignored;
                for (auto it = fs::recursive_directory_iterator(folder, ignored);
                     it != fs::recursive_directory_iterator(); it.increment(ignored))
                    if (it->is_regular_file())
                        out << "--- " << it->path().filename().string() << "\n"
                            << std::ifstream(it->path()).rdbuf();
            }
        }
    }
    aSeesB.stop();
    bSeesA.stop();
    for (Side* s : {&a, &b}) s->desk->stop();
}
BENCHMARK(BM_TwoClientMeeting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
