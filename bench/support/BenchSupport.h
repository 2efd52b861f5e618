// Small helpers the benchmark programs share: elapsed time, percentiles of recorded
// latencies, the counters that report them, the output of a baseline program, the CPU
// time of a process and its resident memory.
// Header-only; include it by relative path.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kvbench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The value at rank p * size (clamped to the last), p in [0, 1]; 0 for no values.
template <class T>
double percentile(std::vector<T> v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return double(v[k]);
}

// x / base, or 0 when the baseline measured nothing.
inline double ratioOrZero(double x, double base) {
    return base > 0 ? x / base : 0;
}

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

// Sets the counters "<name>_p50_<unit>" and "<name>_p99_<unit>"; each value is divided by
// `perUnit` (1000 turns nanoseconds into microseconds).
template <class T>
Percentiles reportPercentiles(benchmark::State& state, const std::string& name, const std::vector<T>& v,
                              const std::string& unit, double perUnit = 1) {
    Percentiles r;
    r.p50 = percentile(v, 0.5) / perUnit;
    r.p99 = percentile(v, 0.99) / perUnit;
    state.counters[name + "_p50_" + unit] = r.p50;
    state.counters[name + "_p99_" + unit] = r.p99;
    return r;
}

// Where a started program's standard error goes.
enum class Stderr { Inherit, Pipe, Null };

// Starts argv (an argument vector, never a shell string) with its standard output into a pipe.
// Returns the pipe's reading end, or -1; `pid` is the child's, for waitpid.
inline int startReading(std::vector<std::string> argv, Stderr err, pid_t& pid) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        if (err == Stderr::Pipe) {
            dup2(fds[1], 2);
        } else if (err == Stderr::Null) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

// Runs argv (an argument vector, never a shell string) and returns what it wrote to standard
// output, and to standard error too when `withStderr`.
inline std::string captureOutput(std::vector<std::string> argv, bool withStderr = false) {
    pid_t pid = -1;
    const int fd = startReading(std::move(argv), withStderr ? Stderr::Pipe : Stderr::Inherit, pid);
    if (fd < 0) return "";
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fd);
    int st = 0;
    waitpid(pid, &st, 0);
    return out;
}

// utime + stime of a process or one of its threads ("/proc/PID/stat" or
// "/proc/PID/task/TID/stat"), in seconds, and its name through `comm`; -1 when unreadable.
inline double cpuSecondsOf(const std::string& statPath, std::string* comm = nullptr) {
    std::ifstream in(statPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), end = text.rfind(')');
    if (open == std::string::npos || end == std::string::npos || end + 2 > text.size()) return -1;
    if (comm) *comm = text.substr(open + 1, end - open - 1);
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stod(field);
        if (i == 15) {
            system = std::stod(field);
            break;
        }
    }
    return (user + system) / double(sysconf(_SC_CLK_TCK));
}

// VmRSS of a process, in MiB; -1 when it cannot be read.
inline double residentMiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

}  // namespace kvbench
