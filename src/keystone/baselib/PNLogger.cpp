#include "keystone/baselib/PNLogger.h"

#include "keystone/baselib/PNLogWriter.h"

#include <algorithm>
#include <cstring>

namespace Plenova {

Logger::Logger() : m_records(kRecordBatch), m_queue(kQueueCapacity) {
    m_queue.SetAllocator(&m_records);
}

Logger::~Logger() {
    Uninit();
}

bool Logger::Initialize(ILogMgr* owner, int64_t id, const LoggerParam& param) {
    m_owner.store(owner);
    m_id.store(id);
    SetLoggerParam(param);
    m_threadEnded.store(false);
    m_running.store(true);
    if (StartThread()) return true;
    m_running.store(false);
    return false;
}

void Logger::Uninit() {
    m_running.store(false);
    // A record without text wakes the thread at once instead of after its wait slice.
    if (LogMessageInfo* wake = m_records.Alloc()) {
        wake->length = 0;
        wake->done = nullptr;
        if (!m_queue.PushMsg(wake)) m_records.Free(wake);
    }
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
    LogMessageInfo* record = m_records.Alloc();
    if (!record) return;
    uint32_t n = std::min<uint32_t>(length, sizeof record->text - 1);
    memcpy(record->text, text, n);
    record->text[n] = '\0';
    record->length = n;
    record->level = level;
    WBASELIB::WSemaphore* done = level >= LEVEL_ERROR ? new WBASELIB::WSemaphore(0, 1) : nullptr;
    record->done = done;
    if (!m_queue.PushMsg(record)) {
        FreeRecord(record);
    } else if (!m_running.load() && m_threadEnded.load()) {
        // Stopped meanwhile: nobody else will take this record any more.
        ClearQueue();
    }
    if (done) {
        done->WaitSemaphore(WBASELIB::kWaitForever);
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
    while (m_running.load()) {
        if (LogMessageInfo* record = m_queue.PopMsg(kWaitSliceMs)) FlushLogMessage(record);
    }
    while (LogMessageInfo* record = m_queue.PopMsg(0)) FlushLogMessage(record);
    return 0;
}

void Logger::FlushLogMessage(LogMessageInfo* record) {
    if (record->length > 0) {
        WBASELIB::WAutoLock guard(&m_lock);
        for (ILogWriter* w : m_writers)
            if (w) w->AppendLog(record->text, record->length, record->level);
    }
    FreeRecord(record);
}

void Logger::FreeRecord(LogMessageInfo* record) {
    WBASELIB::WSemaphore* done = record->done;
    record->done = nullptr;
    m_records.Free(record);
    if (done) done->ReleaseSemaphore(1);
}

void Logger::ClearQueue() {
    while (LogMessageInfo* record = m_queue.PopMsg(0)) FreeRecord(record);
}

}  // namespace Plenova
