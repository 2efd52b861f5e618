// What the client costs as a meeting grows: the real program on an Xvfb display and a
// PulseAudio of its own (the end-to-end tests' rig) joins the loopback service's standing
// meeting with 1, 4, 9 and 16 guests (`--guests N`: one 720p30 speaker and 360p15 others, each
// with a voice). For each room, over 30 s after the tiles settle:
// - the program's CPU (user + system from /proc, as a share of one core) and resident memory
//   (at the start and end of the span, and its largest);
// - frames per tile: received (written to the tile's render by the media transport), decoded,
//   converted and shown, from the program's development probe (KORVANI_PROBE), and a pixel
//   check of two screenshots that every shown tile changes;
// - the main loop's longest turns (p99 and max), from the same probe;
// - the floor, measured in the same run: the same streams decoded by ffmpeg alone
//   (`ffmpeg -threads 1 -f h264 -i ... -f null -`, its user + system time) plus libyuv's
//   I420-to-ARGB conversion of the decoded frames, each stream at its own frame rate; and each
//   guest's voice decoded by opencore-amrwb, 50 frames a second;
// - and, for comparison, the paced floor: the room's streams decoded by ffmpeg all at once at
//   their own frame rates (`-re`), as a meeting decodes them, over 10 s after 2 s of start-up,
//   plus the same conversion. A decoder that sleeps between frames finds its caches cold, so
//   this costs ffmpeg itself well above its back-to-back figure.
// - the audio floor, measured once in the same run: the CPU of a call's sound path alone (one
//   capture and four play sources), as bench_mouth_to_ear's BM_CallCpu measures it; the
//   1-guest room's goal is within twice the video floor plus this.
// It ends with the table and the goal figures: the program's CPU per added 360p15 guest (the
// growth from 4 to 16 guests over the 12 guests added; the whole program against the floor of
// one such guest's picture and voice, and its video threads alone, the renders' and the main
// thread, against the picture's),
// frames shown against received at 16 guests, the turn p99 at 16 guests, and the memory growth
// per added stream and within each span.
// KV_SCALE_SPAN_S sets another span in seconds (a longer one shows where memory levels off).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <libyuv/convert_argb.h>
#include <opencore-amrwb/dec_if.h>

#include "../support/BenchSupport.h"
#include "E2eRig.h"
#include "ProbeRecord.h"

namespace {

using namespace std::chrono_literals;

// The span measured per room (KV_SCALE_SPAN_S overrides it), and how long the tiles get to
// show their first pictures.
std::chrono::seconds span() {
    const char* s = std::getenv("KV_SCALE_SPAN_S");
    const int n = s ? std::atoi(s) : 0;
    return n > 0 ? std::chrono::seconds(n) : 30s;
}
constexpr auto kSettleLimit = 60s;
// After every shown tile has its picture: the play-out buffers and the window settle.
constexpr auto kSettled = 5s;
// A shown tile counts as changing when this share of its pixels moved between two screenshots
// one second apart (the pattern's moving parts and its frame counter).
constexpr double kChangedShare = 0.005;
// Frames of each stream converted for the floor: enough for a steady figure.
constexpr int kFloorFrames = 150;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// CPU seconds by thread name (threads of one name summed; the main thread as "main").
std::map<std::string, double> threadCpu(int pid) {
    std::map<std::string, double> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string comm;
        const double s = kvbench::cpuSecondsOf(tasks + "/" + e->d_name + "/stat", &comm);
        if (s < 0) continue;
        out[std::to_string(pid) == e->d_name ? std::string("main") : comm] += s;
    }
    closedir(dir);
    return out;
}

double residentMiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// --- the probe ---------------------------------------------------------------------------------

using ProbeSnapshot = e2e::ProbeRecord;
using e2e::readProbe;

// The turn length (ms) below which `p` of the turns between two snapshots lie, read from the
// probe's histogram (bucket i starts at 1 us x 1.05^i), and the longest turn's bucket.
std::pair<double, double> turnFigures(const ProbeSnapshot& a, const ProbeSnapshot& b, double p) {
    std::vector<double> d(b.buckets.size(), 0);
    double total = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = b.buckets[i] - (i < a.buckets.size() ? a.buckets[i] : 0);
        total += d[i];
    }
    const auto upperMs = [](size_t i) { return 1e-3 * std::pow(1.05, double(i + 1)); };
    double pMs = 0, maxMs = 0, seen = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        if (d[i] <= 0) continue;
        seen += d[i];
        if (pMs == 0 && seen >= p * total) pMs = upperMs(i);
        maxMs = upperMs(i);
    }
    return {pMs, maxMs};
}

