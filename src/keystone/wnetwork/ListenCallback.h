// What the listen manager hands the TCP manager for each accepted connection, and the
// TCP manager's side of that hand-over.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"

namespace WNET_NETWORK {

// One accepted connection, built by the listen manager.
struct AcceptItem {
    int sock;                   // the accepted descriptor
    WBASE_NOTIFY notify;        // the listening socket's notify target
    uint32_t localIp;           // network byte order
    uint16_t localPort;         // host byte order
    uint32_t remoteIp;          // network byte order
    uint16_t remotePort;        // host byte order
    uint32_t acceptTick;        // ms tick of the accept
    uint32_t acceptTimeout;     // ms the connection may stay silent
    WBASE_NOTIFY threadNotify;  // posts the new socket's events to the accept thread (message 200)
    uint32_t listenId;
};

class IListenCallback {
public:
    virtual ~IListenCallback() = default;
    // A TCP socket id for the connection (the socket is accepting), or 0.
    virtual uint32_t CreateSock(const AcceptItem& item) = 0;
    // accept != 0: the socket becomes its owner's; 0: it is closed.
    virtual uint32_t AcceptSock(uint32_t id, signed char accept) = 0;
};

}  // namespace WNET_NETWORK
