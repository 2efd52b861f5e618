/*
 * Runs a Python server as a child process and talks to it over two paths: orders go out on a
 * loopback TCP connection, and events come back through a file. The constructor must get as far as
 * the control connection before order() can succeed. The query methods read the file afresh at
 * each call, so a mark is simply a number of complete lines.
 */
#include "im/ImPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace imtest {

namespace {

// The whole lines only: the peer may be half-way through writing the last one, whose later
// fields would read as absent.
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    // getline meets the end of file only on a line without its newline, so "a\nb" yields just "a".
    for (std::string line; std::getline(in, line);)
        if (!in.eof()) out.push_back(line);
    return out;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The peer answers every order at once; this only bounds a peer that hangs.
    timeval limit{10, 0};
    // The limit holds for each recv, not for a whole answer.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Each early return leaves controlFd_ at -1 and a reason in why_, so started() is false.
ImPeer::ImPeer() {
    const std::string pbDir = kvtest::binaryDir() + "/tests/im/im_pb";
    std::ifstream generated(pbDir + "/Im/User_pb2.py");
    if (!generated) {
        why_ = "the generated Python classes are missing under " + pbDir;
        return;
    }
    process_ = std::make_unique<kvtest::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", kvtest::sourceDir() + "/service/servers/im_server.py",
                                 "--pb-dir", pbDir},
        dir_.file("events"));
    if (!process_->started()) {
        why_ = "cannot start the peer";
        return;
    }
    int controlPort = 0;
    // Ends on the ready event, on the peer's exit or after 20 seconds; the port check below tells
    // success from the other two.
    kvtest::waitFor(
        [&] {
            for (const std::string& line : linesOf(dir_.file("events")))
                if (kvtest::jsonField(line, "event") == "ready") {
                    dataPort_ = int(kvtest::jsonNumber(line, "data_port", 0));
                    controlPort = int(kvtest::jsonNumber(line, "control_port", 0));
                    return true;
                }
            return !process_->running();
        },
        std::chrono::seconds(20));
    if (controlPort == 0) {
        why_ = "the peer did not start: " + transcript();
        return;
    }
    controlFd_ = connectLoopback(controlPort);
    if (controlFd_ < 0) why_ = "cannot reach the peer's control port";
}

// Closes the connection before the members go, so before process_ is destroyed.
ImPeer::~ImPeer() {
    if (controlFd_ >= 0) close(controlFd_);
}

// Blocks until the answer line is complete; a timeout or a closed connection ends the read early,
// and what has arrived is then judged.
bool ImPeer::order(const std::string& json) {
    if (controlFd_ < 0) return false;
    // One order per line: the orders written across lines in the tests are joined.
    std::string line = json;
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += "\n";
    // MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE that kills the
    // test.
    if (send(controlFd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return false;
    std::string answer;
    char c = 0;
    while (recv(controlFd_, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
    return kvtest::jsonField(answer, "ok") == "true";
}

size_t ImPeer::mark() const {
    return linesOf(dir_.file("events")).size();
}

// A since beyond the last line gives an empty list.
std::vector<std::string> ImPeer::events(const std::string& kind, size_t since) const {
    const std::vector<std::string> lines = linesOf(dir_.file("events"));
    std::vector<std::string> out;
    for (size_t i = since; i < lines.size(); ++i)
        if (kvtest::jsonField(lines[i], "event") == kind) out.push_back(lines[i]);
    return out;
}

// since counts events of every kind, not requests; a line without a command reads as -1.
std::vector<std::string> ImPeer::requests(int command, size_t since) const {
    std::vector<std::string> out;
    for (const std::string& line : events("request", since))
        if (kvtest::jsonNumber(line, "command", -1) == command) out.push_back(line);
    return out;
}

std::string ImPeer::transcript() const {
    std::string out;
    for (const std::string& line : linesOf(dir_.file("events"))) out += line + "\n";
    return out;
}

}  // namespace imtest
