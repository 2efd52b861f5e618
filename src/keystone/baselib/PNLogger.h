// One registered levelled logger: a bounded queue of finished lines and a thread that passes
// each line to the logger's writers (file, console, debug output). Loggers are made by the
// manager on registration and reached by other code only through Plenova::ILogMgr.
//
// Threads: the manager creates, initialises and uninitialises a logger; AppendLog may be
// called from any thread; the writers run only on the logger's own thread, under its lock.
#pragma once

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WSemaphore.h"
#include "keystone/baselib/WThread.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Plenova {

class ILogger {
public:
    // Stores owner and id, applies the parameters and starts the logger thread; true when it runs.
    virtual bool Initialize(ILogMgr* owner, int64_t id, const LoggerParam& param) = 0;
    // Stops the thread after it wrote every queued line, frees what is left, deletes the writers.
    virtual void Uninit() = 0;
    // Queues one line; an ERROR or FATAL line returns only once it was written (or dropped).
    virtual void AppendLog(const char* text, uint32_t length, LogLevel level) = 0;
    virtual void SetLoggerID(int64_t id) = 0;
    // Copies the parameters; creates the writers of newly set mode bits and deletes those of
    // cleared bits. A writer that already exists keeps its parameters.
    virtual void SetLoggerParam(const LoggerParam& param) = 0;
    virtual int64_t GetLoggerID() = 0;
    virtual std::string GetLoggerName() = 0;

protected:
    ~ILogger() = default;
};

class Logger : public ILogger, public WBASELIB::WThread {
public:
    // Lines waiting beyond this many are dropped.
    static constexpr uint32_t kQueueCapacity = 10000;
    static constexpr uint32_t kRecordBatch = 10;
    // How long the thread waits for a line before it looks at its running flag again.
    static constexpr uint32_t kWaitSliceMs = 100;

    struct LogMessageInfo {
        char text[4096];
        uint32_t length;
        LogLevel level;
        // Set only for ERROR and FATAL: the logging thread waits on it until the line is written.
        WBASELIB::WSemaphore* done;
    };

    Logger();
    ~Logger() override;

    bool Initialize(ILogMgr* owner, int64_t id, const LoggerParam& param) override;
    void Uninit() override;
    void AppendLog(const char* text, uint32_t length, LogLevel level) override;
    void SetLoggerID(int64_t id) override { m_id.store(id); }
    void SetLoggerParam(const LoggerParam& param) override;
    int64_t GetLoggerID() override { return m_id.load(); }
    std::string GetLoggerName() override;

    uint32_t ThreadProcEx() override;

private:
    void FlushLogMessage(LogMessageInfo* record);
    void FreeRecord(LogMessageInfo* record);
    // Frees every queued record without writing it.
    void ClearQueue();

    std::atomic<ILogMgr*> m_owner{nullptr};
    std::atomic<int64_t> m_id{0};
    LoggerParam m_param;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_threadEnded{false};
    ILogWriter* m_writers[3] = {nullptr, nullptr, nullptr};
    WBASELIB::WElementAllocator<LogMessageInfo> m_records;
    WBASELIB::WMsgQueue<LogMessageInfo> m_queue;
    WBASELIB::WLock m_lock;
};

}  // namespace Plenova
