// CPU-load probe; there is no measurement on this platform, so it reports 0.
#pragma once

namespace WBASELIB {

class CCPUUsage {
public:
    CCPUUsage() = default;
    virtual ~CCPUUsage() = default;
    // Always 0.
    int GetCPUUsage();
};

}  // namespace WBASELIB
