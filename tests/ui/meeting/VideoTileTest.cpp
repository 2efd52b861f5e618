// The video tile: the name label in Liberation Sans (the metric twin of the "Arial" the label
// asks for), plain-text names, the picture fitted into the tile by the aspect rule, black
// before the first frame, the repaint timer, and pausing a remote stream.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "VideoRig.h"

namespace {

using videorig::AreaRig;
using videorig::bt601;
using videorig::i420Header;
using videorig::solidI420;

// AreaRig supplies the area, the users' container and the record of media calls. GoogleTest builds
// a new fixture for each test, so user id 10 can be used again in every one.
class VideoTile : public ::testing::Test, public AreaRig {
protected:
    // The user is entered before the tile is requested. A refused AddVideo comes back as nullptr,
    // so callers assert on the result before using it.
    CVideoUI* tileOf(uint32_t id, const std::wstring& name) {
        container.addUser(id, name);
        if (!area->AddVideo(id, 0)) return nullptr;
        return area->FindVideo(id, 0);
    }
    // The size is in pixels, not points, so the measured widths do not depend on the screen's
    // resolution.
    static QFont labelFont() {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(12);
        return font;
    }
};

// A name of exactly `width` pixels in the label's font, from letters of several widths; empty
// when none of the tried ones has it.
QString nameOfWidth(const QFontMetrics& metrics, int width) {
    const QString letters = QStringLiteral("aeilmnorstuvwADEJKMNOW");
    for (const QChar a : letters)
        for (const QChar b : letters)
            for (int n = 1; n < 20; ++n) {
                // The name is n copies of one letter and a single second one: 'i', 'l' and n = 3
                // give "iiil". The finished string is measured, so any kerning is counted.
                QString name = QString(n, a) + b;
                if (metrics.horizontalAdvance(name) == width) return name;
            }
    return QString();
}

TEST_F(VideoTile, NameLabelShowsShortNamesWholeAndCutsLongOnes) {
    // QFontInfo reports the font actually matched, not the one requested, so a substitute shows up
    // here.
    if (QFontInfo(labelFont()).family() != QStringLiteral("Liberation Sans"))
        GTEST_SKIP() << "Liberation Sans (fonts-liberation) is not installed";
    const QFontMetrics metrics(labelFont());
    EXPECT_EQ(QFontInfo([] {
                  QFont arial(QStringLiteral("Arial"));
                  arial.setPixelSize(12);
                  return arial;
              }())
                  .family(),
              QStringLiteral("Liberation Sans"))
        << "the label's Arial is Liberation Sans here";
    // These two names straddle the limit: one exactly as wide as the label must stay whole, and
    // one a single pixel wider must be cut.
    const QString exact = nameOfWidth(metrics, CVideoUI::kNameLabelWidth);
    const QString over = nameOfWidth(metrics, CVideoUI::kNameLabelWidth + 1);
    ASSERT_FALSE(exact.isEmpty());
    ASSERT_FALSE(over.isEmpty());
    const QString longName = QStringLiteral("Konstantina Papadopoulou-Whitfield");

    uint32_t id = 10;
    for (const QString& name : {exact, over, longName}) {
        SCOPED_TRACE(name.toStdString());
        CVideoUI* tile = tileOf(id++, name.toStdWString());
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->userName(), name);
        const QString text = tile->nameLabel()->text();
        if (metrics.horizontalAdvance(name) <= CVideoUI::kNameLabelWidth) {
            EXPECT_EQ(text, name);
            continue;
        }
        ASSERT_TRUE(text.endsWith(QStringLiteral("...")));
        // The three dots come off before measuring, because kNameCutWidth limits the kept letters
        // alone.
        const QString prefix = text.chopped(3);
        EXPECT_TRUE(name.startsWith(prefix));
        EXPECT_LE(metrics.horizontalAdvance(prefix), CVideoUI::kNameCutWidth);
        // One more letter of the name must overshoot the limit; without this check a label that
        // cut far too early would pass.
        EXPECT_GT(metrics.horizontalAdvance(name.left(prefix.size() + 1)), CVideoUI::kNameCutWidth)
            << "the longest prefix that fits";
    }
}

TEST_F(VideoTile, NamesFromPeersArePlainTextAndTheLabelSitsAtTheLowerRightCorner) {
    CVideoUI* tile = tileOf(10, L"<b>Bo&amp;");
    ASSERT_NE(tile, nullptr);
    QLabel* label = tile->nameLabel();
    // QLabel::text() returns the string as set in either format, so only this check shows that the
    // markup is not rendered.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Bo&amp;"));
    // The label is the area's child, not the tile's, so both geometries below are in the area's
    // coordinates and compare directly.
    EXPECT_EQ(label->parentWidget(), area.get());
    EXPECT_EQ(label->size(), QSize(CVideoUI::kNameLabelWidth, CVideoUI::kNameLabelHeight));
    area->layoutChange();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->geometry().right(), tile->geometry().right() - 2);
    EXPECT_EQ(label->geometry().bottom(), tile->geometry().bottom() - 1);
    // A new cell moves the label with the tile.
    container.addUser(11, L"Cy");
    ASSERT_TRUE(area->AddVideo(11, 0));
    area->layoutChange();
    EXPECT_EQ(label->geometry().bottomRight(), tile->geometry().bottomRight() - QPoint(2, 1));
}

