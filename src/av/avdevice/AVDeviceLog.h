// The device module's log ("AVDevice"): the module installs it when it opens it; until then,
// and after it is released, lines go nowhere. Safe from any thread.
#pragma once

class IWLog;

namespace WAVDevice {

// Prints one line to the module log without a level test (RealPrintA2).
void WLogPrintA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WLogPrintW(const wchar_t* format, ...);
// Installs the module log (borrowed; null removes it).
void SetModuleLog(IWLog* log);

}  // namespace WAVDevice
