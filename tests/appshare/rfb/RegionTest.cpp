// Regions over libX11's region arithmetic: random rectangle sets against a bitmap oracle, the
// order and cutting of get_rects, and the direct forms of setting a region.
#include "appshare/rfb/pixels/Region.h"
#include "appshare/support/RectPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using rfb::Point;
using rfb::Rect;
using rfb::Region;

// Random rectangles lie in 0...kGrid + 16 and move by less than 20 either way; the bitmap
// covers kSpan x kSpan pixels from -kOffset.
constexpr int kGrid = 48;
constexpr int kOffset = 24;
// The bitmap code has no bounds check, so these constants must change together. A coordinate
// reaches at most 47 + 15 + 19 = 81, index 105 after the offset; the lowest is -20, index 4.
constexpr int kSpan = 112;

// Which pixels a region holds, one byte per pixel.
using Bitmap = std::vector<uint8_t>;

// The right and bottom edges are exclusive, so an empty rectangle sets nothing. Overlapping
// rectangles set the same byte again, which makes the result their union.
Bitmap rasterise(const std::vector<Rect>& rects) {
    Bitmap bits(kSpan * kSpan, 0);
    for (const Rect& r : rects)
        for (int y = r.tl.y; y < r.br.y; y++)
            for (int x = r.tl.x; x < r.br.x; x++) bits[size_t((y + kOffset) * kSpan + x + kOffset)] = 1;
    return bits;
}

// Goes through get_rects, so each comparison with a bitmap tests that method too.
Bitmap rasterise(const Region& region) {
    std::vector<Rect> rects;
    region.get_rects(&rects);
    return rasterise(rects);
}

// The stored rectangles are non-empty, in banded order and do not overlap.
void expectBanded(const Region& region) {
    std::vector<Rect> rects;
    region.get_rects(&rects);
    ASSERT_EQ(int(rects.size()), region.numRects());
    for (size_t i = 0; i < rects.size(); i++) {
        ASSERT_FALSE(rects[i].is_empty());
        if (i == 0) continue;
        const Rect& a = rects[i - 1];
        const Rect& b = rects[i];
        // Rectangles with the same top form a band: they must share their bottom and run left to
        // right. Touching edges are allowed here, as they are between one band and the next.
        const bool sameBand = a.tl.y == b.tl.y;
        if (sameBand) {
            ASSERT_EQ(a.br.y, b.br.y);
            ASSERT_LE(a.br.x, b.tl.x);
        } else {
            ASSERT_LE(a.br.y, b.tl.y);
        }
    }
}

// Gives one to five rectangles with sides of 0 to 15 pixels, so overlapping, touching and empty
// ones all turn up.
std::vector<Rect> randomRects(std::mt19937& rng) {
    std::vector<Rect> rects(1 + rng() % 5);
    for (Rect& r : rects) {
        const int x = int(rng() % kGrid), y = int(rng() % kGrid);
        r = Rect(x, y, x + int(rng() % 16), y + int(rng() % 16));  // some are empty
    }
    return rects;
}

Region regionOf(const std::vector<Rect>& rects) {
    Region r;
    for (const Rect& rect : rects) r.assign_union(Region(rect));
    return r;
}

TEST(Region, RandomSetsAgreeWithABitmap) {
    // The fixed seed makes a failing iteration number reproducible with the same build.
    std::mt19937 rng(2000);
    for (int iteration = 0; iteration < 2000; iteration++) {
        SCOPED_TRACE(iteration);
        const std::vector<Rect> ra = randomRects(rng), rb = randomRects(rng);
        const Region a = regionOf(ra), b = regionOf(rb);
        const Bitmap ba = rasterise(ra), bb = rasterise(rb);
        // Checks the operand itself first, so that a later mismatch points to the operation and
        // not to how its input was built.
        ASSERT_EQ(rasterise(a), ba);

        Bitmap bu(ba.size()), bi(ba.size()), bs(ba.size());
        for (size_t i = 0; i < ba.size(); i++) {
            bu[i] = ba[i] | bb[i];
            bi[i] = ba[i] & bb[i];
            bs[i] = ba[i] & !bb[i];
        }
        const Region u = a.union_(b), in = a.intersect(b), s = a.subtract(b);
        ASSERT_EQ(rasterise(u), bu);
        ASSERT_EQ(rasterise(in), bi);
        ASSERT_EQ(rasterise(s), bs);
        expectBanded(u);
        expectBanded(in);
        expectBanded(s);
        ASSERT_EQ(in.is_empty(), std::find(bi.begin(), bi.end(), 1) == bi.end());

        Region moved = a;
        const Point delta(int(rng() % 40) - 20, int(rng() % 40) - 20);
        moved.translate(delta);
        std::vector<Rect> shifted;
        // Moves the original rectangles, not the region's own, so the expected bitmap does not
        // depend on Region::translate.
        for (const Rect& r : ra) shifted.push_back(r.translate(delta));
        ASSERT_EQ(rasterise(moved), rasterise(shifted));

        // The in-place forms give the same sets.
        Region ua = a;
        ua.assign_union(b);
        Region ia = a;
        ia.assign_intersect(b);
        Region sa = a;
        sa.assign_subtract(b);
        ASSERT_TRUE(ua.equals(u));
        ASSERT_TRUE(ia.equals(in));
        ASSERT_TRUE(sa.equals(s));
    }
}