TEST_F(VideoTile, PictureIsFittedByTheAspectRuleAndBlackBeforeTheFirstFrame) {
    CVideoUI* tile = tileOf(10, L"Ann");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->repaintsOnFrames());
    area->layoutChange();  // puts the tile on show: a tile the area hides converts nothing
    // Out of the area, the tile keeps the sizes set here instead of those of the area's layout.
    tile->setParent(nullptr);
    tile->resize(640, 480);
    QImage before = tile->grab().toImage();
    EXPECT_EQ(before.pixel(320, 240), qRgb(0, 0, 0)) << "black until a frame comes";
    EXPECT_EQ(tile->drawRect(), QRect(0, 0, 640, 480));

    // Y 82, U 90, V 240 is red in BT.601. A single flat colour lets any pixel inside the picture
    // be checked against one value, with a tolerance of 3 for rounding.
    const std::vector<uint8_t> frame = solidI420(640, 360, 82, 90, 240);
    tagBITMAPINFOHEADER header = i420Header(640, 360);
    VideoImageManager::instance()->updateImage(10, 0, &header, const_cast<uint8_t*>(frame.data()),
                                               uint32_t(frame.size()));
    const QImage shown = tile->grab().toImage();
    // Full width gives a height of 640 * 360 / 640 = 360, and (480 - 360) / 2 = 60 rows of bar
    // above and below. The picture covers rows 60 to 419, so the rows tested next lie on both
    // sides of each edge.
    EXPECT_EQ(tile->drawRect(), QRect(0, 60, 640, 360));
    for (int y : {0, 59, 420, 479}) EXPECT_EQ(shown.pixel(320, y), qRgb(0, 0, 0)) << "bar at row " << y;
    for (int y : {60, 240, 419}) EXPECT_TRUE(videorig::near(shown.pixel(320, y), bt601(82, 90, 240), 3)) << y;

    // A wider tile: bars at the sides; within a tenth of the frame's shape: the whole tile.
    tile->resize(960, 360);
    const QImage wide = tile->grab().toImage();
    // Here the height limits: 360 * 16 / 9 = 640 columns, with (960 - 640) / 2 = 160 left black on
    // each side.
    EXPECT_EQ(tile->drawRect(), QRect(160, 0, 640, 360));
    EXPECT_EQ(wide.pixel(159, 180), qRgb(0, 0, 0));
    EXPECT_TRUE(videorig::near(wide.pixel(160, 180), bt601(82, 90, 240), 3));
    EXPECT_TRUE(videorig::near(wide.pixel(799, 180), bt601(82, 90, 240), 3));
    EXPECT_EQ(wide.pixel(800, 180), qRgb(0, 0, 0));
    tile->resize(400, 360);
    const QImage narrow = tile->grab().toImage();
    // The height is 400 * 9 / 16 = 225, and the odd remainder of 135 rows splits into 67 above and
    // 68 below.
    EXPECT_EQ(tile->drawRect(), QRect(0, 67, 400, 225));
    EXPECT_EQ(narrow.pixel(200, 66), qRgb(0, 0, 0));
    EXPECT_TRUE(videorig::near(narrow.pixel(200, 67), bt601(82, 90, 240), 3));
    EXPECT_TRUE(videorig::near(narrow.pixel(200, 291), bt601(82, 90, 240), 3));
    EXPECT_EQ(narrow.pixel(200, 292), qRgb(0, 0, 0));
    // 600 / 360 is 1.667 against the frame's 1.778, about 6 percent less, so the picture is
    // stretched over the tile without bars.
    tile->resize(600, 360);
    tile->grab();  // a hidden widget gets its resize when it is drawn
    EXPECT_EQ(tile->drawRect(), QRect(0, 0, 600, 360)) << "5:3 is within a tenth of 16:9";
    // The tile goes back to its parent, which setParent(nullptr) had taken it from. The checks
    // since then are EXPECTs, so a failed one still gets here.
    tile->setParent(area.get());
}

TEST_F(VideoTile, PausingReachesOnlyRemoteStreams) {
    CVideoUI* remoteTile = tileOf(10, L"Ann");
    ASSERT_TRUE(area->AddVideo(1, 0));
    ASSERT_NE(remoteTile, nullptr);
    // User 1's pause comes first and must leave no trace: the list below is compared whole and
    // holds just the two calls for user 10, pause and then resume.
    area->FindVideo(1, 0)->PauseRecvVideo(1);
    remoteTile->PauseRecvVideo(1);
    remoteTile->PauseRecvVideo(0);
    EXPECT_EQ(media.only("PauseRecvMedia"),
              std::vector<std::string>({"PauseRecvMedia(10,2,0,1)", "PauseRecvMedia(10,2,0,0)"}));
    EXPECT_TRUE(remoteTile->OnCommand(1, 2));
}

}  // namespace
