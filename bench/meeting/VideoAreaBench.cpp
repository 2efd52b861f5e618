// The video area's costs, each against a baseline measured in the same run:
// - layoutChange() of an area with 25 tiles, in the tiled and in the normal arrangement,
//   against a plain QGridLayout that removes and re-adds 25 plain widgets (5 rows of 5, each
//   two columns wide, as the tiled arrangement places them) and activates; goal at most 2x;
// - the frame store's updateImage of a 1280x720 I420 frame against libyuv's I420ToRGB24 into a
//   preallocated buffer; goal at most 1.3x;
// - frames per second through the store from 9 threads feeding 640x360 frames at once (the
//   store's single lock), reported with one thread's rate alone.
// The area runs offscreen over the real container and remote render manager, without a media
// transport; debug lines go to a handler that drops them.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <QApplication>
#include <QGridLayout>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "av/avdevice/VideoRenderManager.h"
#include "av/video/WVideo.h"
#include "core/container/ConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IVideoRenderManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

constexpr int kTiles = 25;
constexpr int kLayouts = 200;

// The container with the real remote render manager and no media transport.
class BenchContainer : public CConfDataContainer {
public:
    BenchContainer() {
        HRESULT result = E_FAIL;
        unknown_ = WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, &result);
        if (unknown_ && result == S_OK)
            unknown_->NonDelegatingQueryInterface(IID_IVideoRenderManager,
                                                  reinterpret_cast<void**>(&renders_));
        RoomUserInfo local;
        local.UserID = 1;
        local.DisplayName = L"Me";
        GetUserManager()->AddUser(local);
        GetUserManager()->SetLocalUserID(1);
        for (int i = 0; i < kTiles; ++i) {
            RoomUserInfo user;
            user.UserID = 100 + uint32_t(i);
            user.DisplayName = L"User " + std::to_wstring(i);
            GetUserManager()->AddUser(user);
        }
    }
    ~BenchContainer() {
        if (renders_) renders_->Release();
    }
    IMultiAVMP* GetMultiAVMP() override { return nullptr; }
    IVideoRenderManager* GetVideoRenderManager() override { return renders_; }
    IVideoRenderManager* GetLocalVideoRender(int) override { return renders_; }

private:
    FRAMEWORKSDK::INonDelegatingUnknown* unknown_ = nullptr;
    IVideoRenderManager* renders_ = nullptr;
};

double layoutsPerSecondOfArea(int mode) {
    BenchContainer container;
    VideoImageManager::instance()->setInMeeting(true);
    double rate = 0;
    {
        CMultiVideoUI area;
        area.setContainer(&container);
        area.resize(1280, 720);
        area.setCurLayoutMode(mode);
        area.show();
        for (int i = 0; i < kTiles; ++i) area.AddVideo(100 + uint32_t(i), 0);
        area.layoutChange();
        QCoreApplication::processEvents();
        const auto start = kvbench::Clock::now();
        for (int i = 0; i < kLayouts; ++i) area.layoutChange();
        rate = kLayouts / kvbench::secondsSince(start);
        QCoreApplication::processEvents();
    }
    VideoImageManager::instance()->setInMeeting(false);
    return rate;
}

double layoutsPerSecondOfPlainGrid() {
    QWidget host;
    auto* grid = new QGridLayout(&host);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(2);
    std::vector<QWidget*> widgets;
    for (int i = 0; i < kTiles; ++i) widgets.push_back(new QWidget(&host));
    const auto relayout = [&] {
        for (QWidget* w : widgets) grid->removeWidget(w);
        for (int i = 0; i < kTiles; ++i) grid->addWidget(widgets[size_t(i)], i / 5, 2 * (i % 5), 1, 2);
        for (QWidget* w : widgets) w->show();
        grid->activate();
    };
    host.resize(1280, 720);
    host.show();
    relayout();
    QCoreApplication::processEvents();
    const auto start = kvbench::Clock::now();
    for (int i = 0; i < kLayouts; ++i) relayout();
    const double rate = kLayouts / kvbench::secondsSince(start);
    QCoreApplication::processEvents();
    return rate;
}

void layoutBench(benchmark::State& state, int mode) {
    double area = 0;
    double plain = 0;
    for (auto _ : state) {
        area = layoutsPerSecondOfArea(mode);
        plain = layoutsPerSecondOfPlainGrid();
    }
    state.counters["area_layouts_per_s"] = area;
    state.counters["grid_layouts_per_s"] = plain;
    // Time of one area layout over one plain one.
    state.counters["ratio"] = kvbench::ratioOrZero(plain, area);
}

