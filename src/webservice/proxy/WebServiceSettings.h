// How the client talks to the web service: time-outs and the trust of https endpoints.
#pragma once

#include <cstdint>
#include <string>

namespace kvws {

// How the proxy talks to the service. Each time-out bounds one socket operation (one
// connect, one write, one read), not a whole call; 0 means no limit.
struct WebServiceSettings {
    uint32_t connectTimeoutMs = 7000;
    uint32_t sendTimeoutMs = 7000;
    uint32_t recvTimeoutMs = 7000;
    // https only: PEM file of the certificate authorities to trust; empty trusts the
    // system's store. The server's certificate and host name are always checked.
    std::string caFile;
};

}  // namespace kvws
