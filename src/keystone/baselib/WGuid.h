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