// --- the floor ---------------------------------------------------------------------------------

struct Guest {
    uint32_t user = 0;
    std::string name, stream, voice;
    int width = 0, height = 0, fps = 0;
};

std::vector<Guest> readGuests(const std::string& readyPath) {
    std::vector<Guest> out;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(readyPath)));
    for (const QJsonValue& v : doc.object().value("guests").toArray()) {
        const QJsonObject g = v.toObject();
        out.push_back({uint32_t(g.value("user").toDouble()), g.value("name").toString().toStdString(),
                       g.value("stream").toString().toStdString(), g.value("voice").toString().toStdString(),
                       g.value("width").toInt(), g.value("height").toInt(), g.value("fps").toInt()});
    }
    return out;
}

// Seconds of CPU per frame of ffmpeg's single-threaded decode of the stream alone, from its
// "-benchmark" line ("bench: utime=0.812s stime=0.020s rtime=0.833s") and its frame count.
double ffmpegDecodeSecondsPerFrame(const Guest& g) {
    const std::string text =
        kvbench::captureOutput({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1",
                                "-f", "h264", "-i", g.stream, "-f", "null", "-"},
                               true);
    const size_t u = text.rfind("utime="), s = text.rfind("stime="), f = text.rfind("frame=");
    if (u == std::string::npos || s == std::string::npos || f == std::string::npos) return 0;
    const double cpu = std::atof(text.c_str() + u + 6) + std::atof(text.c_str() + s + 6);
    const double frames = std::atof(text.c_str() + f + 6);
    return frames > 0 ? cpu / frames : 0;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Seconds of CPU per frame of libyuv's I420-to-ARGB at the stream's size, over its first
// frames as ffmpeg decodes them into a pipe (nothing on disk).
double libyuvSecondsPerFrame(const Guest& g) {
    pid_t pid = -1;
    const int fd = kvbench::startReading(
        {"/usr/bin/ffmpeg", "-nostdin", "-threads", "1", "-f", "h264", "-i", g.stream, "-frames:v",
         std::to_string(kFloorFrames), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"},
        kvbench::Stderr::Null, pid);
    if (fd < 0) return 0;
    const size_t w = size_t(g.width), h = size_t(g.height), bytes = w * h * 3 / 2;
    std::vector<uint8_t> frame(bytes), argb(w * h * 4);
    double spent = 0;
    int frames = 0;
    for (;;) {
        size_t got = 0;
        while (got < bytes) {
            const ssize_t n = read(fd, frame.data() + got, bytes - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got < bytes) break;
        const uint8_t* y = frame.data();
        const uint8_t* u = y + w * h;
        const uint8_t* v = u + w * h / 4;
        const double t0 = threadCpuSeconds();
        libyuv::I420ToARGB(y, int(w), u, int(w / 2), v, int(w / 2), argb.data(), int(w * 4), int(w), int(h));
        spent += threadCpuSeconds() - t0;
        ++frames;
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    return frames > 0 ? spent / frames : 0;
}

// Share of one core that decoding the guest's voice takes: its AMR-WB file (storage format,
// 20 ms frames) decoded by opencore-amrwb, the decoder the program plays it with, over enough
// frames for a steady figure; 0 without a file.
double voiceDecodeShare(const Guest& g) {
    const std::string file = g.voice.empty() ? std::string() : readFile(g.voice);
    const std::string magic = "#!AMR-WB\n";
    if (file.compare(0, magic.size(), magic) != 0) return 0;
    // Frame sizes by frame type (the header's bits 3-6), header byte included.
    static const int kFrameBytes[16] = {18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 1, 1, 1, 1, 1, 1};
    std::vector<const uint8_t*> frames;
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    for (size_t at = magic.size(); at < file.size();) {
        const size_t n = size_t(kFrameBytes[(p[at] >> 3) & 0x0F]);
        if (at + n > file.size()) break;
        frames.push_back(p + at);
        at += n;
    }
    if (frames.empty()) return 0;
    void* decoder = D_IF_init();
    if (!decoder) return 0;
    std::vector<short> pcm(320);
    constexpr size_t kFrames = 3000;  // a minute of voice
    const double t0 = threadCpuSeconds();
    for (size_t i = 0; i < kFrames; ++i) D_IF_decode(decoder, frames[i % frames.size()], pcm.data(), 0);
    const double spent = threadCpuSeconds() - t0;
    D_IF_exit(decoder);
    return spent / kFrames * 50;
}

// CPU seconds per second of ffmpeg decoding each stream at its own frame rate, all of them at
// once: each process's user + system time from /proc between 2 s and 12 s after the start.
std::vector<double> pacedDecodeShares(const std::vector<Guest>& guests) {
    std::vector<pid_t> pids;
    for (const Guest& g : guests) {
        std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                         "-nostdin",
                                         "-loglevel",
                                         "quiet",
                                         "-re",
                                         "-threads",
                                         "1",
                                         "-framerate",
                                         std::to_string(g.fps),
                                         "-f",
                                         "h264",
                                         "-i",
                                         g.stream,
                                         "-t",
                                         "13",
                                         "-f",
                                         "null",
                                         "-"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        pids.push_back(pid);
    }
    const auto cpu = [](pid_t pid) {
        return pid ? kvbench::cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat") : -1;
    };
    std::this_thread::sleep_for(2s);
    std::vector<double> before;
    for (pid_t pid : pids) before.push_back(cpu(pid));
    const auto start = kvbench::Clock::now();
    std::this_thread::sleep_for(10s);
    const double spanS = kvbench::secondsSince(start);
    std::vector<double> shares;
    for (size_t i = 0; i < pids.size(); ++i) {
        const double after = cpu(pids[i]);
        shares.push_back(before[i] >= 0 && after >= 0 ? (after - before[i]) / spanS : 0);
    }
    for (pid_t pid : pids)
        if (pid) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    return shares;
}

struct Floor {
    double core = 0;       // every stream at its frame rate, as a share of one core
    double per360p15 = 0;  // one 640 x 360 stream at 15 frames/s
    double pacedCore = 0;  // the same, decoded at the streams' pace all at once
    double pacedPer360p15 = 0;
    double voicePerGuest = 0;  // decoding one guest's voice
};

Floor floorOf(const std::vector<Guest>& guests) {
    Floor f;
    const std::vector<double> paced = pacedDecodeShares(guests);
    double small = 0, pacedSmall = 0;
    int smallCount = 0;
    for (size_t i = 0; i < guests.size(); ++i) {
        const Guest& g = guests[i];
        const double convert = libyuvSecondsPerFrame(g) * g.fps;
        const double share = ffmpegDecodeSecondsPerFrame(g) * g.fps + convert;
        const double pacedShare = paced[i] + convert;
        f.core += share;
        f.pacedCore += pacedShare;
        if (g.width == 640 && g.height == 360 && g.fps == 15) {
            small += share;
            pacedSmall += pacedShare;
            ++smallCount;
        }
    }
    double voices = 0;
    for (const Guest& g : guests) voices += voiceDecodeShare(g);
    f.voicePerGuest = guests.empty() ? 0 : voices / double(guests.size());
    f.per360p15 = smallCount ? small / smallCount : 0;
    f.pacedPer360p15 = smallCount ? pacedSmall / smallCount : 0;
    return f;
}

// --- one room ----------------------------------------------------------------------------------

struct RoomFigures {
    int guests = 0;
    bool ok = false;
    std::string why;
    double cpuCore = 0;
    double rssStart = 0, rssEnd = 0, rssMax = 0;
    double rssHalf = 0;  // halfway through the span: what grows after it keeps growing
    int tiles = 0, shownTiles = 0, changedTiles = 0;
    double received = 0, decoded = 0, converted = 0, shown = 0;  // summed over the shown tiles
    double countSeconds = 0;     // between the two probe files the counts come from
    double hiddenConverted = 0;  // by the tiles not shown
    double worstShownRatio = 0;
    double turnP99Ms = 0, turnMaxMs = 0;
    double turnsPerSecond = 0;
    Floor floor;
    std::map<std::string, double> threads;  // CPU share of one core by thread name
};

// The CPU of a call's sound path as a share of one core (bench_mouth_to_ear, BM_CallCpu); 0
// when it could not be measured.
double callCpuShare() {
    // Its JSON goes to a file of its own: the devices' log lines share its standard output.
    kvtest::TempDir dir;
    const std::string out = dir.file("call.json");
    kvbench::captureOutput({KV_MOUTH_TO_EAR_PROGRAM, "--benchmark_filter=BM_CallCpu",
                            "--benchmark_out=" + out, "--benchmark_out_format=json"});
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(out)));
    for (const QJsonValue& b : doc.object().value("benchmarks").toArray())
        if (b.toObject().contains("cpu_ratio_vs_wall"))
            return b.toObject().value("cpu_ratio_vs_wall").toDouble();
    return 0;
}

std::vector<RoomFigures>& results() {
    static std::vector<RoomFigures> r;
    return r;
}

bool allShownTilesHavePictures(const ProbeSnapshot& s, size_t guests) {
    if (!s.ok || s.tiles.size() < guests) return false;
    for (const auto& [user, t] : s.tiles)
        if (t.visible && t.shown < 1) return false;
    return true;
}

RoomFigures measureRoom(int guests) {
    RoomFigures r;
    r.guests = guests;
    e2e::Rig rig;
    if (!rig.why().empty()) {
        r.why = rig.why();
        return r;
    }
    const std::string probePath = rig.dir().file("probe.json");
    setenv("KORVANI_PROBE", probePath.c_str(), 1);
    if (!rig.startService({"--guests", std::to_string(guests)})) {
        r.why = "the service did not start: " + rig.log();
        return r;
    }
    const std::vector<Guest> streams = readGuests(rig.dir().file("service-ready.json"));
    if (!rig.startClient()) {
        r.why = "the program did not start";
        return r;
    }
    const e2e::Window welcome = rig.waitWindow(e2e::isWelcome, 30s);
    if (welcome.id.empty()) {
        r.why = "no welcome window";
        return r;
    }
    rig.joinByNumber(welcome, rig.meetingNumber(), "Bench");
    if (rig.waitWindow(e2e::isMeetingWindow, 30s).id.empty()) {
        r.why = "no meeting window";
        return r;
    }
    if (!kvtest::waitFor([&] { return allShownTilesHavePictures(readProbe(probePath), size_t(guests)); },
                         kSettleLimit, 250ms)) {
        r.why = "the tiles did not all show a picture";
        return r;
    }
    std::this_thread::sleep_for(kSettled);

    const int pid = rig.clientPid();
    const ProbeSnapshot a = readProbe(probePath);
    const auto threadsA = threadCpu(pid);
    const double cpuA = kvbench::cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat");
    const auto start = kvbench::Clock::now();
    r.rssStart = r.rssMax = residentMiB(pid);
    std::vector<e2e::Pixels> first, second;
    while (kvbench::Clock::now() - start < span()) {
        std::this_thread::sleep_for(1s);
        const double rss = residentMiB(pid);
        r.rssMax = std::max(r.rssMax, rss);
        r.rssEnd = rss;
        if (r.rssHalf == 0 && kvbench::Clock::now() - start >= span() / 2) r.rssHalf = rss;
        // Halfway: two screenshots a second apart, the shown tiles cut out of each.
        if (first.empty() && kvbench::Clock::now() - start > span() / 2) {
            const ProbeSnapshot now = readProbe(probePath);
            std::vector<e2e::Rect> rects;
            for (const auto& [user, t] : now.tiles)
                if (t.visible) rects.push_back(t.rect);
            const std::string one = rig.screenshot("meeting-scale-" + std::to_string(guests) + "-a");
            std::this_thread::sleep_for(1s);
            const std::string two = rig.screenshot("meeting-scale-" + std::to_string(guests) + "-b");
            for (const e2e::Rect& rect : rects) {
                first.push_back(rig.pixels(one, rect));
                second.push_back(rig.pixels(two, rect));
            }
        }
    }
    const double span = kvbench::secondsSince(start);
    const double cpuB = kvbench::cpuSecondsOf("/proc/" + std::to_string(pid) + "/stat");
    const auto threadsB = threadCpu(pid);
    // The probe writes every second: wait for one written after the span ended.
    ProbeSnapshot b;
    kvtest::waitFor(
        [&] {
            b = readProbe(probePath);
            return b.ok && b.tMs >= a.tMs + span * 1000;
        },
        3s, 100ms);
    r.cpuCore = (cpuB - cpuA) / span;
    for (const auto& [name, s] : threadsB) {
        const auto before = threadsA.find(name);
        r.threads[name] = (s - (before == threadsA.end() ? 0 : before->second)) / span;
    }
    r.countSeconds = (b.tMs - a.tMs) / 1000.0;
    r.tiles = int(b.tiles.size());
    r.worstShownRatio = 1;
    for (const auto& [user, t] : b.tiles) {
        const auto was = a.tiles.find(user);
        if (was == a.tiles.end()) continue;
        if (!t.visible) {
            r.hiddenConverted += t.converted - was->second.converted;
            continue;
        }
        ++r.shownTiles;
        const double received = t.written - was->second.written, shown = t.shown - was->second.shown;
        r.received += received;
        r.decoded += t.decoded - was->second.decoded;
        r.converted += t.converted - was->second.converted;
        r.shown += shown;
        if (received > 0) r.worstShownRatio = std::min(r.worstShownRatio, shown / received);
    }
    for (size_t i = 0; i < first.size(); ++i)
        r.changedTiles += first[i].changedShare(second[i]) >= kChangedShare;
    const auto [p99, max] = turnFigures(a, b, 0.99);
    r.turnP99Ms = p99;
    r.turnMaxMs = max;
    r.turnsPerSecond = (b.turns - a.turns) / span;
    rig.stopClient();
    r.floor = floorOf(streams);
    r.ok = true;
    return r;
}

void BM_MeetingScale(benchmark::State& state) {
    const int guests = int(state.range(0));
    RoomFigures r;
    for (auto _ : state) r = measureRoom(guests);
    if (!r.ok) {
        state.SkipWithError(r.why.c_str());
        return;
    }
    state.counters["cpu_share_of_core"] = r.cpuCore;
    state.counters["floor_share_of_core"] = r.floor.core;
    state.counters["rss_end_MiB"] = r.rssEnd;
    state.counters["shown_per_received"] = r.received > 0 ? r.shown / r.received : 0;
    state.counters["turn_p99_ms"] = r.turnP99Ms;
    state.counters["turn_max_ms"] = r.turnMaxMs;
    results().push_back(r);
}
BENCHMARK(BM_MeetingScale)
    ->Arg(1)
    ->Arg(4)
    ->Arg(9)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void printTable() {
    const std::vector<RoomFigures>& rs = results();
    if (rs.empty()) return;
    const double audioFloor = callCpuShare();
    std::printf("\nMeeting scale (%lld s per room after the tiles settle)\n", (long long)span().count());
    std::printf("%6s %8s %8s %8s %7s %9s %9s %9s %9s %7s %9s %9s %9s %9s %9s %9s %9s %8s %8s\n", "guests",
                "cpu", "floor", "paced fl", "cpu/fl", "rss0 MiB", "rss mid", "rss1 MiB", "rssmax", "shown",
                "recv/s", "dec/recv", "conv/recv", "shown/recv", "worst", "hid conv", "changed", "turn p99",
                "max ms");
    for (const RoomFigures& r : rs) {
        const double seconds = r.countSeconds > 0 ? r.countSeconds : double(span().count());
        const auto per = [&](double x) { return r.received > 0 ? x / r.received : 0; };
        std::printf(
            "%6d %7.1f%% %7.1f%% %7.1f%% %7.2f %9.1f %9.1f %9.1f %9.1f %3d/%-3d %9.1f %9.3f %9.3f %9.3f "
            "%9.3f "
            "%9.0f %5d/%-3d "
            "%8.2f %8.1f\n",
            r.guests, 100 * r.cpuCore, 100 * r.floor.core, 100 * r.floor.pacedCore,
            kvbench::ratioOrZero(r.cpuCore, r.floor.core), r.rssStart, r.rssHalf, r.rssEnd, r.rssMax,
            r.shownTiles, r.tiles, r.received / seconds, per(r.decoded), per(r.converted), per(r.shown),
            r.worstShownRatio, r.hiddenConverted, r.changedTiles, r.shownTiles, r.turnP99Ms, r.turnMaxMs);
    }
    std::printf("\nCPU by thread (share of one core; threads of one name summed)\n");
    double pulseMost = 0;
    std::vector<std::string> unnamed;
    for (const RoomFigures& r : rs) {
        const auto pulse = r.threads.find("PulseAudio"), pulseOwn = r.threads.find("threaded-ml");
        pulseMost = std::max({pulseMost, pulse == r.threads.end() ? 0.0 : pulse->second,
                              pulseOwn == r.threads.end() ? 0.0 : pulseOwn->second});
        // Threads that kept the program's name and did work (idle library workers, such as
        // the software renderer's, are left out).
        const auto named = r.threads.find("Korvani");
        if (named != r.threads.end() && named->second >= 0.0005) {
            char text[64];
            std::snprintf(text, sizeof text, "%d guests: %.1f%%", r.guests, 100 * named->second);
            unnamed.push_back(text);
        }
        std::vector<std::pair<double, std::string>> byCpu;
        for (const auto& [name, share] : r.threads) byCpu.push_back({share, name});
        std::sort(byCpu.rbegin(), byCpu.rend());
        std::printf("%2d guests:", r.guests);
        for (size_t i = 0; i < byCpu.size() && i < 8; ++i)
            std::printf("  %s %.1f%%", byCpu[i].second.c_str(), 100 * byCpu[i].first);
        std::printf("\n");
    }
    const RoomFigures* one = nullptr;
    const RoomFigures* four = nullptr;
    const RoomFigures* sixteen = nullptr;
    for (const RoomFigures& r : rs) {
        if (r.guests == 1) one = &r;
        if (r.guests == 4) four = &r;
        if (r.guests == 16) sixteen = &r;
    }
    std::printf("\nGoals\n");
    if (one) {
        const double floor = one->floor.core + audioFloor;
        std::printf(
            "  1-guest room: %.1f%% of a core; floor %.1f%% (video %.1f%% + sound path %.1f%%); ratio %.2f "
            "(goal "
            "<= 2)\n",
            100 * one->cpuCore, 100 * floor, 100 * one->floor.core, 100 * audioFloor,
            kvbench::ratioOrZero(one->cpuCore, floor));
    }
    std::printf("  PulseAudio thread, most at any size: %.1f%% of a core (goal < 3)\n", 100 * pulseMost);
    std::printf("  threads named only after the program:");
    for (const std::string& u : unnamed) std::printf(" %s", u.c_str());
    std::printf("%s\n", unnamed.empty() ? " none (goal none)" : " (goal none)");
    if (!four || !sixteen) return;
    const double perStream = (sixteen->cpuCore - four->cpuCore) / 12;
    const auto videoThreads = [](const RoomFigures& r) {
        const auto of = [&](const char* name) {
            const auto t = r.threads.find(name);
            return t == r.threads.end() ? 0.0 : t->second;
        };
        return of("VideoRender") + of("main");
    };
    const double videoPerStream = (videoThreads(*sixteen) - videoThreads(*four)) / 12;
    const double floor360 = sixteen->floor.per360p15;
    const double paced360 = sixteen->floor.pacedPer360p15;
    const double rssPerStream = (sixteen->rssEnd - four->rssEnd) / 12;
    // Each added guest brings a voice as well as its picture: its floor is both decodes.
    const double voice = sixteen->floor.voicePerGuest;
    std::printf(
        "  CPU per added 360p15 guest (4 to 16 guests): %.2f%% of a core; floor %.2f%% (picture %.2f%% + "
        "voice %.2f%%); ratio %.2f (goal <= 2); to the picture alone %.2f\n",
        100 * perStream, 100 * (floor360 + voice), 100 * floor360, 100 * voice,
        kvbench::ratioOrZero(perStream, floor360 + voice), kvbench::ratioOrZero(perStream, floor360));
    std::printf(
        "    its video threads (renders and main): %.2f%%; ratio %.2f to the floor, %.2f to the paced floor "
        "(%.2f%%)\n",
        100 * videoPerStream, kvbench::ratioOrZero(videoPerStream, floor360),
        kvbench::ratioOrZero(videoPerStream, paced360), 100 * paced360);
    std::printf("  frames shown per received at 16 guests: %.3f (worst tile %.3f; goal >= 0.95)\n",
                sixteen->received > 0 ? sixteen->shown / sixteen->received : 0, sixteen->worstShownRatio);
    std::printf("  main-loop turn p99 at 16 guests: %.2f ms (goal < 16), max %.1f ms\n", sixteen->turnP99Ms,
                sixteen->turnMaxMs);
    std::printf("  memory per added stream (4 to 16 guests): %.1f MiB; growth within the span:",
                rssPerStream);
    for (const RoomFigures& r : rs)
        std::printf(" %d: %+.1f MiB (%+.1f in its second half)", r.guests, r.rssEnd - r.rssStart,
                    r.rssEnd - r.rssHalf);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
