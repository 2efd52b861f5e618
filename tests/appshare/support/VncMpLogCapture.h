// Keeps the lines written to the screen-sharing module's "vncmp" log while it lives (it is
// installed as that log, and as the framework log, and removes itself at the end).
#pragma once

#include <string>
#include <vector>

#include "appshare/vncmp/VncMpLog.h"
#include "support/RecordingFrameLog.h"

namespace kvtest {

class VncMpLogCapture {
public:
    VncMpLogCapture() { g_pVncMpLog.store(&log_); }
    ~VncMpLogCapture() { g_pVncMpLog.store(nullptr); }
    VncMpLogCapture(const VncMpLogCapture&) = delete;
    VncMpLogCapture& operator=(const VncMpLogCapture&) = delete;

    std::vector<std::string> lines() { return log_.lines(); }
    // Lines that begin with `prefix`.
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& line : lines())
            if (line.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

private:
    RecordingLog log_;
};

}  // namespace kvtest
