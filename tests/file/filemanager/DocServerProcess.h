// service/servers/doc_server.py on a free loopback port with a script of its own, stopped on
// destruction; its journal is read back as JSON lines.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fmtest {

class DocServerProcess {
public:
    explicit DocServerProcess(const std::string& script) : ready_(dir_.file("ready")), journal_(dir_.file("journal")) {
        std::ofstream(dir_.file("script.json")) << script;
        process_.reset(new kvtest::PeerProcess(
            {"/usr/bin/python3", kvtest::sourceDir() + "/service/servers/doc_server.py", "--ready", ready_,
             "--journal", journal_, "--script", dir_.file("script.json")},
            dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string proto, host;
        if (in >> proto >> host >> port_) link_ = "TCP:" + host + ":" + std::to_string(port_);
    }
    const std::string& link() const { return link_; }
    int port() const { return port_; }
    // The request lines of command `id`, in order.
    std::vector<std::string> Requests(int id) const {
        std::vector<std::string> out;
        for (const std::string& line : Events("request"))
            if (kvtest::jsonNumber(line, "id", 0) == id) out.push_back(line);
        return out;
    }
    // The journal lines of `event` ("request", "closed", ...), in order.
    std::vector<std::string> Events(const std::string& event) const {
        std::vector<std::string> out;
        std::ifstream in(journal_);
        std::string line;
        while (std::getline(in, line))
            if (kvtest::jsonField(line, "event") == event) out.push_back(line);
        return out;
    }
    std::string output() const {
        std::ifstream in(dir_.file("output"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    kvtest::TempDir dir_;
    std::string ready_, journal_, link_;
    int port_ = 0;
    std::unique_ptr<kvtest::PeerProcess> process_;
};

}  // namespace fmtest