TEST(Region, GetRectsOrder) {
    // Two rectangles side by side in one band, one below.
    Region r;
    r.assign_union(Region(Rect(0, 0, 10, 10)));
    r.assign_union(Region(Rect(20, 0, 30, 10)));
    r.assign_union(Region(Rect(0, 20, 10, 30)));
    const Rect left(0, 0, 10, 10), right(20, 0, 30, 10), lower(0, 20, 10, 30);
    struct Case {
        bool left2right, topdown;
        std::vector<Rect> order;
    } cases[] = {
        {true, true, {left, right, lower}},
        {false, true, {right, left, lower}},
        {true, false, {lower, left, right}},
        {false, false, {lower, right, left}},
    };
    // The flags act separately: left2right turns the order within a band and topdown the order of
    // the bands. With both off, the lower band comes first and then right before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left2right << c.topdown);
        std::vector<Rect> rects;
        EXPECT_TRUE(r.get_rects(&rects, c.left2right, c.topdown));
        EXPECT_EQ(rects, c.order);
    }
    // Starts with one element to show that get_rects empties the vector even when the region has
    // nothing to give.
    std::vector<Rect> none{left};
    EXPECT_FALSE(Region().get_rects(&none));
    EXPECT_TRUE(none.empty());
}

TEST(Region, GetRectsCutsStrips) {
    const Region r(Rect(0, 0, 100, 25));
    struct Case {
        int maxArea;
        std::vector<Rect> strips;
    } cases[] = {
        {1000, {Rect(0, 0, 100, 10), Rect(0, 10, 100, 20), Rect(0, 20, 100, 25)}},
        {50, {Rect(0, 0, 100, 25)}},
        {0, {Rect(0, 0, 100, 25)}},
        {-5, {Rect(0, 0, 100, 25)}},
        {2500, {Rect(0, 0, 100, 25)}},
    };
    // The area limit becomes whole rows: 1000 / 100 gives strips of 10 rows, and the last keeps
    // the remaining 5. A limit of 50 is less than one row of 100 pixels, and like 0 or a negative
    // limit it leaves the rectangle whole. 2500 is exactly its area, so nothing is cut.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxArea);
        std::vector<Rect> rects;
        r.get_rects(&rects, true, true, c.maxArea);
        EXPECT_EQ(rects, c.strips);
    }
}

TEST(Region, SettingAndBounds) {
    Region r(Rect(5, 5, 5, 9));  // empty
    EXPECT_TRUE(r.is_empty());
    r.reset(Rect(1, 2, 3, 4));
    EXPECT_EQ(r.numRects(), 1);
    EXPECT_EQ(r.get_bounding_rect(), Rect(1, 2, 3, 4));
    r.clear();
    EXPECT_TRUE(r.is_empty());

    // The empty rectangle is ignored, and the other three tile 8 x 8 without a gap. The result
    // must equal a region made from that single rectangle, however the pieces were handed in.
    r.setOrderedRects({Rect(0, 0, 4, 4), Rect(), Rect(4, 0, 8, 4), Rect(0, 4, 8, 8)});
    EXPECT_TRUE(r.equals(Region(Rect(0, 0, 8, 8))));

    const rfb::ShortRect extents{0, 0, 30, 10};
    const rfb::ShortRect rects[2] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    // The caller supplies the bounds together with the rectangles, so they have to match: 0 to 30
    // across encloses both, including the gap from 10 to 20.
    r.setExtentsAndOrderedRects(&extents, 2, rects);
    EXPECT_EQ(r.numRects(), 2);
    EXPECT_EQ(r.get_bounding_rect(), Rect(0, 0, 30, 10));
    EXPECT_TRUE(r.equals(Region(Rect(0, 0, 10, 10)).union_(Region(Rect(20, 0, 30, 10)))));

    // Coordinates are held within 16 bits: a rectangle reaching beyond is cut, not wrapped.
    Region big(Rect(30000, 0, 70000, 10));
    // Wrapping 70000 into 16 bits would give 4464, a right edge to the left of 30000.
    EXPECT_EQ(big.get_bounding_rect(), Rect(30000, 0, 32767, 10));

    Region copy(r);
    Region assigned;
    assigned = r;
    EXPECT_TRUE(copy.equals(r));
    EXPECT_TRUE(assigned.equals(r));
}

}  // namespace
