// A log target for the RFB tests: registered as "test" while it lives, it keeps every message
// as "<log name>: <text>". listen() directs one writer (or "*") to it.
#pragma once

#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/Logger.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kvtest {

class RecordingLogger : public rfb::Logger {
public:
    RecordingLogger() : rfb::Logger("test") { registerLogger(); }
    ~RecordingLogger() override { rfb::LogWriter::setLogParams("*::0"); }

    void write(int /*level*/, const char* logname, const char* text) override {
        lines.push_back(std::string(logname) + ": " + text);
    }
    using rfb::Logger::write;

    void listen(const std::string& writer, int level = rfb::LogWriter::LEVEL_DEBUG) {
        rfb::LogWriter::setLogParams((writer + ":test:" + std::to_string(level)).c_str());
    }
    bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lines;
};

}  // namespace kvtest
