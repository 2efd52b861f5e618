/*
 * Registers a log target and forwards its lines, loading the pointer once so that test and call
 * use the same log.
 */
#include "appshare/rfb/params/ComponentLogger.h"

#include "keystone/framework/IWLog.h"

namespace rfb {

ComponentLogger vncmpLogger("vncmp");

ComponentLogger::ComponentLogger(const char* name) : Logger(name) {
    registerLogger();
}

void ComponentLogger::write(int /*level*/, const char* logname, const char* text) {
    if (IWLog* log = log_.load()) log->RealPrintA("%s: %s\n", logname, text);
}

}  // namespace rfb
