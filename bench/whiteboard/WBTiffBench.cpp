// Saving a board of 10 pages of 1920 x 1080 as the whiteboard component saves it (every page
// drawn into an image, its pixels turned into RGB rows, one TIFF directory per page), against
// libtiff writing the same RGB rows, prepared beforehand, with the same fields; "ratio" is
// libtiff's time over the component's (goal >= 0.5). The argument is the number of strokes on
// each page: 0 measures the save itself, 50 adds the drawing of a full page, which libtiff
// does not do (Qt's antialiased strokes, the same the board's views draw).
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/StubComponentFactory.h"
#include "keystone/framework/ComponentFactory.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "whiteboard/multiwb/MultiWhiteBoard.h"
#include "whiteboard/multiwb/WBTiffWriter.h"

#include "../support/BenchSupport.h"

namespace {

using kvbench::Clock;

constexpr int kPages = 10;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The component only needs to have been given a factory.
using NoServices = kvtest::StubComponentFactory;

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".tif";
}

// libtiff alone: the fields the component writes and the rows as they are.
bool WriteDirectly(const std::string& path, const std::vector<std::vector<uint8_t>>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    const float reference[6] = {0, 255, 0, 255, 0, 255};
    uint16_t* curve = const_cast<uint16_t*>(wbmulti::TransferTable().data());
    bool ok = true;
    for (const std::vector<uint8_t>& rows : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, reference);
        TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curve, curve, curve);
        for (int y = 0; ok && y < kHeight; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(rows.data()) + size_t(y) * kWidth * 3,
                                   uint32_t(y), 0) == 1;
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

void BM_SaveTiffAgainstLibtiff(benchmark::State& state) {
    const int strokesPerPage = int(state.range(0));
    NoServices services;
    HRESULT hr = E_FAIL;
    CMultiWhiteBoard component(nullptr, &services, &hr);
    CKVDoc doc;
    doc.Initialized(&component.Engine());
    for (int p = 0; p < kPages; ++p) {
        korvani::IPage* page = doc.CreatePage(kWidth, kHeight);
        page->Initialized(&component.Engine());
        for (int s = 0; s < strokesPerPage; ++s) {
            korvani::IDrawObject* stroke = page->NewDrawObject(0);
            std::deque<korvani::Point_t>* points = stroke->GetData();
            for (int k = 0; k < 20; ++k)
                points->push_back(
                    korvani::Point_t{(s * 37 + k * 41) % kWidth, (s * 23 + k * 29 + p * 7) % kHeight});
            stroke->SetLineWidth(4);
            stroke->SetColorRgba(255 - s, s * 5, 40, 255);
            stroke->RefreshBodyRect();
            page->AddDrawObject(stroke);
        }
    }
    const std::string ours = TempPath("wb-component");
    const std::string direct = TempPath("wb-libtiff");
    const std::wstring oursWide(ours.begin(), ours.end());
    if (!component.SaveWhiteBoard(oursWide.c_str(), &doc)) {
        state.SkipWithError("the component did not save");
        return;
    }
    // The rows the component wrote, read back once: the baseline writes exactly these.
    std::vector<std::vector<uint8_t>> rows;
    if (TIFF* tif = TIFFOpen(ours.c_str(), "r")) {
        do {
            std::vector<uint8_t> page(size_t(kWidth) * kHeight * 3);
            for (int y = 0; y < kHeight; ++y)
                TIFFReadScanline(tif, page.data() + size_t(y) * kWidth * 3, uint32_t(y), 0);
            rows.push_back(std::move(page));
        } while (TIFFReadDirectory(tif));
        TIFFClose(tif);
    }
    if (rows.size() != size_t(kPages)) {
        state.SkipWithError("the saved file did not read back");
        return;
    }
    double oursNs = 0, directNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool a = component.SaveWhiteBoard(oursWide.c_str(), &doc);
        const auto t1 = Clock::now();
        const bool b = WriteDirectly(direct, rows);
        const auto t2 = Clock::now();
        if (!a || !b) {
            state.SkipWithError("a save failed");
            break;
        }
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        directNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["component_ms"] = oursNs / n / 1e6;
    state.counters["libtiff_ms"] = directNs / n / 1e6;
    state.counters["ratio"] = kvbench::ratioOrZero(directNs, oursNs);
    std::remove(ours.c_str());
    std::remove(direct.c_str());
}

}  // namespace

BENCHMARK(BM_SaveTiffAgainstLibtiff)
    ->ArgName("strokes")
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char** argv) {
    // The pages are drawn on pixmaps, which need a GUI application but no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
