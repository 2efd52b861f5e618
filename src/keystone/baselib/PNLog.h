// The levelled log of the framework: the manager interface, the message interface and the
// statement macro. A module logs through a manager pointer and a logger id:
//
//     PN_LOG(mgr, loggerId, Plenova::LEVEL_TRACE, "connected to %s", host);
//
// A statement below the logger's level formats nothing; an ERROR or FATAL statement returns
// only when its line has been written.
#pragma once

#include "keystone/baselib/PNLogTypes.h"

#include <cstdarg>
#include <cstdint>
#include <ostream>

namespace Plenova {

class LogStream;

// One line under construction; deleting it hands the line to the manager.
class ILogMessage {
public:
    virtual ~ILogMessage() = default;
    // printf-style text, cut to what the line can hold.
    virtual void Fill(const char* format, va_list args) = 0;
    // Wide printf-style text, written as UTF-8.
    virtual void Fill(const wchar_t* format, va_list args) = 0;
    virtual void Fill(IPrintableObject& object) = 0;
    // The line as an output stream; writing never fails, text that does not fit is dropped.
    virtual LogStream& Stream() = 0;
};

// The process-wide manager of loggers. Every operation may be called from any thread.
class ILogMgr {
public:
    // Registers a logger by name; returns its id, 0 on failure. A name already registered
    // returns that logger's id and ignores `param` and `level`.
    virtual int64_t RegisterLogger(const LoggerParam& param, LogLevel level) = 0;
    // Stops the logger (its queued lines are written first) and forgets it.
    virtual int32_t UnregisterLogger(int64_t id) = 0;
    // Queues one finished line; an unknown id drops it. No level test.
    virtual void WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) = 0;
    virtual void SetLogLevel(int64_t id, LogLevel level) = 0;
    // The logger's level; LEVEL_FATAL for 0 and for ids that are not registered.
    virtual LogLevel GetLogLevel(int64_t id) = 0;
    // Age in days at which the clean-up deletes a dated log folder.
    virtual void SetLogSaveDays(uint32_t days) = 0;
    // A new line with the current time and the caller's file and line; the caller deletes it.
    virtual ILogMessage* CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) = 0;
    // Text written at the start of every later line (at most 511 bytes); null is ignored.
    virtual void SetGlobalIdentity(const char* identity) = 0;

protected:
    ~ILogMgr() = default;
};

// Passes the format and its arguments to the message's narrow Fill; a null message is ignored.
void FillLogMessage(ILogMessage** message, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Plenova

// One log statement through `mgr` and `id`; does nothing without a manager, with id 0 or
// below the logger's level (its arguments are then not evaluated).
#define PN_LOG(mgr, id, level, ...)                                                          \
    do {                                                                                     \
        ::Plenova::ILogMgr* pnLogMgr_ = (mgr);                                               \
        const int64_t pnLogId_ = (id);                                                       \
        const ::Plenova::LogLevel pnLogLevel_ = (level);                                     \
        if (pnLogMgr_ && pnLogId_ != 0 && pnLogMgr_->GetLogLevel(pnLogId_) <= pnLogLevel_) { \
            ::Plenova::ILogMessage* pnLogMsg_ =                                              \
                pnLogMgr_->CreateLogMsg(pnLogId_, pnLogLevel_, __FILE__, __LINE__);          \
            ::Plenova::FillLogMessage(&pnLogMsg_, __VA_ARGS__);                              \
            delete pnLogMsg_;                                                                \
        }                                                                                    \
    } while (0)
