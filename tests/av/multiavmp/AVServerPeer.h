// service/servers/av_server.py, the AV server played with an implementation of its own, on free
// loopback ports: its addresses, its control port and its record. Stopped on destruction.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace mavtest {

class AVServerPeer {
public:
    explicit AVServerPeer(std::vector<std::string> extra = {})
        : ready_(dir_.file("ready")), record_(dir_.file("record")) {
        const std::string server = kvtest::sourceDir() + "/service/servers/av_server.py";
        std::vector<std::string> argv = {"/usr/bin/python3", server, "--ready", ready_, "--record", record_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string kind, host;
        int port = 0;
        while (in >> kind >> host >> port) {
            if (kind == "tcp") tcp_ = port;
            if (kind == "udp") udp_ = port;
            if (kind == "control") control_ = port;
        }
        if (!control_) return;
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(control_));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~AVServerPeer() {
        if (fd_ >= 0) close(fd_);
    }
    AVServerPeer(const AVServerPeer&) = delete;
    AVServerPeer& operator=(const AVServerPeer&) = delete;

    bool ready() const { return tcp_ && udp_ && fd_ >= 0; }
    // The control session's link: TCP for control, and the UDP server for media sessions
    // unless `tcpOnly`.
    std::string link(bool tcpOnly = false) const {
        std::string l = "TCP:127.0.0.1:" + std::to_string(tcp_);
        if (!tcpOnly) l += ";UDP:127.0.0.1:" + std::to_string(udp_);
        return l;
    }

    // One command of the control port; its answer line, empty when none came in 3 s.
    std::string control(const std::string& json) {
        const std::string line = json + "\n";
        if (fd_ < 0 || send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return "";
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, size_t(n));
        }
        return answer.substr(0, answer.find('\n'));
    }

    // The whole record lines of one event, in order.
    std::vector<std::string> events(const std::string& event) const {
        std::vector<std::string> out;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line.back() == '}' && kvtest::jsonField(line, "event") == event)
                out.push_back(line);
        return out;
    }
    // The commands of one id the server received.
    std::vector<std::string> commands(int id) const {
        std::vector<std::string> out;
        for (const std::string& l : events("cmd"))
            if (kvtest::jsonNumber(l, "id", -1) == id) out.push_back(l);
        return out;
    }
    // Channel logins of a kind (1 send, 2 receive).
    std::vector<std::string> logins(int kind) const {
        std::vector<std::string> out;
        for (const std::string& l : events("login"))
            if (kvtest::jsonNumber(l, "kind", -1) == kind) out.push_back(l);
        return out;
    }

private:
    kvtest::TempDir dir_;
    std::string ready_, record_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    int tcp_ = 0, udp_ = 0, control_ = 0;
    int fd_ = -1;
};

}  // namespace mavtest
