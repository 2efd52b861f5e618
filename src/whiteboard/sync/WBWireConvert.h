// How engine values travel in the whiteboard document: colours as 0x00BBGGRR (red in the low
// byte, no alpha), object kinds as stroke types, pages counted from 1.
#pragma once

#include <cstdint>

#include "whiteboard/engine/WBTypes.h"

namespace wbsync {

// The engine's marker stroke; every other kind travels as a pen stroke.
constexpr int kMarkerKind = 3;
constexpr int kPenKind = 0;
constexpr int kPenType = 3;
constexpr int kMarkerType = 4;

inline int WireColor(uint32_t rgba) {
    const korvani::Color_t c = korvani::UnpackRgba(rgba);
    return c.b << 16 | c.g << 8 | c.r;
}

// Opaque.
inline int EngineColor(int wire) {
    const uint32_t c = uint32_t(wire);
    return int(korvani::PackRgba(int32_t(c & 0xFFu), int32_t((c >> 8) & 0xFFu), int32_t((c >> 16) & 0xFFu), 255));
}

inline int WireType(int kind) {
    return kind == kMarkerKind ? kMarkerType : kPenType;
}

// -1 for a type that is no stroke.
inline int EngineKind(int type) {
    return type == kMarkerType ? kMarkerKind : type == kPenType ? kPenKind : -1;
}

// Wrapping, so that no value from the server overflows.
inline int PageId(int index) {
    return int(uint32_t(index) + 1u);
}
inline int PageIndex(int id) {
    return int(uint32_t(id) - 1u);
}

}  // namespace wbsync
