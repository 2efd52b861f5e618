// service/servers/file_server.py on a free loopback port with a script and a store folder of its
// own, stopped on destruction; its journal is read back as JSON lines. And sha256sum.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace filetest {

class FileServerProcess {
public:
    // `script`: the JSON text of the script (empty for none); `extra`: further options.
    explicit FileServerProcess(const std::string& script = "", std::vector<std::string> extra = {})
        : ready_(dir_.file("ready")), journal_(dir_.file("journal")), store_(dir_.file("store")) {
        std::vector<std::string> argv = {
            "/usr/bin/python3", kvtest::sourceDir() + "/service/servers/file_server.py",
            "--ready",          ready_,
            "--journal",        journal_,
            "--store",          store_};
        if (!script.empty()) {
            std::ofstream(dir_.file("script.json")) << script;
            argv.push_back("--script");
            argv.push_back(dir_.file("script.json"));
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
        kvtest::waitFor([&] { return std::ifstream(ready_).good(); }, std::chrono::seconds(10));
        std::ifstream in(ready_);
        std::string proto, host;
        int port = 0;
        if (in >> proto >> host >> port) link_ = "TCP:" + host + ":" + std::to_string(port);
    }
    // "TCP:host:port"; empty when the server did not start.
    const std::string& link() const { return link_; }
    // The folder where uploads are stored (STORE/<guid hex>/<name>).
    const std::string& store() const { return store_; }
    // The journal lines of `event`, in order.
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
    std::string ready_, journal_, store_, link_;
    std::unique_ptr<kvtest::PeerProcess> process_;
};

// sha256sum's digest of a file; empty when the program is missing or fails.
inline std::string Sha256Sum(const std::string& path) {
    const std::string program = kvtest::findProgram("sha256sum");
    if (program.empty()) return "";
    kvtest::TempDir out;
    kvtest::PeerProcess p({program, path}, out.file("sum"));
    if (!p.waitExit(std::chrono::seconds(30)) || p.status() != 0) return "";
    std::ifstream in(out.file("sum"));
    std::string digest;
    in >> digest;
    return digest;
}

}  // namespace filetest
