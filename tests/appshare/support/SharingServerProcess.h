// service/servers/vncmp_server.py on a free loopback port, stopped on destruction: the sharing
// server of the framing tests (login checks, echo of every chunk) and, with --rfb-client or
// --rfb-server, the bridge between a session's RFB and a standard RFB peer on TCP.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

class SharingServerProcess {
public:
    explicit SharingServerProcess(std::vector<std::string> extra = {})
        : ready_(dir_.file("ready")), record_(dir_.file("record")) {
        std::vector<std::string> argv = {"/usr/bin/python3", sourceDir() + "/service/servers/vncmp_server.py",
                                         "--ready",          ready_,
                                         "--record",         record_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_.reset(new PeerProcess(argv, dir_.file("output")));
        waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string proto, host;
        int port = 0;
        while (in >> proto >> host >> port) {
            if (proto == "tcp") link_ = "TCP:" + host + ":" + std::to_string(port);
            if (proto == "rfb") rfbPort_ = port;
        }
    }
    // The session link ("TCP:host:port"); empty when the server did not start.
    const std::string& link() const { return link_; }
    // The bridge's port for a standard client (--rfb-client); 0 without one.
    int rfbPort() const { return rfbPort_; }
    // The record lines of one event.
    std::vector<std::string> Events(const std::string& event) const {
        std::vector<std::string> out;
        std::ifstream in(record_);
        std::string line;
        while (std::getline(in, line))
            if (jsonField(line, "event") == event) out.push_back(line);
        return out;
    }
    // What the server wrote to its standard output and error.
    std::string output() const {
        std::ifstream in(dir_.file("output"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    TempDir dir_;
    std::string ready_, record_, link_;
    int rfbPort_ = 0;
    std::unique_ptr<PeerProcess> process_;
};

}  // namespace kvtest
