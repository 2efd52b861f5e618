/*
 * Links the log writers into one list and passes their messages on to loggers. The printf-style
 * methods all go through vwrite, which decides before any formatting whether a message is dropped.
 * setLogParams finds writers in the list and changes their logger and level through atomics, so
 * other threads can write meanwhile; the list itself has no lock.
 */
#include "appshare/rfb/params/LogWriter.h"

#include "appshare/rfb/params/Logger.h"
#include "appshare/rfb/params/util.h"

#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rfb {

// Constant initialization sets this before any constructor runs, so static writers in other files
// can link themselves in whatever their order.
LogWriter* LogWriter::log_writers = nullptr;

LogWriter::LogWriter(const char* name) : m_name(name), m_next(log_writers) {
    log_writers = this;
}

LogWriter::~LogWriter() {
    for (LogWriter** link = &log_writers; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

void LogWriter::vwrite(int level, const char* format, va_list ap) {
    // Loaded once, so that the pointer tested is the pointer called even if the setting changes in
    // between.
    Logger* logger = m_log.load();
    if (logger && level <= m_level.load()) logger->write(level, m_name, format, ap);
}

void LogWriter::write(int level, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(level, format, ap);
    va_end(ap);
}

void LogWriter::error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(LEVEL_ERROR, format, ap);
    va_end(ap);
}

void LogWriter::info(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(LEVEL_INFO, format, ap);
    va_end(ap);
}

void LogWriter::debug(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vwrite(LEVEL_DEBUG, format, ap);
    va_end(ap);
}

LogWriter* LogWriter::getLogWriter(const char* name) {
    for (LogWriter* w = log_writers; w; w = w->m_next)
        if (strcasecmp(w->m_name, name) == 0) return w;
    return nullptr;
}

void LogWriter::listLogWriters(int /*width*/) {
    std::fprintf(stderr, "  ");
    for (LogWriter* w = log_writers; w; w = w->m_next)
        std::fprintf(stderr, "%s%s", w->m_name, w->m_next ? ", " : "");
    std::fprintf(stderr, "\n");
}

void LogWriter::forgetLogger(Logger* logger) {
    for (LogWriter* w = log_writers; w; w = w->m_next) {
        // A failed exchange overwrites expected with the writer's current logger, so it is set
        // anew for each writer; one that uses another logger keeps it.
        Logger* expected = logger;
        w->m_log.compare_exchange_strong(expected, nullptr);
    }
}

bool LogWriter::setLogParams(const char* params) {
    char* logName = nullptr;
    char* loggerName = nullptr;
    char* levelText = nullptr;
    // "a:b:30" splits into "a" and "b:30", then the rest into "b" and "30". loggerName can be both
    // source and output because strSplit frees the old strings last.
    const bool parsed =
        strSplit(params, ':', &logName, &loggerName) && strSplit(loggerName, ':', &loggerName, &levelText);
    bool ok = false;
    if (!parsed) {
        std::fprintf(stderr, "failed to parse log params:%s\n", params ? params : "");
    } else {
        const long value = std::strtol(levelText, nullptr, 10);
        // A long may be wider than an int, so 3000000000 is held at INT_MAX instead of wrapping.
        const int level = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
        Logger* logger = nullptr;
        if (loggerName[0]) {
            // An unknown target leaves logger null, so the writers named are detached, just as for
            // an empty target.
            logger = Logger::getLogger(loggerName);
            if (!logger) std::fprintf(stderr, "no logger found! %s\n", loggerName);
        }
        if (std::strcmp(logName, "*") == 0) {
            for (LogWriter* w = log_writers; w; w = w->m_next) {
                w->setLog(logger);
                w->setLevel(level);
            }
            ok = true;
        } else if (LogWriter* w = getLogWriter(logName)) {
            w->setLog(logger);
            w->setLevel(level);
            ok = true;
        } else {
            std::fprintf(stderr, "no logwriter found! %s\n", logName);
        }
    }
    strFree(logName);
    strFree(loggerName);
    strFree(levelText);
    return ok;
}

}  // namespace rfb
