// The thresholds of the parameter adjusters, one set per media type, process-wide: the
// defaults, overwritten by what "qos.data" in the data folder holds. Readers take a copy.
#pragma once

#include <cstdint>
#include <string>

struct AVQosState;

namespace WMultiAVMP {

struct AutoAdjustThresholds {
    int32_t autoadjust;
    // A good state: nothing above these.
    int32_t goodFecPlr;
    int32_t goodPlr;
    int32_t goodBovr;
    int32_t goodBFecPlr;
    int32_t goodBPlr;
    int32_t goodCount;
    int32_t goodCpu;  // highest CPU usage for raising (video)
    double upScale;
    // A bad state: overloaded receivers above this.
    int32_t badBovr;
    int32_t badCount;
    double downScale;
};

// Counts one state: an overloaded one is bad; otherwise good when within every good limit,
// and, on its own, bad when overloaded receivers exceed the bad limit.
void CountQosState(const AutoAdjustThresholds& t, const AVQosState& state, uint32_t& good, uint32_t& bad);

class CAVAutoAdjustParam {
public:
    // The defaults (once per process).
    static void InitParam();
    // Reads "qos.data" from the data folder; values present overwrite, the rest stay.
    static void LoadParam();
    // Reads `path` in the same way; false when it is missing or not a well-formed document.
    static bool LoadFile(const std::string& path);
    // Back to the defaults (tests).
    static void ResetParam();
    static AutoAdjustThresholds Audio();
    static AutoAdjustThresholds Video();
};

}  // namespace WMultiAVMP
