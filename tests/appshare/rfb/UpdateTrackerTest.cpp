// Update trackers: the pending copy and how copies chain, the clipping tracker, and the
// comparing tracker that keeps only proven changes. A small screen simulation checks that what
// a tracker reports rebuilds the screen from the viewer's old copy.
#include "appshare/rfb/pixels/ComparingUpdateTracker.h"
#include "appshare/rfb/pixels/UpdateTracker.h"
#include "appshare/support/RectPrinting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using rfb::Point;
using rfb::Rect;
using rfb::Region;

Region regionOf(std::initializer_list<Rect> rects) {
    Region r;
    for (const Rect& rect : rects) r.assign_union(Region(rect));
    return r;
}

const Region kEverything(Rect(-1000, -1000, 1000, 1000));

std::vector<Rect> rectsOf(const Region& r) {
    std::vector<Rect> rects;
    r.get_rects(&rects);
    return rects;
}

TEST(SimpleUpdateTracker, ASmallerSeparateCopyIsSentAsPixels) {
    rfb::SimpleUpdateTracker t(true);
    t.add_copied(Region(Rect(100, 100, 150, 150)), Point(10, 0));
    t.add_copied(Region(Rect(0, 0, 10, 10)), Point(0, 5));
    rfb::UpdateInfo info;
    t.getUpdateInfo(&info, kEverything);
    EXPECT_EQ(rectsOf(info.changed), std::vector<Rect>{Rect(0, 0, 10, 10)});
    EXPECT_EQ(rectsOf(info.copied), std::vector<Rect>{Rect(100, 100, 150, 150)});
    EXPECT_EQ(info.copy_delta, Point(10, 0));
}

TEST(SimpleUpdateTracker, TwoScrollsChainIntoOneCopy) {
    rfb::SimpleUpdateTracker t(true);
    for (int i = 0; i < 2; i++) {
        t.add_copied(Region(Rect(0, 0, 100, 90)), Point(0, -10));
        t.add_changed(Region(Rect(0, 90, 100, 100)));
    }
    rfb::UpdateInfo info;
    t.getUpdateInfo(&info, kEverything);
    EXPECT_EQ(info.copy_delta, Point(0, -20));
    EXPECT_EQ(rectsOf(info.copied), std::vector<Rect>{Rect(0, 0, 100, 80)});
    EXPECT_EQ(rectsOf(info.changed), std::vector<Rect>{Rect(0, 80, 100, 100)});
}

TEST(SimpleUpdateTracker, DisabledCopiesBecomeChanges) {
    rfb::SimpleUpdateTracker t(true);
    t.add_copied(Region(Rect(0, 0, 10, 10)), Point(5, 5));
    t.enable_copyrect(false);
    t.add_copied(Region(Rect(20, 20, 30, 30)), Point(1, 1));
    rfb::UpdateInfo info;
    t.getUpdateInfo(&info, Region(Rect(0, 0, 25, 25)));
    EXPECT_TRUE(info.copied.is_empty());
    EXPECT_TRUE(info.changed.equals(regionOf({Rect(0, 0, 10, 10), Rect(20, 20, 25, 25)})));
    t.subtract(Region(Rect(0, 0, 100, 100)));
    EXPECT_TRUE(t.is_empty());
}

// A screen of ids: every change paints new ids, every copy moves ids. The viewer keeps the ids
// it was last sent; applying an update (copy from its own old screen, then the changed pixels)
// must give it the screen as it now is.
class Screen {
public:
    static constexpr int kSize = 32;
    Screen() : ids(kSize * kSize) {
        for (size_t i = 0; i < ids.size(); i++) ids[i] = int(i);
    }
    int& at(int x, int y) { return ids[size_t(y * kSize + x)]; }
    int at(int x, int y) const { return ids[size_t(y * kSize + x)]; }
    void paint(const Rect& r, int& next) {
        for (int y = r.tl.y; y < r.br.y; y++)
            for (int x = r.tl.x; x < r.br.x; x++) at(x, y) = next++;
    }
    void copy(const Rect& dest, const Point& delta) {
        const Screen before = *this;
        for (int y = dest.tl.y; y < dest.br.y; y++)
            for (int x = dest.tl.x; x < dest.br.x; x++) at(x, y) = before.at(x - delta.x, y - delta.y);
    }
    std::vector<int> ids;
};

