// service/servers/soap_service.py, the service built with python3-spyne from kvService.wsdl, on a
// free loopback port for the life of the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

class SpynePeer {
public:
    // `accountsJson`, when not empty, is the peer's accounts fixture (see soap_service.py).
    explicit SpynePeer(const std::string& accountsJson = "");
    // False when the peer did not start listening in time; log() then says why.
    bool ready() const { return ready_; }
    std::string endpoint() const;
    std::string log() const;
    // One line per call received so far, in order: the operation's name, then a tab and
    // "member=<JSON value>" per request member.
    std::vector<std::string> journal() const;

private:
    TempDir dir_;
    int port_;
    std::unique_ptr<PeerProcess> peer_;
    bool ready_ = false;
};

}  // namespace kvtest
