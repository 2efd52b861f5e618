// What a private PulseAudio daemon's null sink played, recorded from its monitor with parec
// and measured with sox: raw signed 16-bit mono files at a rate the test names, and the
// figures of "sox ... -n stat" over the sound between the leading and trailing silence.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/PrivatePulseAudio.h"
#include "support/TestSupport.h"

namespace kvtest {

// Runs `argv` to its end (at most 60 s), its standard output into `out` when given; the exit
// code, or -1.
inline int runToEnd(const std::vector<std::string>& argv, const std::string& out = "") {
    PeerProcess p(argv, out);
    if (!p.started() || !p.waitExit(std::chrono::seconds(60))) return -1;
    const int st = p.status();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline long long fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// parec on a monitor of `server` (the default one unless `device` names another), raw samples
// into `path`, from construction until stop() or destruction. (parec's standard error shares
// the file; it writes nothing there unless it fails.)
class MonitorRecorder {
public:
    MonitorRecorder(const std::string& server, const std::string& path, unsigned rate,
                    const std::string& device = "")
        : path_(path) {
        const std::string parec = findProgram("parec");
        if (parec.empty()) return;
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{
                parec, "--server=" + server,
                "--device=" + (device.empty() ? std::string("@DEFAULT_MONITOR@") : device),
                "--rate=" + std::to_string(rate), "--channels=1", "--format=s16le", "--raw",
                "--latency-msec=20"},
            path);
    }
    bool started() const { return process_ && process_->started(); }
    // Waits until the file holds at least `bytes` (at most `limit`).
    bool waitForBytes(long long bytes, std::chrono::milliseconds limit) const {
        return waitFor([&] { return fileSize(path_) >= bytes; }, limit, std::chrono::milliseconds(10));
    }
    void stop() { process_.reset(); }

private:
    std::string path_;
    std::unique_ptr<PeerProcess> process_;
};

// A silent playback stream (pacat from /dev/zero) with a short latency, which keeps the null
// sink running at that latency as a sound card's sink runs. Without it the idle null sink
// renders its next two seconds at once when a stream arrives, and the stream is heard only
// after them.
class SinkKeepAlive {
public:
    explicit SinkKeepAlive(const std::string& server, const std::string& log) {
        const std::string pacat = findProgram("pacat");
        if (pacat.empty()) return;
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{pacat, "--server=" + server, "--playback", "--rate=48000",
                                     "--channels=1", "--format=s16le", "--raw", "--latency-msec=20",
                                     "/dev/zero"},
            log);
    }
    bool started() { return process_ && process_->started() && process_->running(); }

    // Waits (at most `limit`) until pactl reports the sink's latency below `belowUs`: the two
    // seconds rendered when the stream came have been played.
    bool waitForLowLatency(const std::string& server, const std::string& report, long belowUs,
                           std::chrono::milliseconds limit) {
        const std::string pactl = findProgram("pactl");
        if (pactl.empty()) return false;
        return waitFor(
            [&] {
                if (runToEnd({pactl, "--server=" + server, "list", "sinks"}, report) != 0) return false;
                std::ifstream in(report);
                std::string line;
                while (std::getline(in, line)) {
                    const size_t at = line.find("Latency: ");
                    if (at != std::string::npos) return std::atol(line.c_str() + at + 9) < belowUs;
                }
                return false;
            },
            limit, std::chrono::milliseconds(100));
    }

private:
    std::unique_ptr<PeerProcess> process_;
};

struct SoundFigures {
    bool ok = false;
    double seconds = 0;    // "Length (seconds)"
    double rms = 0;        // "RMS     amplitude", full scale 1
    double frequency = 0;  // "Rough   frequency", Hz
    double rmsDb() const { return 20 * std::log10(rms > 0 ? rms : 1e-12); }
};

// sox's figures of the raw mono file `path`, trimmed of the silence (below `threshold` of
// full scale, in percent) before and after the sound unless `trim` is false; sox's report goes
// to `report`.
inline SoundFigures soxFigures(const std::string& path, unsigned rate, const std::string& report,
                               bool trim = true, const std::string& threshold = "1%") {
    std::vector<std::string> argv = {
        findProgram("sox"), "-t", "raw", "-r", std::to_string(rate), "-c", "1", "-b", "16", "-e",
        "signed-integer",   path, "-n"};
    if (trim) {
        // The sound's ends: silence removed at the start, then (reversed) at the end.
        for (const char* a : {"silence", "1", "0.0005"}) argv.push_back(a);
        argv.push_back(threshold);
        argv.push_back("reverse");
        for (const char* a : {"silence", "1", "0.0005"}) argv.push_back(a);
        argv.push_back(threshold);
        argv.push_back("reverse");
    }
    argv.push_back("stat");
    SoundFigures f;
    // sox writes the report on standard error, which goes to `report` with standard output.
    if (runToEnd(argv, report) != 0) return f;
    std::ifstream in(report);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const double value = std::atof(line.c_str() + colon + 1);
        if (key.rfind("Length (seconds)", 0) == 0) f.seconds = value, ++found;
        if (key.rfind("RMS     amplitude", 0) == 0) f.rms = value, ++found;
        if (key.rfind("Rough   frequency", 0) == 0) f.frequency = value, ++found;
    }
    f.ok = found == 3;
    return f;
}

// A private daemon (PrivatePulseAudio) whose null sink the keep-alive holds at a short
// latency, for a test suite's lifetime. `ready` as for PrivatePulseAudio.
class RunningNullSink {
public:
    template <class Ready>
    explicit RunningNullSink(Ready ready) : daemon_(ready) {
        if (!daemon_.ready()) {
            why_ = daemon_.why();
            return;
        }
        keepAlive_ = std::make_unique<SinkKeepAlive>(daemon_.server(), logs_.file("pacat.log"));
        if (!keepAlive_->started())
            why_ = "pacat could not keep the null sink running";
        else if (!keepAlive_->waitForLowLatency(daemon_.server(), logs_.file("sinks.txt"), 100000,
                                                std::chrono::seconds(10)))
            why_ = "the null sink did not come to a short latency";
    }
    bool ready() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    std::string server() const { return daemon_.server(); }

private:
    PrivatePulseAudio daemon_;
    TempDir logs_;
    std::unique_ptr<SinkKeepAlive> keepAlive_;
    std::string why_;
};

}  // namespace kvtest
