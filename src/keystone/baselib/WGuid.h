// The 16-byte identifier of classes, interfaces and categories (COM layout, little-endian
// integers). Compared as 16 raw bytes. Defined here, below the framework, so the base
// library's GUID maker and text forms can use it.
#pragma once

#include <cstdint>

struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

static_assert(sizeof(_GUID) == 16, "_GUID is 16 bytes");

namespace WBASELIB {

// Makes an identifier unique within this process run (not a standard random identifier):
// Data1 the time in seconds, Data2 the process id, Data3 and the last four bytes of Data4
// random, the first four bytes of Data4 a process-wide counter starting at 1.
// 0, or 0x80004003 for a null `guid`. Safe from any thread.
int32_t CoCreateGuid(_GUID* guid);

}  // namespace WBASELIB
