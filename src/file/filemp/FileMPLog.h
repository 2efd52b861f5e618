// The file-transfer module's component log "fileMP". The logs belong to the framework's log
// allocator, which destroys them with the framework; so the log is held only while FileMP
// components live (each is released before its framework goes): the first one opens it
// through its factory, the last one releases it. Nothing is written while it is not open.
#pragma once

#include <atomic>

class IWLog;
class IComponentFactory;

// The open "fileMP" log, or none. Changed only by FileMPLogAttach and FileMPLogDetach.
extern std::atomic<IWLog*> g_pFileMPLog;

// A component is made: opens the log (level 3, to a file) through `factory` when none is
// open. May be null.
void FileMPLogAttach(IComponentFactory* factory);
// A component is gone: the last one releases the log.
void FileMPLogDetach();

// One printf-style line into the "fileMP" log.
void FileMPLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