bool contains(const Region& r, int x, int y) {
    return !r.intersect(Region(Rect(x, y, x + 1, y + 1))).is_empty();
}

TEST(SimpleUpdateTracker, ReportsRebuildTheScreenAndNeverOverlap) {
    std::mt19937 rng(143);
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        Screen screen;
        const Screen viewer = screen;
        rfb::SimpleUpdateTracker t(true);
        int next = 100000;
        for (int op = 0, ops = 1 + int(rng() % 6); op < ops; op++) {
            const int w = 1 + int(rng() % 16), h = 1 + int(rng() % 16);
            if (rng() % 2) {
                const int x = int(rng() % (Screen::kSize - w)), y = int(rng() % (Screen::kSize - h));
                screen.paint(Rect(x, y, x + w, y + h), next);
                t.add_changed(Region(Rect(x, y, x + w, y + h)));
            } else {
                // A copy whose source and destination both lie on the screen.
                const int sx = int(rng() % (Screen::kSize - w)), sy = int(rng() % (Screen::kSize - h));
                const int dx = int(rng() % (Screen::kSize - w)), dy = int(rng() % (Screen::kSize - h));
                const Point delta(dx - sx, dy - sy);
                screen.copy(Rect(dx, dy, dx + w, dy + h), delta);
                t.add_copied(Region(Rect(dx, dy, dx + w, dy + h)), delta);
            }
        }
        rfb::UpdateInfo info;
        t.getUpdateInfo(&info, Region(Rect(0, 0, Screen::kSize, Screen::kSize)));
        ASSERT_TRUE(info.changed.intersect(info.copied).is_empty());
        for (int y = 0; y < Screen::kSize; y++) {
            for (int x = 0; x < Screen::kSize; x++) {
                int shown = viewer.at(x, y);
                if (contains(info.copied, x, y))
                    shown = viewer.at(x - info.copy_delta.x, y - info.copy_delta.y);
                if (contains(info.changed, x, y)) shown = screen.at(x, y);
                ASSERT_EQ(shown, screen.at(x, y)) << x << "," << y;
            }
        }
    }
}

// Records what a tracker is fed.
class RecordingTracker : public rfb::UpdateTracker {
public:
    void add_changed(const Region& r) override { changed.assign_union(r); }
    void add_copied(const Region& dest, const Point& delta) override {
        copied.assign_union(dest);
        copyDeltas.push_back(delta);
    }
    Region changed, copied;
    std::vector<Point> copyDeltas;
};

TEST(ClippingUpdateTracker, CopiesWhoseSourceLeavesTheClipBecomeChanges) {
    struct Case {
        Point delta;
        Region copied;
        Region changed;
    } cases[] = {
        {Point(-10, -10), Region(Rect(50, 50, 90, 90)),
         Region(Rect(50, 50, 100, 100)).subtract(Region(Rect(50, 50, 90, 90)))},
        {Point(10, 10), Region(Rect(50, 50, 100, 100)), Region()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.delta));
        RecordingTracker out;
        rfb::ClippingUpdateTracker clip(&out, Rect(0, 0, 100, 100));
        clip.add_copied(Region(Rect(50, 50, 150, 150)), c.delta);
        EXPECT_TRUE(out.copied.equals(c.copied));
        EXPECT_TRUE(out.changed.equals(c.changed));
        EXPECT_EQ(out.copyDeltas, std::vector<Point>{c.delta});
    }
    RecordingTracker out;
    rfb::ClippingUpdateTracker clip(&out, Rect(0, 0, 100, 100));
    clip.add_changed(Region(Rect(90, 90, 120, 120)));
    clip.add_copied(Region(Rect(200, 200, 210, 210)), Point(1, 1));  // wholly outside: nothing
    EXPECT_TRUE(out.changed.equals(Region(Rect(90, 90, 100, 100))));
    EXPECT_TRUE(out.copyDeltas.empty());
}

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

