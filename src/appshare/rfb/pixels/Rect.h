// Points and rectangles of the framebuffer, in pixels. A rectangle's top-left corner is
// inclusive and its bottom-right corner exclusive.
#pragma once

#include <algorithm>

namespace rfb {

// Plain value types for integer pixel geometry: a point does its arithmetic component by
// component, and a rectangle is two points, so moving or comparing it applies the same operation
// to both corners. Corners are stored as given, even in reversed order, and such a rectangle
// simply counts as empty. Sums and products are plain int arithmetic, so coordinates must stay
// small enough not to overflow.
struct Point {
    Point() = default;
    Point(int x_, int y_) : x(x_), y(y_) {}
    Point negate() const { return Point(-x, -y); }
    bool equals(const Point& p) const { return x == p.x && y == p.y; }
    Point translate(const Point& p) const { return Point(x + p.x, y + p.y); }
    Point subtract(const Point& p) const { return Point(x - p.x, y - p.y); }
    int x = 0;
    int y = 0;
};

inline Point operator+(const Point& a, const Point& b) {
    return a.translate(b);
}
inline Point operator-(const Point& a, const Point& b) {
    return a.subtract(b);
}
inline Point operator-(const Point& a) {
    return a.negate();
}
inline bool operator==(const Point& a, const Point& b) {
    return a.equals(b);
}
inline bool operator!=(const Point& a, const Point& b) {
    return !a.equals(b);
}

struct Rect {
    Rect() = default;
    Rect(Point tl_, Point br_) : tl(tl_), br(br_) {}
    Rect(int x1, int y1, int x2, int y2) : tl(x1, y1), br(x2, y2) {}

    // (10, 20, 5, 4) gives the exclusive corner (15, 24); a zero or negative w or h leaves an
    // empty rectangle.
    void setXYWH(int x, int y, int w, int h) {
        tl = Point(x, y);
        br = Point(x + w, y + h);
    }
    int width() const { return br.x - tl.x; }
    int height() const { return br.y - tl.y; }
    bool is_empty() const { return br.x <= tl.x || br.y <= tl.y; }
    // The empty test comes first because two negative extents would multiply to a positive area:
    // (5,5)-(2,2) would give 9.
    int area() const { return is_empty() ? 0 : width() * height(); }
    // Compares corners, so empty rectangles at different positions are unequal.
    bool equals(const Rect& r) const { return r.tl == tl && r.br == br; }
    // A disjoint pair gives an empty rectangle whose corners are both the larger top-left.
    Rect intersect(const Rect& r) const {
        Rect result(std::max(tl.x, r.tl.x), std::max(tl.y, r.tl.y), std::min(br.x, r.br.x),
                    std::min(br.y, r.br.y));
        // Each axis is clamped on its own: (0,0)-(10,10) with (20,0)-(30,10) gives (20,0)-(20,10),
        // so the width is 0 rather than -10.
        result.br.x = std::max(result.br.x, result.tl.x);
        result.br.y = std::max(result.br.y, result.tl.y);
        return result;
    }
    bool enclosed_by(const Rect& r) const {
        return tl.x >= r.tl.x && tl.y >= r.tl.y && br.x <= r.br.x && br.y <= r.br.y;
    }
    Rect translate(const Point& p) const { return Rect(tl.translate(p), br.translate(p)); }

    Point tl;
    Point br;
};

inline bool operator==(const Rect& a, const Rect& b) {
    return a.equals(b);
}
inline bool operator!=(const Rect& a, const Rect& b) {
    return !a.equals(b);
}

}  // namespace rfb
