// The two hot paths of a page: the hit test that select and erase run on every press and
// release, and drawing every stroke on every repaint. Each is measured against the same work
// on flat arrays in the same iteration; the ratio is the page's rate over the baseline's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/KVPage.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvani::Point_t;
using korvani::Rect_t;

constexpr int kStrokes = 10000;
constexpr int kGrid = 100;     // strokes laid out kGrid x kGrid
constexpr int kSpacing = 100;  // page units between grid cells
constexpr int kQueries = 256;  // hit tests timed per chunk

// Deterministic, so every run measures the same page.
struct Lcg {
    uint32_t s = 12345;
    int Next(int range) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(range));
    }
};

double Nanos(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// Strokes of `points` points each, one per grid cell, in a random order of drawing.
void FillPage(CKVPage& page, int points, Lcg& rng) {
    for (int i = 0; i < kStrokes; ++i) {
        korvani::IDrawObject* o = page.NewDrawObject(0);
        const int cell = rng.Next(kGrid * kGrid);
        const int x0 = (cell % kGrid) * kSpacing, y0 = (cell / kGrid) * kSpacing;
        std::deque<Point_t>& pts = *o->GetData();
        for (int k = 0; k < points; ++k) pts.push_back(Point_t{x0 + rng.Next(40), y0 + rng.Next(40)});
        o->RefreshBodyRect();
        page.AddDrawObject(o);
    }
}

// The same test as the page's objects, on a plain array, topmost (last) first.
int PlainHit(const std::vector<Rect_t>& rects, const Point_t& p) {
    for (size_t i = rects.size(); i-- > 0;) {
        const Rect_t& b = rects[i];
        if (b.x < p.x && p.x < b.x + b.w && b.y < p.y && p.y < b.y + b.h) return int(i);
    }
    return -1;
}

void BM_HitTestAgainstPlainLoop(benchmark::State& state) {
    CKVPage page;
    Lcg rng;
    FillPage(page, 5, rng);
    std::vector<Rect_t> rects;
    for (int i = 0; i < page.GetDrawObjects(); ++i)
        rects.push_back(*page.GetDrawObjectIndex(i)->GetBodyRect());
    std::vector<Point_t> queries;
    for (int i = 0; i < kQueries; ++i)
        queries.push_back(Point_t{rng.Next(kGrid * kSpacing), rng.Next(kGrid * kSpacing)});

    double pageNs = 0, plainNs = 0;
    int hits = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Point_t& q : queries) {
            korvani::IDrawObject* hit = page.GetPosDrawObject(q);
            benchmark::DoNotOptimize(hit);
            hits += hit != nullptr;
        }
        const auto t1 = Clock::now();
        for (const Point_t& q : queries) {
            int hit = PlainHit(rects, q);
            benchmark::DoNotOptimize(hit);
        }
        const auto t2 = Clock::now();
        pageNs += Nanos(t0, t1);
        plainNs += Nanos(t1, t2);
        state.SetIterationTime(Nanos(t0, t1) / 1e9);
    }
    const double tests = double(state.iterations()) * kQueries;
    state.counters["page_hit_tests_per_s"] = pageNs > 0 ? tests / pageNs * 1e9 : 0;
    state.counters["plain_hit_tests_per_s"] = plainNs > 0 ? tests / plainNs * 1e9 : 0;
    state.counters["hit_fraction"] = tests > 0 ? hits / tests : 0;
    state.counters["ratio"] = pageNs > 0 ? plainNs / pageNs : 0;
}

// Walks every point it is given, as a painter does.
class CountingDriver : public korvani::IDrawDriver {
public:
    void SetContext(void*, korvani::IImage*) override {}
    void SetScaleXY(float, float) override {}
    void DrawLine(korvani::Pen_t&, int x1, int y1, int x2, int y2) override {
        sum += uint64_t(x1 ^ y1 ^ x2 ^ y2);
    }
    void DrawRect(korvani::Pen_t&, int, int, int, int) override {}
    void DrawRoundRect(korvani::Pen_t&, int, int, int, int, int) override {}
    void DrawImage(korvani::IImage*, int, int, int, int) override {}
    void DrawArc(korvani::Pen_t&, int, int, int, int, int, int) override {}
    void DrawCircle(korvani::Pen_t&, int, int, int, int) override {}
    void DrawPath(korvani::Pen_t&, std::deque<Point_t>& pts) override {
        for (const Point_t& p : pts) sum += uint64_t(p.x ^ p.y);
        points += pts.size();
    }
    void DrawText(korvani::Pen_t&, const char*, int, int) override {}

    uint64_t sum = 0;
    uint64_t points = 0;
};

void BM_DrawAgainstFlatArray(benchmark::State& state) {
    constexpr int kPointsPerStroke = 100;
    CKVPage page;
    Lcg rng;
    FillPage(page, kPointsPerStroke, rng);
    std::vector<Point_t> flat;
    for (int i = 0; i < page.GetDrawObjects(); ++i)
        for (const Point_t& p : *page.GetDrawObjectIndex(i)->GetData()) flat.push_back(p);
    CountingDriver driver;
    page.SetDrawDriver(&driver);

    double pageNs = 0, flatNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        page.Draw();
        const auto t1 = Clock::now();
        uint64_t sum = 0;
        for (const Point_t& p : flat) sum += uint64_t(p.x ^ p.y);
        benchmark::DoNotOptimize(sum);
        const auto t2 = Clock::now();
        pageNs += Nanos(t0, t1);
        flatNs += Nanos(t1, t2);
        state.SetIterationTime(Nanos(t0, t1) / 1e9);
    }
    benchmark::DoNotOptimize(driver.sum);
    const double points = double(state.iterations()) * double(flat.size());
    state.counters["page_points_per_s"] = pageNs > 0 ? points / pageNs * 1e9 : 0;
    state.counters["flat_points_per_s"] = flatNs > 0 ? points / flatNs * 1e9 : 0;
    state.counters["ratio"] = pageNs > 0 ? flatNs / pageNs : 0;
}

}  // namespace

BENCHMARK(BM_HitTestAgainstPlainLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawAgainstFlatArray)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
