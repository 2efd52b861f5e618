// Frees an rfbClient of libvncclient in the peer tests: the library leaves the framebuffer
// and the cursor shape to the application.
#pragma once

#include <rfb/rfbclient.h>

#include <cstdlib>

namespace kvtest {

inline void releaseClient(rfbClient* client) {
    std::free(client->frameBuffer);
    std::free(client->rcSource);
    std::free(client->rcMask);
    client->frameBuffer = nullptr;
    client->rcSource = client->rcMask = nullptr;
    rfbClientCleanup(client);
}

}  // namespace kvtest
