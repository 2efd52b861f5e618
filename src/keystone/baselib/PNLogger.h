// One registered levelled logger: a bounded queue of finished lines and a thread that passes
// each line to the logger's writers (file, console, debug output). Loggers are made by the
// manager on registration and reached by other code only through Plenova::ILogMgr.
//
// Threads: the manager creates, initialises and uninitialises a logger; AppendLog may be
// called from any thread; the writers run only on the logger's own thread, under its lock.
#pragma once

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNodeQueue.h"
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

    // One queued line. Most lines fit the record itself; a longer one (up to 4095 bytes) goes
    // to a 4096-byte block that the record makes the first time it needs one and keeps for
    // its later lines, so queued lines stay small in memory and nothing is allocated per line.
    struct LogMessageInfo {
        static constexpr uint32_t kInlineText = 488;
        static constexpr uint32_t kTextBytes = 4096;
        uint32_t length = 0;
        LogLevel level = LEVEL_TRACE;
        // Set only for ERROR and FATAL: the logging thread waits on it until the line is written.
        WBASELIB::WSemaphore* done = nullptr;
        char* block = nullptr;
        char inlineText[kInlineText];

        LogMessageInfo() = default;
        ~LogMessageInfo() { delete[] block; }
        LogMessageInfo(const LogMessageInfo&) = delete;
        LogMessageInfo& operator=(const LogMessageInfo&) = delete;
        // Copies at most 4095 bytes (what fits, when no block can be had) and a terminator.
        void SetText(const char* text, uint32_t length);
        const char* Text() const { return length < kInlineText ? inlineText : block; }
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
    // Passes the record to the writers and releases its writer; the record itself goes back
    // with the thread's next pop.
    void FlushLogMessage(LogMessageInfo* record);
    // Frees every queued record without writing it.
    void ClearQueue();

    std::atomic<ILogMgr*> m_owner{nullptr};
    std::atomic<int64_t> m_id{0};
    LoggerParam m_param;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_threadEnded{false};
    ILogWriter* m_writers[3] = {nullptr, nullptr, nullptr};
    // The queued lines and their records under one lock: a statement takes it once.
    WBASELIB::WNodeQueue<LogMessageInfo> m_queue;
    WBASELIB::WLock m_lock;
};

}  // namespace Plenova
