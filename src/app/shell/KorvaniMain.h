// The program's entry: the single-instance guard, then the application object, its start-up
// and its event loop. The program's main fills the window table and the framework's module
// table, then calls this.
#pragma once

#include <cstdint>

#include "app/shell/KorvaniSeams.h"
#include "keystone/framework/ComponentEntrys.h"

struct WindowFactory;

// The key of the single-instance guard.
extern const char* const kKorvaniRunGuardKey;

// Returns the process's exit code: 0 when another instance runs (after sending it
// "forward"), -1 when the start-up fails (no event loop), else the event loop's result.
// `windows` makes the windows of the later libraries (not owned; it outlives the call).
int korvaniMain(int argc, char** argv, const WindowFactory& windows,
                const KorvaniSeams& seams = KorvaniSeams{});

// Installs the framework's own modules (framework, session manager), the `extra` modules
// that the program links and the framework's network service; call it before the framework
// starts.
void installFrameworkModules(const ComponentEntry* extra = nullptr, int32_t extraCount = 0);
