// A named log source of the RFB code, normally one file-level static per class. A message
// reaches the writer's logger only when one is set and its level is at most the writer's.
//
// Threads: writers and loggers are made before the worker threads start; `write` may then be
// called from any thread, and `setLogParams` (the "Log" parameter) from the sharer's thread.
#pragma once

#include <atomic>
#include <cstdarg>

namespace rfb {

class Logger;

class LogWriter {
public:
    // `name` is held by pointer and must outlive the writer.
    explicit LogWriter(const char* name);
    ~LogWriter();

    void setLog(Logger* logger) { m_log.store(logger); }
    void setLevel(int level) { m_level.store(level); }
    int getLevel() const { return m_level.load(); }
    const char* getName() const { return m_name; }

    void write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void debug(const char* format, ...) __attribute__((format(printf, 2, 3)));

    static constexpr int LEVEL_ERROR = 0;
    static constexpr int LEVEL_INFO = 30;
    static constexpr int LEVEL_DEBUG = 100;

    // The writer of that name (without regard to case), none when absent.
    static LogWriter* getLogWriter(const char* name);
    // "  " and the writers' names separated by ", ", then a line feed, to the standard error
    // output; `width` is not used for wrapping.
    static void listLogWriters(int width = 79);
    // Applies one "<log>:<target>:<level>" item; "*" names every writer, an empty target
    // detaches. Problems are reported on the standard error output.
    static bool setLogParams(const char* params);

private:
    friend class Logger;
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    void vwrite(int level, const char* format, va_list ap);
    // Detaches `logger` from every writer that uses it.
    static void forgetLogger(Logger* logger);

    const char* m_name;
    std::atomic<int> m_level{0};
    std::atomic<Logger*> m_log{nullptr};
    LogWriter* m_next;
    static LogWriter* log_writers;
};

}  // namespace rfb
