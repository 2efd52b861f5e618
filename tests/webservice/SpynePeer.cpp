#include "webservice/SpynePeer.h"

#include "webservice/SoapTestSupport.h"

namespace kvtest {

SpynePeer::SpynePeer(const std::string& accountsJson) : port_(slowPeerPort()) {
    std::vector<std::string> args{
        "/usr/bin/python3", sourceDir() + "/service/servers/soap_service.py", std::to_string(port_),
        sourceDir() + "/src/webservice/schema/kvService.wsdl", dir_.file("journal.log")};
    if (!accountsJson.empty()) {
        writeFile(dir_.file("accounts.json"), accountsJson);
        args.push_back(dir_.file("accounts.json"));
    }
    peer_ = std::make_unique<PeerProcess>(args, dir_.file("spyne.log"));
    // spyne builds its schema at start-up; give it time, but not forever
    // A peer that could not bind exits: an open port is then somebody else's.
    ready_ = peer_->started() && waitFor([this] { return tcpPortOpen(port_); }, std::chrono::seconds(20)) &&
             peer_->running();
}

std::string SpynePeer::endpoint() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/kvmeetingApi/kvService";
}

std::string SpynePeer::log() const {
    return readFile(dir_.file("spyne.log"));
}

std::vector<std::string> SpynePeer::journal() const {
    std::vector<std::string> lines;
    const std::string text = readFile(dir_.file("journal.log"));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line still being written
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kvtest
