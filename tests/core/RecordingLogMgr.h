// A levelled-log manager that keeps every finished line in memory, for tests that check
// what a component logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keystone/baselib/PNLogMessage.h"

namespace kvtest {

class RecordingLogMgr : public Plenova::ILogMgr {
public:
    static constexpr int64_t kLoggerId = 1;

    std::vector<std::string> lines;

    // True when a line contains `part`.
    bool has(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    int64_t RegisterLogger(const Plenova::LoggerParam&, Plenova::LogLevel) override { return kLoggerId; }
    int32_t UnregisterLogger(int64_t) override { return 0; }
    void WriteLog(int64_t, const char* text, uint32_t length, Plenova::LogLevel) override {
        lines.emplace_back(text, length);
    }
    void SetLogLevel(int64_t, Plenova::LogLevel) override {}
    Plenova::LogLevel GetLogLevel(int64_t) override { return Plenova::LEVEL_INFO; }
    void SetLogSaveDays(uint32_t) override {}
    Plenova::ILogMessage* CreateLogMsg(int64_t id, Plenova::LogLevel level, const char* file,
                                       uint32_t line) override {
        return new Plenova::LogMessage(this, id, level, "", file, line);
    }
    void SetGlobalIdentity(const char*) override {}
};

}  // namespace kvtest
