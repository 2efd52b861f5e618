// The development probe's file as a run reads it (KORVANI_PROBE, written by the program once a
// second): the main loop's turn histogram, the marks of events the program passed, and per
// video tile its frame counts and the times of its first shown pictures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "E2eRig.h"

namespace e2e {

struct ProbeTile {
    uint32_t user = 0;
    bool visible = false;
    Rect rect;
    int drawW = 0, drawH = 0;
    double written = 0, decoded = 0, converted = 0, shown = 0;
    // Monotonic ms of each new picture painted, the first ones the program keeps.
    std::vector<uint64_t> shownMs;
};

struct ProbeRecord {
    bool ok = false;
    double tMs = 0;
    double turns = 0;
    std::vector<double> buckets;
    std::map<std::string, std::vector<uint64_t>> marks;
    std::map<uint32_t, ProbeTile> tiles;
};

// The record in `path`; not ok when the file is missing or not yet whole.
ProbeRecord readProbe(const std::string& path);

// The longest wait for a new picture over `spanMs` after the first of `shownMs`, as of the
// record's time `nowMs` (a wait still open counts up to the end of the span); -1 while the span
// has not passed or no picture was shown.
double longestGapMs(const std::vector<uint64_t>& shownMs, uint64_t spanMs, double nowMs);

}  // namespace e2e
