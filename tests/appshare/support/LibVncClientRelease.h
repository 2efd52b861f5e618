// Frees an rfbClient of libvncclient in the peer tests: the library leaves the framebuffer
// and the cursor shape to the application, and the JPEG decompressor of its Tight decoder
// to nobody.
#pragma once

#include <rfb/rfbclient.h>

#include <cstdlib>

namespace kvtest {

// libvncclient's own JPEG decompressor (behind its Tight decoder), which its clean-up leaves.
extern "C" int tjDestroy(void* handle);

inline void releaseClient(rfbClient* client) {
    if (client->tjhnd) tjDestroy(client->tjhnd);
    client->tjhnd = nullptr;
    std::free(client->frameBuffer);
    std::free(client->rcSource);
    std::free(client->rcMask);
    client->frameBuffer = nullptr;
    client->rcSource = client->rcMask = nullptr;
    rfbClientCleanup(client);
}

}  // namespace kvtest
