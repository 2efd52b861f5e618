// A set of pixels held as non-overlapping rectangles in banded order (sorted by top edge;
// rectangles of one band share top and bottom and are sorted left to right), computed with
// libX11's region arithmetic. Coordinates are 16-bit: rectangles are held within
// -32768...32767, and a rectangle reaching beyond is cut there.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

#include <cstdint>
#include <vector>

struct _XRegion;

namespace rfb {

// The four coordinates of a rectangle as 16-bit integers.
struct ShortRect {
    int16_t x1, y1, x2, y2;
};

class Region {
public:
    Region();
    // That rectangle, or empty for an empty one.
    explicit Region(const Rect& r);
    Region(const Region& r);
    ~Region();
    Region& operator=(const Region& src);

    void clear();
    void reset(const Rect& r);
    void translate(const Point& delta);
    void setOrderedRects(const std::vector<Rect>& rects);
    // Replaces the content with rectangles already in banded order and their extents; when the
    // rectangle store cannot grow, "Xrealloc failed" goes to the standard error output and the
    // region is left unchanged.
    void setExtentsAndOrderedRects(const ShortRect* extents, int nRects, const ShortRect* rects);

    void copyFrom(const Region& r);
    void assign_intersect(const Region& r);
    void assign_union(const Region& r);
    void assign_subtract(const Region& r);

    Region intersect(const Region& r) const;
    Region union_(const Region& r) const;
    Region subtract(const Region& r) const;

    bool equals(const Region& b) const;
    int numRects() const;
    bool is_empty() const { return numRects() == 0; }
    Rect get_bounding_rect() const;

    // The rectangles, band by band from the top (`topdown`) or the bottom, each band left to
    // right or right to left. With `maxArea` of at least a rectangle's width, that rectangle is
    // cut into strips of maxArea / width rows. True when anything was produced. Callers that
    // move pixels by delta ask for left2right = delta.x <= 0 and topdown = delta.y <= 0.
    bool get_rects(std::vector<Rect>* rects, bool left2right = true, bool topdown = true,
                   int maxArea = 0) const;

    // The rectangles to the standard error output.
    void debug_print(const char* prefix) const;

protected:
    _XRegion* xrgn;
};

}  // namespace rfb