class ComparingTracker : public ::testing::Test {
protected:
    static constexpr int kW = 40, kH = 36;
    ComparingTracker() : fb(kRgb888, kW, kH) {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) set(x, y, uint32_t(y * 1000 + x));
    }
    void set(int x, int y, uint32_t v) { fb.fillRect(Rect(x, y, x + 1, y + 1), v); }
    uint32_t get(int x, int y) {
        int stride;
        uint32_t v;
        std::memcpy(&v, fb.getPixelsR(Rect(x, y, x + 1, y + 1), &stride), 4);
        return v;
    }
    rfb::UpdateInfo update(rfb::ComparingUpdateTracker& t) {
        rfb::UpdateInfo info;
        t.getUpdateInfo(&info, Region(fb.getRect()));
        return info;
    }
    // A tracker whose first comparison is done and whose pending update has been sent.
    void prime(rfb::ComparingUpdateTracker& t) {
        t.compare();
        EXPECT_TRUE(update(t).changed.equals(Region(fb.getRect())));  // the first keeps everything
        t.clear();
    }
    rfb::ManagedPixelBuffer fb;
};

TEST_F(ComparingTracker, OnlyDifferingBlocksStayChanged) {
    rfb::ComparingUpdateTracker t(&fb);
    prime(t);
    // A 17 x 17 report whose only differing pixel is (16,16): one block, 16,16-17,17.
    set(16, 16, 7);
    t.add_changed(Region(Rect(0, 0, 17, 17)));
    t.compare();
    EXPECT_EQ(rectsOf(update(t).changed), std::vector<Rect>{Rect(16, 16, 17, 17)});
    t.clear();

    // The old frame took the new pixels: reporting the same area again finds nothing.
    t.add_changed(Region(Rect(0, 0, 17, 17)));
    t.compare();
    EXPECT_TRUE(update(t).changed.is_empty());

    // Changed pixels in different blocks of one reported rectangle, two of them in one row of
    // blocks with their first differences on different rows.
    set(3, 20, 1);
    set(20, 27, 3);
    set(21, 17, 4);
    set(35, 33, 2);
    t.add_changed(Region(fb.getRect()));
    t.compare();
    EXPECT_TRUE(update(t).changed.equals(regionOf({Rect(0, 16, 32, 32), Rect(32, 32, 40, 36)})));
    t.clear();
    t.add_changed(Region(fb.getRect()));
    t.compare();
    EXPECT_TRUE(update(t).changed.is_empty());
}

TEST_F(ComparingTracker, AReportPastTheEdgeAddsNothingBeyondIt) {
    rfb::ComparingUpdateTracker t(&fb);
    prime(t);
    t.add_changed(Region(Rect(30, 0, 60, 8)));  // reaches 20 pixels past the right edge
    t.compare();
    EXPECT_TRUE(update(t).changed.is_empty());
    // What changed inside the frame is still found; nothing is read or reported beyond it.
    set(38, 2, 5);
    t.add_changed(Region(Rect(30, 0, 60, 8)));
    t.compare();
    EXPECT_EQ(rectsOf(update(t).changed), std::vector<Rect>{Rect(30, 0, 40, 8)});
}

TEST_F(ComparingTracker, CopiesAreClippedToTheFrame) {
    rfb::ComparingUpdateTracker t(&fb);
    prime(t);
    std::vector<uint32_t> viewer(size_t(kW * kH));
    fb.getImage(viewer.data(), fb.getRect());

    // The desktop scrolls right by 8: columns 0-7 get new content, their source would lie
    // left of the frame; a second report reaches past the bottom edge.
    const Point delta(8, 0);
    for (int y = 0; y < kH; y++) {
        for (int x = kW - 1; x >= 8; x--) set(x, y, get(x - 8, y));
        for (int x = 0; x < 8; x++) set(x, y, uint32_t(900000 + y * 10 + x));
    }
    t.add_copied(Region(Rect(0, 0, kW, kH + 20)), delta);
    t.compare();
    const rfb::UpdateInfo info = update(t);
    // Columns 0-7 could not be copied; compared in 16-pixel blocks they take 0-15 with them.
    EXPECT_TRUE(info.copied.equals(Region(Rect(16, 0, kW, kH))));
    EXPECT_TRUE(info.changed.equals(Region(Rect(0, 0, 16, kH))));
    EXPECT_EQ(info.copy_delta, delta);
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            uint32_t shown = viewer[size_t(y * kW + x)];
            if (contains(info.copied, x, y)) shown = viewer[size_t(y * kW + x - delta.x)];
            if (contains(info.changed, x, y)) shown = get(x, y);
            ASSERT_EQ(shown, get(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
