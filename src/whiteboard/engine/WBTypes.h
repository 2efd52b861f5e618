// The value types of the whiteboard engine: geometry in integer page units, colours, the pen
// of a drawing object, line styles and the local user's rights on a board.
#pragma once

#include <cstdint>

namespace korvani {

struct Point_t {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool operator==(const Point_t& a, const Point_t& b) {
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const Point_t& a, const Point_t& b) {
    return !(a == b);
}

// Top-left corner and extent.
struct Rect_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

inline bool operator==(const Rect_t& a, const Rect_t& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline bool operator!=(const Rect_t& a, const Rect_t& b) {
    return !(a == b);
}

// Components 0-255.
struct Color_t {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
};

inline bool operator==(const Color_t& x, const Color_t& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const Color_t& x, const Color_t& y) {
    return !(x == y);
}

enum LineStyle : int32_t {
    LineStyleSolid = 0,
    LineStyleDash = 1,
    LineStyleDot = 2,
    LineStyleDashDot = 3,
    LineStyleDashDotDot = 4,
    LineStyleCustomDash = 5,
};

// Compared numerically by the engine: below 1 blocks all input on a page. Values other than
// the three named ones may arrive from the network and are kept as they are.
enum WBAccessMode : int32_t {
    WBAccessView = 0,
    WBAccessDraw = 1,
    WBAccessFull = 0xFFFF,
};

// The drawing state of one object. Line width in page units, font size in points (kept and
// copied, never drawn).
struct Pen_t {
    int32_t lineWidth = 0;
    int32_t fontSize = 0;
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    LineStyle lineStyle = LineStyleSolid;
    bool fill = false;
};

// The packed RGBA word: r in bits 31-24, g 23-16, b 15-8, a 7-0; each component is cut to
// its low 8 bits.
inline uint32_t PackRgba(int32_t r, int32_t g, int32_t b, int32_t a) {
    return (uint32_t(r) & 0xFFu) << 24 | (uint32_t(g) & 0xFFu) << 16 | (uint32_t(b) & 0xFFu) << 8 |
           (uint32_t(a) & 0xFFu);
}

inline Color_t UnpackRgba(uint32_t rgba) {
    return Color_t{int32_t(rgba >> 24), int32_t((rgba >> 16) & 0xFFu), int32_t((rgba >> 8) & 0xFFu),
                   int32_t(rgba & 0xFFu)};
}

}  // namespace korvani
