#include "XvfbDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

namespace {

// Display numbers tried, far above those a desktop or xvfb-run picks.
constexpr int kFirstDisplay = 140;
constexpr int kDisplaysTried = 40;

std::string SocketPath(int display) {
    return "/tmp/.X11-unix/X" + std::to_string(display);
}

bool Taken(int display) {
    return access(("/tmp/.X" + std::to_string(display) + "-lock").c_str(), F_OK) == 0 ||
           access(SocketPath(display).c_str(), F_OK) == 0;
}

bool Accepts(int display) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = SocketPath(display);
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Whether `pid` holds the display's lock: a server that lost the number to another one started
// at the same moment ends, and the other's socket must not pass for its own.
bool LockedBy(int display, pid_t pid) {
    const int fd = open(("/tmp/.X" + std::to_string(display) + "-lock").c_str(), O_RDONLY);
    if (fd < 0) return false;
    char text[32] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 && std::strtol(text, nullptr, 10) == long(pid);
}

bool Exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height, int screens) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Another test may take a free number at the same moment: then this server ends at once
    // and the next number is tried.
    for (int tries = 0, display = kFirstDisplay + getpid() % kDisplaysTried; tries < kDisplaysTried;
         ++tries, display = kFirstDisplay + (display - kFirstDisplay + 1) % kDisplaysTried) {
        // Test programs that start displays at the same moment first claim the number among
        // themselves: X servers started together on one number may each take its lock in turn.
        if (!Claim(display)) continue;
        if (Taken(display)) {
            Release();
            continue;
        }
        const std::string number = ":" + std::to_string(display);
        // Built before the fork: the child only execs. Several screens are separate X screens:
        // Xvfb's Xinerama puts every head at 0,0, so Qt would see a single screen.
        std::vector<std::string> args{"Xvfb", number};
        for (int i = 0; i < std::max(screens, 1); ++i)
            args.insert(args.end(), {"-screen", std::to_string(i), screen});
        args.insert(args.end(), {"-nolisten", "tcp", "-noreset"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return;
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(xvfb.c_str(), argv.data());
            _exit(127);
        }
        bool gone = false;
        if (waitFor([&] { return (Accepts(display) && LockedBy(display, pid_)) || (gone = Exited(pid_)); },
                    std::chrono::seconds(10)) &&
            !gone) {
            name_ = number;
            return;
        }
        if (!gone) Stop();
        pid_ = -1;
        Release();
    }
}

bool XvfbDisplay::Claim(int display) {
    claim_ = open(("/tmp/kvtest-display-" + std::to_string(display) + ".lock").c_str(),
                  O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (claim_ >= 0 && flock(claim_, LOCK_EX | LOCK_NB) == 0) return true;
    Release();
    return false;
}

void XvfbDisplay::Release() {
    if (claim_ >= 0) close(claim_);
    claim_ = -1;
}

XvfbDisplay::~XvfbDisplay() {
    Stop();
    Release();
}

void XvfbDisplay::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!waitFor([&] { return Exited(pid_); }, std::chrono::seconds(5))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

}  // namespace kvtest
