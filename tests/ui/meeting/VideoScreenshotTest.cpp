// Screenshots of the video area under build/screenshots/meeting/: the normal arrangement with
// 7 tiles, tiled with 10, normal with data with 6 and vertical 2 with 2, each tile showing a
// frame of its own colour. Every tile on show is checked against its cell of the arrangement:
// where it lies in the area and that its colour is drawn there.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QRectF>

#include "VideoRig.h"
#include "support/ScreenshotChecks.h"

namespace {

using videorig::AreaRig;
using videorig::colours;

// A cell as a part of the area: columns and rows in units of the arrangement's grid.
struct Part {
    int position;       // list position of the tile; -1 for a background label, -2 the data holder
    double x, y, w, h;  // fractions of the area
};

class VideoScreenshots : public ::testing::Test, public AreaRig {};

TEST_F(VideoScreenshots, ArrangementsAsTheTableHasThem) {
    const QString dir = qEnvironmentVariable("KV_BINARY_DIR", QStringLiteral(".")) + "/screenshots/meeting";
    ASSERT_TRUE(QDir().mkpath(dir));
    const double q = 0.75;  // the line between the large cell and the strip
    struct Shot {
        const char* name;
        int mode, n;
        std::vector<Part> parts;
        int hidden;  // tiles not on show
    };
    std::vector<Part> normal = {{0, 0, 0, 1, q}};
    std::vector<Part> data = {{-2, 0, 0, 1, q}};
    for (int j = 0; j < 5; ++j) {
        normal.push_back({1 + j, j / 5.0, q, 0.2, 1 - q});
        data.push_back({j, j / 5.0, q, 0.2, 1 - q});
    }
    std::vector<Part> tiled;
    for (int i = 0; i < 8; ++i) tiled.push_back({i, (i % 4) / 4.0, (i / 4) / 3.0, 0.25, 1 / 3.0});
    tiled.push_back({8, 0.25, 2 / 3.0, 0.25, 1 / 3.0});
    tiled.push_back({9, 0.5, 2 / 3.0, 0.25, 1 / 3.0});
    const std::vector<Part> vertical = {
        {0, 0, 0, 1, 0.25}, {1, 0, 0.25, 1, 0.25}, {-1, 0, 0.5, 1, 0.25}, {-1, 0, 0.75, 1, 0.25}};
    const Shot shots[] = {
        {"video-normal-7", CMultiVideoUI::Normal, 7, normal, 1},
        {"video-tiled-10", CMultiVideoUI::Tiled, 10, tiled, 0},
        {"video-data-6", CMultiVideoUI::NormalData, 6, data, 1},
        {"video-vertical2-2", CMultiVideoUI::Vertical2, 2, vertical, 0},
    };
    const int W = 800, H = 600;
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        area = std::make_unique<CMultiVideoUI>();
        area->setContainer(&container);
        area->resize(W, H);
        area->show();
        area->setCurLayoutMode(s.mode);
        addRemotes(100, s.n);
        area->layoutChange();
        for (int i = 0; i < s.n; ++i) {
            const videorig::Colour& c = colours()[size_t(i)];
            const std::vector<uint8_t> frame = videorig::solidI420(640, 360, c.y, c.u, c.v);
            tagBITMAPINFOHEADER header = videorig::i420Header(640, 360);
            VideoImageManager::instance()->updateImage(
                100 + uint32_t(i), 0, &header, const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()));
        }
        const QImage shot = area->grab().toImage();
        EXPECT_TRUE(shot.save(dir + "/" + s.name + ".png"));
        EXPECT_EQ(kvtest::screenshotFaults(area.get(), s.name), "");

        int hidden = 0;
        for (CVideoUI* tile : area->videos()) hidden += tile->isHidden() ? 1 : 0;
        EXPECT_EQ(hidden, s.hidden);
        for (const Part& p : s.parts) {
            SCOPED_TRACE(testing::Message() << "position " << p.position << " at " << p.x << "," << p.y);
            const QRectF expected(p.x * W, p.y * H, p.w * W, p.h * H);
            const QPoint centre = expected.center().toPoint();
            if (p.position < 0) {
                QWidget* widget = p.position == -2 ? area->dataHolder() : area->childAt(centre);
                ASSERT_NE(widget, nullptr);
                if (p.position == -1) {
                    EXPECT_NE(qobject_cast<QLabel*>(widget), nullptr) << "a background label";
                }
                for (const videorig::Colour& c : colours())
                    EXPECT_FALSE(videorig::near(shot.pixel(centre), c.rgb(), 3)) << "no tile's picture";
                continue;
            }
            CVideoUI* tile = area->videos()[p.position];
            const QRect at = tile->geometry();
            EXPECT_NEAR(at.left(), expected.left(), 4);
            EXPECT_NEAR(at.top(), expected.top(), 4);
            EXPECT_NEAR(at.right() + 1, expected.right(), 4);
            EXPECT_NEAR(at.bottom() + 1, expected.bottom(), 4);
            EXPECT_EQ(area->childAt(centre), tile);
            const QRgb want = colours()[size_t(tile->GetUserID() - 100)].rgb();
            EXPECT_TRUE(videorig::near(shot.pixel(centre), want, 3))
                << std::hex << shot.pixel(centre) << " for " << want;
        }
    }
}

}  // namespace
