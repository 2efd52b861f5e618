// sox as the outside judge of recorded sound: raw 16 kHz mono files written by the tests, and
// the figures of "sox ... -n stat".
#pragma once

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace audiotest {

// Runs `argv` to its end (at most 60 s), its output into `out` when given; the exit code or -1.
inline int run(const std::vector<std::string>& argv, const std::string& out = "") {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !kvtest::waitFor([&] { return !p.running(); }, std::chrono::seconds(60))) return -1;
    const int st = p.stop();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline void writeRaw(const std::string& path, const std::vector<int16_t>& s) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
}

inline std::vector<int16_t> readRaw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// The arguments that describe one of the tests' raw files to sox.
inline std::vector<std::string> rawIn(const std::string& path) {
    return {"-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", path};
}

struct SoxStat {
    bool ok = false;
    double rms = 0;        // "RMS     amplitude", full scale 1
    double frequency = 0;  // "Rough   frequency", Hz
    double rmsDb() const { return 20 * std::log10(rms > 0 ? rms : 1e-12); }
};

// "sox <raw file> -n [trim start length] stat", read from its report.
inline SoxStat soxStat(const std::string& path, const std::string& report, double startS = 0,
                       double lengthS = 0) {
    std::vector<std::string> argv = {kvtest::findProgram("sox")};
    for (const auto& a : rawIn(path)) argv.push_back(a);
    argv.push_back("-n");
    if (lengthS > 0) {
        argv.insert(argv.end(), {"trim", std::to_string(startS), std::to_string(lengthS)});
    }
    argv.push_back("stat");
    SoxStat s;
    if (run(argv, report) != 0) return s;
    std::ifstream in(report);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const double value = std::atof(line.c_str() + colon + 1);
        if (key.rfind("RMS     amplitude", 0) == 0) s.rms = value, ++found;
        if (key.rfind("Rough   frequency", 0) == 0) s.frequency = value, ++found;
    }
    s.ok = found == 2;
    return s;
}

}  // namespace audiotest
