/*
 * Applies a log setting by splitting its text at commas and handing each item to LogWriter, after
 * detaching all writers.
 */
#include "appshare/rfb/params/LogParameter.h"

#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/util.h"

namespace rfb {

LogParameter::LogParameter(const char* name_, const char* desc_, const char* v, Configuration* conf)
    : StringParameter(name_, desc_, v, conf) {}

bool LogParameter::setParam(const char* v) {
    if (immutable) return true;
    LogWriter::setLogParams("*::0");
    StringParameter::setParam(v);
    // strSplit frees and replaces rest at each step, so the walk uses a copy; rest becomes null
    // after the last item, which ends the loop.
    char* rest = strDup(value);
    bool ok = true;
    while (rest) {
        char* item = nullptr;
        strSplit(rest, ',', &item, &rest);
        if (item[0] && !LogWriter::setLogParams(item)) ok = false;
        strFree(item);
        if (!ok) break;
    }
    strFree(rest);
    return ok;
}

void LogParameter::setDefault(const char* v) {
    def_value = v;
    setParam(v);
}

}  // namespace rfb
