// One paint of the busy indicators. The 1280 x 720 loading overlay (dark fill and 20
// antialiased lines) is measured against a plain QImage::fill of the same size in the same
// iteration (goal: at most 3 times the fill); the default 40 x 40 spinner frame is reported
// in milliseconds (goal: under 0.2 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>

#include "uikit/KVLoadingWidget.h"
#include "uikit/WaitingSpinnerWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

double nsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// Paints the widget alone into `image`, as one frame of its paint handler.
void paintFrame(QWidget& widget, QImage& image) {
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
}

// Times one paint of `widget` over `under` against a plain fill of an image of the same size
// with `fill`, in the same iteration, and reports both in milliseconds and their ratio.
void paintAgainstFill(benchmark::State& state, QWidget& widget, const QColor& under, const QColor& fill,
                      const char* paintCounter) {
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QImage baseline(widget.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(under);
    paintFrame(widget, frame);  // warm: polish and the first paint

    double paintNs = 0, fillNs = 0;
    for (auto _ : state) {
        frame.fill(under);  // what lies under the widget; not timed
        const auto t0 = Clock::now();
        paintFrame(widget, frame);
        const auto t1 = Clock::now();
        baseline.fill(fill);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::DoNotOptimize(baseline.constBits());
        paintNs += nsBetween(t0, t1);
        fillNs += nsBetween(t1, t2);
    }
    const double n = double(state.iterations());
    state.counters[paintCounter] = paintNs / n / 1e6;
    state.counters["fill_ms"] = fillNs / n / 1e6;
    state.counters["ratio"] = fillNs > 0 ? paintNs / fillNs : 0;
}

void BM_LoadingOverlayAgainstFill(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 720);
    KVLoadingWidget loading(&window);
    loading.start();
    paintAgainstFill(state, loading, Qt::white, QColor(0, 0, 0, 200), "overlay_ms");
}
BENCHMARK(BM_LoadingOverlayAgainstFill)->Unit(benchmark::kMicrosecond);

void BM_DefaultSpinnerFrame(benchmark::State& state) {
    WaitingSpinnerWidget spinner;
    spinner.start();
    paintAgainstFill(state, spinner, Qt::transparent, Qt::transparent, "frame_ms");
}
BENCHMARK(BM_DefaultSpinnerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
