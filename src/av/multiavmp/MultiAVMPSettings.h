// Process-wide settings of the media transport that tests change; the defaults are the
// component's own. Set them before a component logs in.
#pragma once

#include <cstdint>

namespace WMultiAVMP {

struct MultiAVMPSettings {
    // Local address of the shared audio and video UDP listens, first octet in the lowest
    // byte; 0 = any local address. Tests keep them on loopback.
    uint32_t udpListenIp = 0;
    // The listens take the first free port from here on.
    uint16_t udpFirstPort = 10000;
    uint16_t udpLastPort = 19999;
};

void SetMultiAVMPSettings(const MultiAVMPSettings& settings);
MultiAVMPSettings GetMultiAVMPSettings();

}  // namespace WMultiAVMP
