// Small helpers shared by the test binaries: temporary folders, free loopback ports,
// peer processes (Debian programs or the Python peers under tests/peers/) and bounded waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A TCP (or UDP) port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort(bool udp = false);
// A TCP port on 127.0.0.1 that was free a moment ago, below the system's range of ports for
// outgoing connections (and above the session layer's UDP ports): for a listener that goes
// away and must come back on the same port, which an outgoing connection of any process
// could otherwise take meanwhile. -1 when none was found.
int freeLoopbackPortOutsideEphemeral();

// The value of "key" in one flat JSON line written by a Python peer (json.dumps with its
// default separators): a string without its quotes, or the number's text; "" when absent.
std::string jsonField(const std::string& line, const std::string& key);
// That value as a number; `fallback` when absent or null.
long long jsonNumber(const std::string& line, const std::string& key, long long fallback);

// Polls `pred` until it holds or `limit` passes; true when it held.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5),
             std::chrono::milliseconds step = std::chrono::milliseconds(5));

// Watches `fault` for `span`; true when it never held. For what must not happen where nothing
// marks the moment by which it would have; it ends at once when the fault shows.
bool neverWithin(const std::function<bool()>& fault, std::chrono::milliseconds span);

// The calling thread's kernel id, for waitUntilBlocked.
int currentThreadId();
// Waits until thread `tid` of this process sleeps in a futex wait (a lock, condition variable or
// semaphore), or `limit` passes; true when it did. Shows that a thread is held where a test
// expects it, instead of giving it a while to get there.
bool waitUntilBlocked(int tid, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Whether thread `tid` of this process sleeps in a futex wait right now.
bool isBlocked(int tid);
// The same for a timed sleep (nanosleep): a thread that paces itself or waits out a pause.
bool waitUntilAsleep(int tid, std::chrono::milliseconds limit = std::chrono::seconds(5));
// How many threads of this process sleep in poll (socket workers in their waits) right now.
int threadsPolling();

// The source tree and the build tree of this run.
std::string sourceDir();
std::string binaryDir();

// Full path of a Debian program, or empty when it is not installed.
std::string findProgram(const std::string& name);

// A child process started from an argument vector (never a shell string).
// It is killed (SIGTERM, then SIGKILL) and reaped on destruction.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> argv, const std::string& stdoutFile = "");
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    bool started() const { return pid_ > 0; }
    int pid() const { return pid_; }
    // True while the process runs.
    bool running();
    // Waits up to `limit` for the process to end by itself; true when it has ended.
    bool waitExit(std::chrono::milliseconds limit);
    // Its exit status once it has ended (-1 before).
    int status() const { return status_; }
    // Stops the process now; returns its exit status (or -1).
    int stop();

private:
    int pid_ = -1;
    int status_ = -1;
};

// True when a TCP connection to 127.0.0.1:port succeeds.
bool tcpPortOpen(int port);

}  // namespace kvtest
