// Comparison of class, interface and category identifiers: always the 16 raw bytes.
#pragma once

#include <cstring>

#include "keystone/baselib/WGuid.h"

inline bool operator==(const _GUID& a, const _GUID& b) {
    return std::memcmp(&a, &b, sizeof(_GUID)) == 0;
}
inline bool operator!=(const _GUID& a, const _GUID& b) {
    return !(a == b);
}
