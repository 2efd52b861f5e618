#include "XvfbDisplay.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Another test may take a free number at the same moment: then this server ends at once
    // and the next number is tried.
    for (int display = kFirstDisplay + getpid() % kDisplaysTried, tries = 0; tries < kDisplaysTried;
         ++tries, display = kFirstDisplay + (display - kFirstDisplay + 1) % kDisplaysTried) {
        if (Taken(display)) continue;
        auto server = std::make_unique<PeerProcess>(std::vector<std::string>{
            xvfb, ":" + std::to_string(display), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
        if (!server->started()) return;
        if (waitFor([&] { return Accepts(display) || !server->running(); }, std::chrono::seconds(10)) &&
            server->running()) {
            server_ = std::move(server);
            name_ = ":" + std::to_string(display);
            return;
        }
    }
}

XvfbDisplay::~XvfbDisplay() = default;

}  // namespace kvtest
