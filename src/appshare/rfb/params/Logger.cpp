/*
 * Keeps the registered loggers in a linked list and turns a printf-style message into plain text
 * for the target's own virtual write.
 */
#include "appshare/rfb/params/Logger.h"

#include "appshare/rfb/params/LogWriter.h"

#include <strings.h>

#include <cstdio>

namespace rfb {

Logger* Logger::loggers = nullptr;

Logger::Logger(const char* name) : m_name(name) {}

Logger::~Logger() {
    for (Logger** link = &loggers; *link; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
    // Without this, writers would keep a pointer to the destroyed logger.
    LogWriter::forgetLogger(this);
}

void Logger::write(int level, const char* logname, const char* format, va_list ap) {
    char buf[kMaxMessage];
    std::vsnprintf(buf, sizeof(buf) - 1, format, ap);
    buf[sizeof(buf) - 1] = 0;
    write(level, logname, buf);
}

void Logger::registerLogger() {
    // Linking the list's head a second time would make it its own successor, and a walk past it
    // would never end.
    if (registered) return;
    registered = true;
    m_next = loggers;
    loggers = this;
}

Logger* Logger::getLogger(const char* name) {
    for (Logger* l = loggers; l; l = l->m_next)
        if (strcasecmp(l->m_name, name) == 0) return l;
    return nullptr;
}

void Logger::listLoggers() {
    for (Logger* l = loggers; l; l = l->m_next) std::printf("  %s\n", l->m_name);
}

}  // namespace rfb
