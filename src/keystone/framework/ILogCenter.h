// The log configuration service as components see it: the levelled-log manager and the
// registration of named loggers whose levels "LogConfig.xml" may set.
#pragma once

#include "keystone/baselib/PNLog.h"
#include "keystone/framework/Unknown.h"

#include <cstdint>

// Passed to a logger's level-change callback.
struct LogCfg {
    int64_t id;
    Plenova::LogLevel level;
};

using LogLevelCallback = void (*)(LogCfg);

class ILogCenter : public IUnknown {
public:
    // The levelled-log manager (no reference is added); null before Init and after Uninit.
    virtual Plenova::ILogMgr* GetLogMgr() = 0;
    // Registers `name` with the manager (file, console, debug bits in `mode`) and applies a
    // configured level at once. Returns the logger id, 0 on failure. `callback` (may be null)
    // hears every later level change, on the thread that makes it.
    virtual int64_t RegisterLogger(const char* name, int mode, Plenova::LogLevel level,
                                   LogLevelCallback callback) = 0;
    // Stops and forgets the logger; 0 and unknown ids do nothing. Returns 0.
    virtual HRESULT UnregisterLogger(int64_t id) = 0;

protected:
    ~ILogCenter() = default;
};

// Told when a watched file changed.
class IFileUpdateNotify {
public:
    virtual void OnFileUpdate(const char* path) = 0;

protected:
    ~IFileUpdateNotify() = default;
};
