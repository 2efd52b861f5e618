#include "keystone/baselib/PNLogger.h"

#include "keystone/baselib/PNLogWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Plenova {

void Logger::LogMessageInfo::SetText(const char* text, uint32_t n) {
    n = std::min(n, kTextBytes - 1);
    if (n >= kInlineText && !block) block = new (std::nothrow) char[kTextBytes];
    if (n >= kInlineText && !block) n = kInlineText - 1;
    char* to = n < kInlineText ? inlineText : block;
    memcpy(to, text, n);
    to[n] = '\0';
    length = n;
}

Logger::Logger() : m_queue(kQueueCapacity, kRecordBatch, true) {}

Logger::~Logger() {
    Uninit();
}

bool Logger::Initialize(ILogMgr* owner, int64_t id, const LoggerParam& param) {
    m_owner.store(owner);
    m_id.store(id);
    SetLoggerParam(param);
    m_threadEnded.store(false);
    m_running.store(true);
    SetThreadName("LogWriter");
    if (StartThread()) return true;
    m_running.store(false);
    return false;
}

void Logger::Uninit() {
    m_running.store(false);
    // A record without text wakes the thread at once instead of after its wait slice.
    m_queue.Push([](LogMessageInfo& wake) {
        wake.length = 0;
        wake.done = nullptr;
    });
    StopThread();
    m_threadEnded.store(true);
    ClearQueue();
    WBASELIB::WAutoLock guard(&m_lock);
    for (ILogWriter*& w : m_writers) {
        delete w;
        w = nullptr;
    }
    m_param = LoggerParam();
}

void Logger::AppendLog(const char* text, uint32_t length, LogLevel level) {
    if (!text || !m_running.load()) return;
    WBASELIB::WSemaphore* done = level >= LEVEL_ERROR ? new WBASELIB::WSemaphore(0, 1) : nullptr;
    const bool queued = m_queue.Push([&](LogMessageInfo& record) {
        record.SetText(text, length);
        record.level = level;
        record.done = done;
    });
    if (queued && !m_running.load() && m_threadEnded.load()) {
        // Stopped meanwhile: nobody else will take this record any more.
        ClearQueue();
    }
    if (done) {
        // A line that was not queued is dropped at once.
        if (queued) done->WaitSemaphore(WBASELIB::kWaitForever);
        delete done;
    }
}

void Logger::SetLoggerParam(const LoggerParam& param) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_param = param;
    const uint32_t bits[3] = {LOGGER_MODE_FILE, LOGGER_MODE_CONSOLE, LOGGER_MODE_DEBUG};
    for (int i = 0; i < 3; ++i) {
        if ((param.mode & bits[i]) && !m_writers[i]) {
            if (LogWriterFactory* factory = LogWriterFactory::GetInstance())
                m_writers[i] = factory->CreateLogWriter(bits[i], param);
        } else if (!(param.mode & bits[i]) && m_writers[i]) {
            delete m_writers[i];
            m_writers[i] = nullptr;
        }
    }
}

std::string Logger::GetLoggerName() {
    WBASELIB::WAutoLock guard(&m_lock);
    return std::string(m_param.name, strnlen(m_param.name, sizeof m_param.name));
}

uint32_t Logger::ThreadProcEx() {
    // The thread takes every queued record at once and gives the written ones back with its
    // next take: a busy logger takes the queue's lock once per run of lines, not per line.
    using Run = WBASELIB::WNodeQueue<LogMessageInfo>::Taken;
    Run written;
    auto flush = [this](Run run) {
        for (LogMessageInfo* r = run.first; r; r = Run::Next(r)) FlushLogMessage(r);
    };
    while (m_running.load()) {
        written = m_queue.PopAll(kWaitSliceMs, written);
        flush(written);
    }
    for (;;) {
        written = m_queue.PopAll(0, written);
        if (!written.first) break;
        flush(written);
    }
    return 0;
}

void Logger::FlushLogMessage(LogMessageInfo* record) {
    if (record->length > 0) {
        WBASELIB::WAutoLock guard(&m_lock);
        for (ILogWriter* w : m_writers)
            if (w) w->AppendLog(record->Text(), record->length, record->level);
    }
    // The writer of an ERROR or FATAL line goes on once its line is written.
    WBASELIB::WSemaphore* done = record->done;
    record->done = nullptr;
    if (done) done->ReleaseSemaphore(1);
}

void Logger::ClearQueue() {
    m_queue.Clear([](LogMessageInfo& record) {
        if (record.done) record.done->ReleaseSemaphore(1);
        record.done = nullptr;
    });
}

}  // namespace Plenova
