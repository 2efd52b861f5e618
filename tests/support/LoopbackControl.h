// The test side of a peer's control port (service/servers/control_port.py): a loopback TCP
// connection and one command line answered by one line.
#pragma once

#include <chrono>
#include <string>

namespace kvtest {

// A TCP connection to 127.0.0.1:port; -1 when refused.
int connectLoopback(int port);
// Sends `command` and a newline on a line-based connection (the control port of a peer under
// tests/peers/) and returns the answer's line without its newline; "" when none came within
// `limit`. Whatever follows that line stays unread for the next command.
std::string controlLine(int fd, const std::string& command,
                        std::chrono::milliseconds limit = std::chrono::seconds(3));

}  // namespace kvtest
