// The file-transfer module's component log "fileMP". The module opens it on the first
// component creation and releases it when the module may unload (FileMPModule.h); the
// transfers write their lines here. Nothing is written while it is not open.
#pragma once

#include <atomic>

class IWLog;

// The open "fileMP" log, or none. Set and cleared by the module's entry points only.
extern std::atomic<IWLog*> g_pFileMPLog;

// One printf-style line into the "fileMP" log.
void FileMPLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
