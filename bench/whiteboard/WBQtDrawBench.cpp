// Repainting a page view of the Qt front end: CQtWBView's double-buffered OnDraw of a page
// of 5000 antialiased strokes of 50 points, at zoom 100 and 200, against painting the same
// QPainterPaths with the same pens straight into a QPixmap of the view's size, in the same
// iteration. The ratio is the baseline's time over the view's (1 = no overhead).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBDrawDriver.h"
#include "whiteboard/qt/QtWBImage.h"
#include "whiteboard/qt/QtWBView.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStrokes = 5000;
constexpr int kPoints = 50;
constexpr int kLineWidth = 2;
constexpr int kPageWidth = 800;
constexpr int kPageHeight = 1024;

class Delegate : public korvani::IWhiteBoardPlatformDelegate {
public:
    korvani::IView* CreateWBView() override { return new CQtWBView(); }
    korvani::IContainerView* CreateContainerView() override { return new CQtWBContainerView(); }
    korvani::IDrawDriver* CreateDrawDriver() override { return new CQtWBDrawDriver(); }
    int GenerateWBID() override { return 1; }
    bool SaveWhiteBoard(const wchar_t*, korvani::IImage*) override { return false; }
    bool SaveWhiteBoard(const wchar_t*, korvani::IDoc*) override { return false; }
    korvani::IImage* CreateImage(int w, int h) override {
        auto* image = new CQtWBImage();
        image->Initialized(w, h);
        return image;
    }
};

struct Stroke {
    uint32_t rgba;
    std::deque<korvani::Point_t> points;
};

// Deterministic random walks over the page, so every run paints the same picture.
std::vector<Stroke> MakeStrokes() {
    uint32_t s = 777;
    auto next = [&](int range) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % uint32_t(range));
    };
    std::vector<Stroke> strokes(kStrokes);
    for (Stroke& stroke : strokes) {
        stroke.rgba =
            uint32_t(next(256)) << 24 | uint32_t(next(256)) << 16 | uint32_t(next(256)) << 8 | 0xFFu;
        int x = next(kPageWidth), y = next(kPageHeight);
        for (int k = 0; k < kPoints; ++k) {
            stroke.points.push_back({x, y});
            x = std::clamp(x + next(17) - 8, 0, kPageWidth - 1);
            y = std::clamp(y + next(17) - 8, 0, kPageHeight - 1);
        }
    }
    return strokes;
}

// The pen the driver uses, written out here so that the baseline does not share its code.
QPen BaselinePen(uint32_t rgba) {
    QPen pen(QColor(int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF), int(rgba & 0xFF)));
    pen.setWidth(kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_PageViewRepaintAgainstDirectPainting(benchmark::State& state) {
    const int zoom = int(state.range(0));
    Delegate delegate;
    QWidget parent;
    parent.resize(900, 700);
    parent.show();
    CKVWhiteBoard board;
    board.Initialized(&delegate, &parent, 900, 700);
    board.SetAccessMode(korvani::WBAccessDraw);
    const int id = board.OpenRemoteWB(1);
    const std::vector<Stroke> strokes = MakeStrokes();
    int objectId = 1;
    for (const Stroke& stroke : strokes) {
        std::deque<korvani::Point_t> points = stroke.points;
        board.ResponseAddDrawObject(id, 0, objectId++, 0, korvani::LineStyleSolid, kLineWidth,
                                    int(stroke.rgba), points);
    }
    board.SetZoom(id, zoom);
    // Nothing is painted before the window is exposed.
    for (int i = 0; i < 1000 && !(parent.windowHandle() && parent.windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    auto* container = parent.findChild<CQtWBContainerView*>();
    auto* view = dynamic_cast<CQtWBView*>(container->GetCurView());
    const QSize size = view->size();

    // The same paths in pixels: page units divided by the scale (page units per pixel).
    const float scale = float(kPageWidth) / float(size.width());
    std::vector<QPainterPath> paths;
    std::vector<QPen> pens;
    for (const Stroke& stroke : strokes) {
        QPainterPath path;
        path.moveTo(stroke.points.front().x / scale, stroke.points.front().y / scale);
        for (size_t k = 1; k < stroke.points.size(); ++k)
            path.lineTo(stroke.points[k].x / scale, stroke.points[k].y / scale);
        paths.push_back(path);
        pens.push_back(BaselinePen(stroke.rgba));
    }
    QPixmap target(size);

    auto direct = [&] {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        for (size_t i = 0; i < paths.size(); ++i) {
            painter.setPen(pens[i]);
            painter.drawPath(paths[i]);
        }
    };
    double viewMs = 0, baseMs = 0;
    bool viewFirst = true;
    for (auto _ : state) {
        // Alternating the order keeps a warmer cache or clock from favouring either side.
        const auto t0 = Clock::now();
        viewFirst ? view->repaint() : direct();
        const auto t1 = Clock::now();
        viewFirst ? direct() : view->repaint();
        const auto t2 = Clock::now();
        viewMs += viewFirst ? Ms(t0, t1) : Ms(t1, t2);
        baseMs += viewFirst ? Ms(t1, t2) : Ms(t0, t1);
        viewFirst = !viewFirst;
    }
    const double n = double(state.iterations());
    state.counters["view_ms_per_repaint"] = viewMs / n;
    state.counters["direct_ms_per_repaint"] = baseMs / n;
    state.counters["ratio"] = viewMs > 0 ? baseMs / viewMs : 0;
    state.counters["page_w"] = size.width();
}
BENCHMARK(BM_PageViewRepaintAgainstDirectPainting)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace

// The views' debug lines would drown the report.
void DropDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(DropDebugLines);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
