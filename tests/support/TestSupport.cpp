#include "support/TestSupport.h"
#include "support/LoopbackControl.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvtest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvtest-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// Test processes run side by side and each hands its free ports to peers that bind them a
// moment later; two processes could be given the same port in that moment. A port handed out
// is claimed with a lock file that this process holds until it ends, and no other test process
// hands out a claimed port.
bool claimPort(int port, bool udp) {
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/kvtest-ports";
    mkdir(folder.c_str(), 0777);
    const std::string path = folder + "/" + (udp ? "udp-" : "tcp-") + std::to_string(port);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return true;  // no claims possible here: the port as the system gave it
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The descriptor stays open: the claim lasts while the process lives, or until it is the
    // oldest of more claims than any test needs at once.
    static std::mutex lock;
    static std::deque<int> claims;
    std::lock_guard<std::mutex> guard(lock);
    claims.push_back(fd);
    if (claims.size() > 64) {
        close(claims.front());
        claims.pop_front();
    }
    return true;
}

}  // namespace

int freeLoopbackPort(bool udp) {
    for (int tries = 0; tries < 50; ++tries) {
        int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(fd);
        if (port < 0 || claimPort(port, udp)) return port;
    }
    return -1;
}

int freeLoopbackPortOutsideEphemeral() {
    // Outgoing connections take ports from ip_local_port_range; the session layer's UDP
    // sockets sit at 10000 to 20199.
    constexpr int kLowest = 20200;
    int ephemeralLow = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int low = 0, high = 0;
        if (std::fscanf(f, "%d %d", &low, &high) == 2 && low > kLowest) ephemeralLow = low;
        std::fclose(f);
    }
    if (ephemeralLow <= kLowest) return -1;
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> port(kLowest, ephemeralLow - 1);
    for (int tries = 0; tries < 200; ++tries) {
        const int candidate = port(pick);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(candidate));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (free && claimPort(candidate, false)) return candidate;
    }
    return -1;
}

int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    // Nothing listens, yet the kernel gave this socket the target port as its own: TCP's
    // simultaneous open connected it to itself. A readiness probe must not take that for a peer.
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_port == a.sin_port &&
        local.sin_addr.s_addr == a.sin_addr.s_addr) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string controlLine(int fd, const std::string& command, std::chrono::milliseconds limit) {
    if (fd < 0) return "";
    const std::string line = command + "\n";
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return "";
    // One byte at a time: whatever follows the answer's line stays for the next command.
    std::string answer;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        char c;
        if (recv(fd, &c, 1, 0) != 1) break;
        if (c == '\n') return answer;
        answer += c;
    }
    return "";
}

std::string jsonField(const std::string& line, const std::string& key) {
    const std::string k = "\"" + key + "\": ";
    size_t at = line.find(k);
    if (at == std::string::npos) return "";
    at += k.size();
    if (line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        return line.substr(at + 1, end - at - 1);
    }
    const size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

long long jsonNumber(const std::string& line, const std::string& key, long long fallback) {
    const std::string v = jsonField(line, key);
    if (v.empty() || v == "null") return fallback;
    return std::stoll(v);
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit,
             std::chrono::milliseconds step) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);  // the poll step of this bounded wait
    }
}

bool neverWithin(const std::function<bool()>& fault, std::chrono::milliseconds span) {
    return !waitFor(fault, span);
}

int currentThreadId() {
    return int(syscall(SYS_gettid));
}

namespace {
// The system call thread `tid` of this process sleeps in, -1 when it is not asleep in one.
long sleepingIn(const std::string& task) {
    // The state follows the name in parentheses; the first field of "syscall" is the number of
    // the call the thread is in.
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return -1;
    std::ifstream call(task + "/syscall");
    long number = -1;
    call >> number;
    return number;
}
}  // namespace

bool isBlocked(int tid) { return sleepingIn("/proc/self/task/" + std::to_string(tid)) == SYS_futex; }

bool waitUntilBlocked(int tid, std::chrono::milliseconds limit) {
    return waitFor([&] { return isBlocked(tid); }, limit, std::chrono::milliseconds(1));
}

bool waitUntilAsleep(int tid, std::chrono::milliseconds limit) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    return waitFor(
        [&] {
            const long call = sleepingIn(task);
            return call == SYS_nanosleep || call == SYS_clock_nanosleep;
        },
        limit, std::chrono::milliseconds(1));
}

int threadsPolling() {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        const long call = sleepingIn(entry.path().string());
        if (call == SYS_poll || call == SYS_ppoll) ++n;
    }
    return n;
}

std::string sourceDir() {
    const char* s = std::getenv("KV_SOURCE_DIR");
    return s ? s : ".";
}

std::string binaryDir() {
    const char* s = std::getenv("KV_BINARY_DIR");
    return s ? s : ".";
}

std::string findProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

PeerProcess::PeerProcess(std::vector<std::string> argv, const std::string& stdoutFile) {
    if (argv.empty()) return;
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (!stdoutFile.empty()) {
            int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    pid_ = pid;
}

PeerProcess::~PeerProcess() {
    stop();
}

bool PeerProcess::running() {
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        pid_ = -1;
        return false;
    }
    return true;
}

bool PeerProcess::waitExit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return true;
    // A descriptor that becomes readable when the process ends: no polling of waitpid.
    const int fd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) return waitFor([&] { return !running(); }, limit);  // a kernel without pidfd
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(limit.count()));
    close(fd);
    return !running();
}

int PeerProcess::stop() {
    if (pid_ <= 0) return status_;
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    if (!waitExit(std::chrono::seconds(2))) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
        status_ = st;
        pid_ = -1;
    }
    return status_;
}

bool tcpPortOpen(int port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace kvtest