void BM_LayoutChangeTiled25(benchmark::State& state) {
    layoutBench(state, CMultiVideoUI::Tiled);
}
BENCHMARK(BM_LayoutChangeTiled25)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LayoutChangeNormal25(benchmark::State& state) {
    layoutBench(state, CMultiVideoUI::Normal);
}
BENCHMARK(BM_LayoutChangeNormal25)->Iterations(3)->Unit(benchmark::kMillisecond);

// A w x h I420 frame with some texture.
std::vector<uint8_t> frameOf(int w, int h) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> f(size_t(w) * h + 2 * size_t(cw) * ch);
    for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 7 + (i >> 9));
    return f;
}

tagBITMAPINFOHEADER headerOf(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = MakeFourCC("I420");
    return f;
}

void BM_UpdateImage720p(benchmark::State& state) {
    constexpr int w = 1280, h = 720, frames = 300;
    std::vector<uint8_t> frame = frameOf(w, h);
    tagBITMAPINFOHEADER header = headerOf(w, h);
    VideoImageManager* store = VideoImageManager::instance();
    store->setInMeeting(true);
    store->addImageData(600, 0);
    std::vector<uint8_t> out(size_t(w) * h * 3);
    const uint8_t* y = frame.data();
    const uint8_t* u = y + size_t(w) * h;
    const uint8_t* v = u + size_t(w / 2) * (h / 2);
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        store->updateImage(600, 0, &header, frame.data(), uint32_t(frame.size()));
        auto start = kvbench::Clock::now();
        for (int i = 0; i < frames; ++i)
            store->updateImage(600, 0, &header, frame.data(), uint32_t(frame.size()));
        ours = frames / kvbench::secondsSince(start);
        start = kvbench::Clock::now();
        for (int i = 0; i < frames; ++i)
            libyuv::I420ToRGB24(y, w, u, w / 2, v, w / 2, out.data(), w * 3, w, h);
        bare = frames / kvbench::secondsSince(start);
        benchmark::DoNotOptimize(out.data());
    }
    store->removeImageData(600, 0);
    store->setInMeeting(false);
    state.counters["store_frames_per_s"] = ours;
    state.counters["libyuv_frames_per_s"] = bare;
    // Time of one stored frame over one bare conversion.
    state.counters["ratio"] = kvbench::ratioOrZero(bare, ours);
}
BENCHMARK(BM_UpdateImage720p)->Iterations(3)->Unit(benchmark::kMillisecond);

// Frames per second through the store from `threads` threads, each with its own entry, for
// `seconds`.
double storeFramesPerSecond(int threads, double seconds) {
    constexpr int w = 640, h = 360;
    const std::vector<uint8_t> frame = frameOf(w, h);
    VideoImageManager* store = VideoImageManager::instance();
    for (int t = 0; t < threads; ++t) store->addImageData(700 + uint32_t(t), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> count{0};
    std::vector<std::thread> workers;
    const auto start = kvbench::Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            std::vector<uint8_t> own = frame;
            tagBITMAPINFOHEADER header = headerOf(w, h);
            long n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                store->updateImage(700 + uint32_t(t), 0, &header, own.data(), uint32_t(own.size()));
                ++n;
            }
            count += n;
        });
    while (kvbench::secondsSince(start) < seconds) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.store(true);
    for (std::thread& t : workers) t.join();
    const double rate = double(count.load()) / kvbench::secondsSince(start);
    for (int t = 0; t < threads; ++t) store->removeImageData(700 + uint32_t(t), 0);
    return rate;
}

void BM_NineStreams360p(benchmark::State& state) {
    VideoImageManager::instance()->setInMeeting(true);
    double nine = 0;
    double one = 0;
    for (auto _ : state) {
        nine = storeFramesPerSecond(9, 2.0);
        one = storeFramesPerSecond(1, 2.0);
    }
    VideoImageManager::instance()->setInMeeting(false);
    state.counters["frames_per_s_9_streams"] = nine;
    state.counters["frames_per_s_1_stream"] = one;
    state.counters["ratio_9_to_1"] = kvbench::ratioOrZero(nine, one);
}
BENCHMARK(BM_NineStreams360p)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    WVideo_Initialize(nullptr, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    WVideo_Release();
    return 0;
}
