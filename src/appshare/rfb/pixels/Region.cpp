/*
 * Wraps one Xlib region per object. Set operations are handed to Xlib, while loading, clearing and
 * listing rectangles work directly on the region's fields: the count, the rectangle store with its
 * capacity, and the extents. Code that writes these fields has to keep them in step, because Xlib
 * and the bounding rectangle rely on them. Each object owns its region from constructor to
 * destructor, and copying duplicates the content, not the pointer.
 */
#include "appshare/rfb/pixels/Region.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xregion.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace rfb {

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast to short would give
// -25536.
short clampCoordinate(int v) {
    return short(std::min(32767, std::max(-32768, v)));
}

// Makes sure the region's store holds at least `n` rectangles; false when it cannot grow.
bool reserveBoxes(_XRegion* r, long n) {
    if (r->size >= n && r->rects) return true;
    // A failed realloc leaves the old block valid, so rects and size change only after success.
    // XDestroyRegion frees this store later, which rules out new[].
    BOX* grown = static_cast<BOX*>(std::realloc(r->rects, size_t(n) * sizeof(BOX)));
    if (!grown) return false;
    r->rects = grown;
    r->size = n;
    return true;
}

}  // namespace

Region::Region() : xrgn(XCreateRegion()) {}

Region::Region(const Rect& r) : xrgn(XCreateRegion()) {
    reset(r);
}

// The union goes into a fresh region of its own, so no two destructors free the same pointer.
Region::Region(const Region& r) : xrgn(XCreateRegion()) {
    XUnionRegion(xrgn, r.xrgn, xrgn);
}

Region::~Region() {
    XDestroyRegion(xrgn);
}

Region& Region::operator=(const Region& r) {
    copyFrom(r);
    return *this;
}

// The store and its capacity stay allocated for the next fill; zeroed extents make the bounding
// rectangle of an empty region (0,0)-(0,0).
void Region::clear() {
    xrgn->numRects = 0;
    xrgn->extents.x1 = xrgn->extents.y1 = xrgn->extents.x2 = xrgn->extents.y2 = 0;
}

void Region::reset(const Rect& r) {
    BOX box;
    box.x1 = clampCoordinate(r.tl.x);
    box.y1 = clampCoordinate(r.tl.y);
    box.x2 = clampCoordinate(r.br.x);
    box.y2 = clampCoordinate(r.br.y);
    // Tested after clamping: x from 40000 to 50000 collapses to 32767-32767 and clears the region.
    // A failed allocation also leaves it empty.
    if (box.x2 <= box.x1 || box.y2 <= box.y1 || !reserveBoxes(xrgn, 1)) {
        clear();
        return;
    }
    xrgn->numRects = 1;
    xrgn->rects[0] = box;
    xrgn->extents = box;
}

void Region::translate(const Point& delta) {
    XOffsetRegion(xrgn, delta.x, delta.y);
}

// Adds the rectangles one union at a time, so overlapping or unsorted input still ends up banded,
// at the cost of a temporary region for each.
void Region::setOrderedRects(const std::vector<Rect>& rects) {
    clear();
    for (const Rect& r : rects) {
        if (r.is_empty()) continue;
        assign_union(Region(r));
    }
}

// Copies the rectangles without checking their banding or the extents, so the caller must supply
// both consistently. The extents are read even when nRects is 0.
void Region::setExtentsAndOrderedRects(const ShortRect* extents, int nRects, const ShortRect* rects) {
    if (nRects < 0) nRects = 0;
    if (nRects > 0 && !reserveBoxes(xrgn, nRects)) {
        std::fprintf(stderr, "Xrealloc failed\n");
        return;
    }
    xrgn->numRects = nRects;
    xrgn->extents.x1 = extents->x1;
    xrgn->extents.y1 = extents->y1;
    xrgn->extents.x2 = extents->x2;
    xrgn->extents.y2 = extents->y2;
    for (int i = 0; i < nRects; i++) {
        xrgn->rects[i].x1 = rects[i].x1;
        xrgn->rects[i].y1 = rects[i].y1;
        xrgn->rects[i].x2 = rects[i].x2;
        xrgn->rects[i].y2 = rects[i].y2;
    }
}

