// The registration entries the framework registers when it starts, in order. The program
// installs the entries of the modules it links (FrameWork, SessionManager, AppShare,
// WAVDevice, WMultiAVMP, FileMP, FileManager, MultiWhiteBoard); until it does, only the
// framework module's own entry is listed. The modules live in libraries built after the
// framework, so the full list can only be composed where all of them are linked.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

struct ComponentEntryTable {
    const ComponentEntry* entries;
    int32_t count;
};

// The entries installed now (the built-in list when none was installed).
ComponentEntryTable FWGetComponentEntrys();

extern "C" {

// Installs the entries the next start registers, copied in their order; (null, 0) restores
// the built-in list. Call it on the starting thread while the framework is not started
// (0x8000FFFF otherwise). A null list with a count gives 0x80004003, a negative count or a
// null entry 0x80070057.
HRESULT FWSetComponentEntrys(const ComponentEntry* entries, int32_t count);

}  // extern "C"
