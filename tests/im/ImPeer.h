// Drives service/servers/im_server.py, the scripted contact server: starts it on loopback, sends
// it orders over its control channel and reads the events it writes, one JSON line each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace imtest {

class ImPeer {
public:
    // Starts the peer and connects to its control channel; see started().
    ImPeer();
    ~ImPeer();
    ImPeer(const ImPeer&) = delete;
    ImPeer& operator=(const ImPeer&) = delete;

    // False when the peer could not be started (the reason is in why()).
    bool started() const { return controlFd_ >= 0; }
    const std::string& why() const { return why_; }
    int dataPort() const { return dataPort_; }

    // Sends one order (a JSON object) and returns true when the peer accepted it.
    bool order(const std::string& json);

    // The number of events written so far: a mark from which later calls may count.
    size_t mark() const;
    // The events written so far (from the mark `since` on) whose "event" is `kind`, in order.
    std::vector<std::string> events(const std::string& kind, size_t since = 0) const;
    // The "request" events of one command.
    std::vector<std::string> requests(int command, size_t since = 0) const;
    int count(const std::string& kind, size_t since = 0) const { return int(events(kind, since).size()); }
    // Everything the peer wrote, for a failure message.
    std::string transcript() const;

private:
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    int controlFd_ = -1;
    int dataPort_ = 0;
    std::string why_;
};

}  // namespace imtest
