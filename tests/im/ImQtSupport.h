// Qt helpers of the contact client's tests: running the main loop until a condition holds,
// and catching the client's log lines.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace imtest {

// Runs the Qt main loop until `done` holds or `limit` passes; true when it held.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Runs the Qt main loop for `span`: for checks that something does not happen meanwhile.
void spinFor(std::chrono::milliseconds span);

// Keeps every Qt log line written while it exists (from any thread); the handler it replaced
// comes back on destruction.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines that contain `text`.
    int count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    // Every line, one per row, for a failure message.
    std::string all() const;
    void clear();
};

}  // namespace imtest
