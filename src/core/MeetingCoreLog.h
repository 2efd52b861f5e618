// Lines of the conference core go to the framework's component log ("MeetingCore"), once it
// exists; before that nothing is logged.
#pragma once

#include "keystone/framework/FrameLog.h"

// Wide printf format; "%d" and "%08x" as in printf.
template <typename... Args>
inline void MeetingCoreLog(const wchar_t* format, Args... args) {
    if (IWLog* log = g_pFrameLog.load()) log->RealPrintW(format, args...);
}
