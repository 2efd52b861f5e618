// An Xvfb server of its own for a test: a display number nobody holds, screens of the given
// size and depth 24 (one unless asked), reached over its Unix socket only. It writes nowhere the test's
// output goes, ends with the test process even when that one crashes, and is stopped on destruction. Tests
// that cannot get one are skipped, not passed.
#pragma once

#include <sys/types.h>

#include <string>

namespace kvtest {

class XvfbDisplay {
public:
    // `screens` X screens of that size (:N.0, :N.1, ...).
    XvfbDisplay(int width = 1920, int height = 1080, int screens = 1);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // True once the server accepts connections.
    bool ready() const { return !name_.empty(); }
    // ":N", the value for DISPLAY; empty when not ready.
    const std::string& name() const { return name_; }

private:
    void Stop();
    bool Claim(int display);
    void Release();

    pid_t pid_ = -1;
    int claim_ = -1;  // the flock that keeps the number this program's while its server runs
    std::string name_;
};

}  // namespace kvtest
