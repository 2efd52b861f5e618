// A log target that writes the RFB log writers' messages into a framework component log.
// `vncmpLogger` is registered under the name "vncmp" when the program starts; the
// screen-sharing module hands it the "vncmp" component log once it has opened it, and the
// "Log" parameter directs writers to it ("*:vncmp:30").
#pragma once

#include "appshare/rfb/params/Logger.h"

#include <atomic>

class IWLog;

namespace rfb {

class ComponentLogger : public Logger {
public:
    // Registers itself under `name` (held by pointer).
    explicit ComponentLogger(const char* name);

    // The component log to write to (borrowed; none drops every message). The owner keeps its
    // reference and calls setLog(nullptr) before releasing it, while no worker thread logs.
    void setLog(IWLog* log) { log_.store(log); }

    // One line "<logname>: <text>" in the component log.
    void write(int level, const char* logname, const char* text) override;
    using Logger::write;

private:
    std::atomic<IWLog*> log_{nullptr};
};

extern ComponentLogger vncmpLogger;

}  // namespace rfb
