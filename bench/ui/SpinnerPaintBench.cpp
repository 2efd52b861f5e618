// One paint of the busy indicators. The 1280 x 720 loading overlay (dark fill and 20
// antialiased lines) is measured against a plain QImage::fill of the same size in the same
// iteration (goal: at most 3 times the fill); the default 40 x 40 spinner frame is reported
// in milliseconds (goal: under 0.2 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>

#include "ui/common/KVLoadingWidget.h"
#include "ui/common/WaitingSpinnerWidget.h"

namespace {

using Clock = std::chrono::steady_clock;

double nsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// Paints the widget alone into `image`, as one frame of its paint handler.
void paintFrame(QWidget& widget, QImage& image) {
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
}

void BM_LoadingOverlayAgainstFill(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 720);
    KVLoadingWidget loading(&window);
    loading.start();
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QImage baseline(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    paintFrame(loading, frame);  // warm: polish and glyph-free first paint

    double paintNs = 0, fillNs = 0;
    for (auto _ : state) {
        frame.fill(Qt::white);  // what lies under the overlay; not timed
        const auto t0 = Clock::now();
        paintFrame(loading, frame);
        const auto t1 = Clock::now();
        baseline.fill(QColor(0, 0, 0, 200));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::DoNotOptimize(baseline.constBits());
        paintNs += nsBetween(t0, t1);
        fillNs += nsBetween(t1, t2);
    }
    const double n = double(state.iterations());
    state.counters["overlay_ms"] = paintNs / n / 1e6;
    state.counters["fill_ms"] = fillNs / n / 1e6;
    state.counters["ratio"] = fillNs > 0 ? paintNs / fillNs : 0;
}
BENCHMARK(BM_LoadingOverlayAgainstFill)->Unit(benchmark::kMicrosecond);

void BM_DefaultSpinnerFrame(benchmark::State& state) {
    WaitingSpinnerWidget spinner;
    spinner.start();
    QImage frame(spinner.size(), QImage::Format_ARGB32_Premultiplied);
    QImage baseline(spinner.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    paintFrame(spinner, frame);

    double paintNs = 0, fillNs = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        const auto t0 = Clock::now();
        paintFrame(spinner, frame);
        const auto t1 = Clock::now();
        baseline.fill(Qt::transparent);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(frame.constBits());
        benchmark::DoNotOptimize(baseline.constBits());
        paintNs += nsBetween(t0, t1);
        fillNs += nsBetween(t1, t2);
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = paintNs / n / 1e6;
    state.counters["fill_ms"] = fillNs / n / 1e6;
    state.counters["ratio"] = fillNs > 0 ? paintNs / fillNs : 0;
}
BENCHMARK(BM_DefaultSpinnerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
