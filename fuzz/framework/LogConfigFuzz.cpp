// "LogConfig.xml" lies beside the program and sets the level of every named logger: whatever
// the file holds, reading it must stay inside what was read, and a level it applies to a
// registered logger must be one of the five levels (out-of-range values fall back to the
// default), reported to the logger's module once per change.
//
// Input: the text of "LogConfig.xml".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../ScratchDir.h"
#include "keystone/framework/LogCenter.h"

namespace {

int g_changes = 0;

void OnLevel(LogCfg cfg) {
    if (cfg.level < Plenova::LEVEL_INFO || cfg.level > Plenova::LEVEL_FATAL) {
        std::fprintf(stderr, "level %d applied\n", int(cfg.level));
        std::abort();
    }
    ++g_changes;
}

// Loggers of the kinds the program registers; their files go to the scratch folder.
LogCenter* Setup() {
    fuzzfiles::ScratchDir& dir = fuzzfiles::Scratch();
    auto* center = new LogCenter(nullptr, nullptr);
    center->NonDelegatingAddRef();
    center->Init((dir.path() + "LogConfig.xml").c_str(), dir.path().c_str(), true);
    for (const char* name : {"Keystone", "avnet", "SessionManager", "vncmp", "AVDevice"})
        center->RegisterLogger(name, 0, Plenova::LEVEL_TRACE, &OnLevel);
    return center;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static LogCenter* center = Setup();
    fuzzfiles::ScratchDir& dir = fuzzfiles::Scratch();
    dir.Write("LogConfig.xml", std::string(reinterpret_cast<const char*>(data), size));
    if (center->ReadLogCfgFile()) center->CheckLogConfig();
    // Applying the same file again changes nothing.
    const int changes = g_changes;
    if (center->ReadLogCfgFile()) center->CheckLogConfig();
    if (g_changes != changes) {
        std::fprintf(stderr, "the same file changed levels twice\n");
        std::abort();
    }
    return 0;
}