// The union of r with itself is r, which makes this a copy; assigning a region to itself leaves it
// unchanged.
void Region::copyFrom(const Region& r) {
    XUnionRegion(r.xrgn, r.xrgn, xrgn);
}

// Xlib lets the destination be one of the sources, so the in-place forms need no temporary.
void Region::assign_intersect(const Region& r) {
    XIntersectRegion(xrgn, r.xrgn, xrgn);
}

void Region::assign_union(const Region& r) {
    XUnionRegion(xrgn, r.xrgn, xrgn);
}

void Region::assign_subtract(const Region& r) {
    XSubtractRegion(xrgn, r.xrgn, xrgn);
}

Region Region::intersect(const Region& r) const {
    Region result;
    XIntersectRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

Region Region::union_(const Region& r) const {
    Region result;
    XUnionRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

Region Region::subtract(const Region& r) const {
    Region result;
    XSubtractRegion(xrgn, r.xrgn, result.xrgn);
    return result;
}

// XEqualRegion compares the count, extents and rectangles one by one, so the same pixels loaded
// with a different split into rectangles compare as unequal.
bool Region::equals(const Region& r) const {
    return XEqualRegion(xrgn, r.xrgn);
}

int Region::numRects() const {
    return int(xrgn->numRects);
}

Rect Region::get_bounding_rect() const {
    return Rect(xrgn->extents.x1, xrgn->extents.y1, xrgn->extents.x2, xrgn->extents.y2);
}

// Walks the store band by band: i is the first rectangle met in a band, and firstInNextBand runs
// ahead to find where the band ends.
bool Region::get_rects(std::vector<Rect>* rects, bool left2right, bool topdown, int maxArea) const {
    long remaining = xrgn->numRects;
    rects->clear();
    rects->reserve(size_t(remaining));
    const long xInc = left2right ? 1 : -1;
    const long yInc = topdown ? 1 : -1;
    long i = topdown ? 0 : remaining - 1;
    while (remaining > 0) {
        // The band: the run of stored rectangles that share the top edge of the first one met.
        long firstInNextBand = i;
        long inBand = 0;
        // The count is tested first, so the index is not used once it has passed either end of the
        // store.
        while (remaining > 0 && xrgn->rects[firstInNextBand].y1 == xrgn->rects[i].y1) {
            firstInNextBand += yInc;
            remaining--;
            inBand++;
        }
        // Within the band, start from the end that the horizontal order asks for.
        if (xInc != yInc) i = firstInNextBand - yInc;
        for (; inBand > 0; inBand--, i += xInc) {
            const BOX& b = xrgn->rects[i];
            int y = b.y1;
            // For a 300x10 rectangle, maxArea 1000 gives h = 3 and strips of 3, 3, 3 and 1 rows;
            // maxArea 200 gives 0, so the rectangle stays whole.
            int h = maxArea > 0 ? maxArea / (b.x2 - b.x1) : 0;
            if (!h) h = b.y2 - y;
            do {
                h = std::min(h, b.y2 - y);
                rects->push_back(Rect(b.x1, y, b.x2, y + h));
                y += h;
            } while (y < b.y2);
        }
        // The inner loop may have left i at either end of the band, so the next band starts from
        // the saved index.
        i = firstInNextBand;
    }
    return !rects->empty();
}

void Region::debug_print(const char* prefix) const {
    std::fprintf(stderr, "%s num rects %3ld extents %3d,%3d %3dx%3d\n", prefix, xrgn->numRects,
                 xrgn->extents.x1, xrgn->extents.y1, xrgn->extents.x2 - xrgn->extents.x1,
                 xrgn->extents.y2 - xrgn->extents.y1);
    for (long i = 0; i < xrgn->numRects; i++) {
        std::fprintf(stderr, "    rect %3d,%3d %3dx%3d\n", xrgn->rects[i].x1, xrgn->rects[i].y1,
                     xrgn->rects[i].x2 - xrgn->rects[i].x1, xrgn->rects[i].y2 - xrgn->rects[i].y1);
    }
}

}  // namespace rfb
