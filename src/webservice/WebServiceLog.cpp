/*
 * Passes printf-style arguments on to the framework log, whose pointer is loaded once so that
 * check and use agree.
 */
#include "webservice/WebServiceLog.h"

#include <cstdarg>

#include "keystone/framework/FrameLog.h"

namespace kvws {

void WebServiceLog(const char* format, ...) {
    IWLog* log = g_pFrameLog.load();
    if (log == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace kvws
