// The frame store: where a picture goes inside a widget, the placement of the three planes of
// even and odd frames, frames that do not fit their size, the meeting gate, unknown keys,
// entries per channel and shared entries, copies that outlive newer frames and entries, the
// size pictures are converted at, hidden entries, and one wake-up of the main thread for the
// new pictures of many entries.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include "VideoRig.h"
#include "interfaces/VideoRect.h"
#include "support/TestSupport.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

using videorig::bt601;
using videorig::i420Header;
using videorig::LogCapture;
using videorig::solidI420;

class FrameStore : public ::testing::Test {
protected:
    void SetUp() override { store->setInMeeting(true); }
    void TearDown() override {
        store->setInMeeting(false);
        EXPECT_EQ(store->entryCount(), entriesBefore) << "a test left an entry behind";
    }
    void feed(uint32_t user, uint8_t media, int w, int h, const std::vector<uint8_t>& frame) {
        tagBITMAPINFOHEADER header = i420Header(w, h);
        store->updateImage(user, media, &header, const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()));
    }
    VideoImageManager* store = VideoImageManager::instance();
    const int entriesBefore = VideoImageManager::instance()->entryCount();
};

TEST_F(FrameStore, RenderRectKeepsThePicturesShape) {
    struct Case {
        int widgetW, widgetH, frameW, frameH;  // frame 0 x 0: no frame yet
        bool known;
        QRect rect;  // right and bottom inclusive
    };
    const Case cases[] = {
        {320, 240, 640, 360, true, QRect(QPoint(0, 30), QPoint(319, 209))},
        {400, 200, 640, 480, true, QRect(QPoint(66, 0), QPoint(332, 199))},
        {1280, 760, 1280, 720, true, QRect(QPoint(0, 0), QPoint(1279, 759))},  // within a tenth: stretched
        {640, 480, 640, 360, true, QRect(QPoint(0, 60), QPoint(639, 419))},
        {640, 240, 320, 240, true, QRect(QPoint(160, 0), QPoint(479, 239))},
        {320, 240, 0, 0, false, QRect(QPoint(0, 0), QPoint(319, 239))},
        {320, 0, 640, 360, false, QRect(QPoint(0, 0), QPoint(-1, -1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 in %3x%4")
                         .arg(c.frameW)
                         .arg(c.frameH)
                         .arg(c.widgetW)
                         .arg(c.widgetH)
                         .toStdString());
        QWidget widget;
        widget.resize(c.widgetW, c.widgetH);
        VideoImageData* entry = store->addImageData(700, 0);
        if (c.frameW) feed(700, 0, c.frameW, c.frameH, solidI420(c.frameW, c.frameH, 120, 128, 128));
        QRect rect(1, 2, 3, 4);
        EXPECT_EQ(entry->getRenderRect(&widget, rect), c.known);
        EXPECT_EQ(rect, c.rect);
        store->removeImageData(700, 0);
    }

    LogCapture log;
    VideoImageData* entry = store->addImageData(700, 0);
    QRect untouched(1, 2, 3, 4);
    EXPECT_FALSE(entry->getRenderRect(nullptr, untouched));
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4));
    EXPECT_EQ(log.count("nullptr to get render rect."), 1);
    store->removeImageData(700, 0);
}

// Each chroma sample of a w x h frame gets its own U and V; every pixel must show the Y of its
// place with the U and V of its 2 x 2 cell, which fails when a plane is read from the wrong
// offset (for odd sizes V lies at w*h + ((w+1)/2)*((h+1)/2)) or U and V are swapped.
TEST_F(FrameStore, PlanesOfEvenAndOddFramesLieWhereTheyBelong) {
    for (const QSize size : {QSize(6, 4), QSize(5, 3), QSize(7, 5)}) {
        const int w = size.width(), h = size.height();
        SCOPED_TRACE(QString("%1x%2").arg(w).arg(h).toStdString());
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> frame(size_t(w * h + 2 * cw * ch));
        for (int i = 0; i < w * h; ++i) frame[size_t(i)] = uint8_t(60 + 9 * i % 140);
        for (int i = 0; i < cw * ch; ++i) {
            frame[size_t(w * h + i)] = uint8_t(70 + 23 * i % 120);             // U
            frame[size_t(w * h + cw * ch + i)] = uint8_t(200 - 31 * i % 120);  // V
        }
        store->addImageData(701, 2);
        feed(701, 2, w, h, frame);
        const QImage picture = store->getImage(701, 2);
        ASSERT_EQ(picture.size(), size);
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(store->getRawWidth(701, 2), w);
        EXPECT_EQ(store->getRawHeight(701, 2), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int cell = (y / 2) * cw + x / 2;
                const QRgb want = bt601(frame[size_t(y * w + x)], frame[size_t(w * h + cell)],
                                        frame[size_t(w * h + cw * ch + cell)]);
                EXPECT_TRUE(videorig::near(picture.pixel(x, y), want, 3))
                    << "pixel " << x << "," << y << " is " << std::hex << picture.pixel(x, y) << " not "
                    << want;
            }
        store->removeImageData(701, 2);
    }
}

TEST_F(FrameStore, FramesThatDoNotFitTheirSizeAreDroppedAndLoggedOncePerSize) {
    store->addImageData(702, 0);
    feed(702, 0, 64, 36, solidI420(64, 36, 200, 128, 128));
    const QImage before = store->getImage(702, 0);
    struct Case {
        const char* name;
        int w, h;
        long delta;  // bytes more (or fewer) than the frame of |w| x |h| needs
    };
    const Case cases[] = {
        {"one byte short", 640, 360, -1},
        {"no width", 0, 360, 0},
        {"negative height", 640, -360, 0},
        {"too wide", 8193, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const int aw = std::max(1, std::abs(c.w)), ah = std::max(1, std::abs(c.h));
        std::vector<uint8_t> frame = solidI420(aw, ah, 40, 128, 128);
        frame.resize(size_t(long(frame.size()) + c.delta), 40);
        // Past the buffer lies a guard the conversion must never reach.
        frame.push_back(0xEE);
        for (int i = 0; i < 3; ++i) {
            tagBITMAPINFOHEADER header = i420Header(c.w, c.h);
            store->updateImage(702, 0, &header, frame.data(), uint32_t(frame.size() - 1));
        }
        EXPECT_EQ(store->getRawWidth(702, 0), 64);
        EXPECT_EQ(store->getRawHeight(702, 0), 36);
        EXPECT_EQ(store->getImage(702, 0), before);
        EXPECT_EQ(log.count("drops a frame"), 1) << "once per size, not per frame";
    }
    // The largest side taken.
    feed(702, 0, 8192, 2, solidI420(8192, 2, 120, 128, 128));
    EXPECT_EQ(store->getRawWidth(702, 0), 8192);
    store->removeImageData(702, 0);
}

TEST_F(FrameStore, OutsideAMeetingOnlyThePreviewKeyStores) {
    store->setInMeeting(false);
    LogCapture log;
    const std::vector<uint8_t> frame = solidI420(32, 16, 120, 128, 128);
    tagBITMAPINFOHEADER header = i420Header(32, 16);
    VideoImageData* tile = store->addImageData(703, 0);
    VideoImageData* preview = store->addImageData(VideoImageManager::kPreviewKey);
    for (int i = 0; i < 3; ++i) {
        VideoImageData::OnVideoRawData(tile, &header, const_cast<uint8_t*>(frame.data()),
                                       uint32_t(frame.size()));
        VideoImageData::OnVideoRawData(preview, &header, const_cast<uint8_t*>(frame.data()),
                                       uint32_t(frame.size()));
    }
    EXPECT_TRUE(store->getImage(703, 0).isNull());
    EXPECT_EQ(store->getRawWidth(VideoImageManager::kPreviewKey), 32);
    EXPECT_EQ(log.count("VideoImageData::OnVideoRawData is not in meeting."), 1);

    store->setInMeeting(true);
    VideoImageData::OnVideoRawData(tile, &header, const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()));
    EXPECT_EQ(store->getRawWidth(703, 0), 32);
    EXPECT_EQ(VideoImageData::OnVideoRawData(nullptr, &header, nullptr, 0), 0);
    store->removeImageData(703, 0);
    store->removeImageData(VideoImageManager::kPreviewKey);
}

TEST_F(FrameStore, KeyZeroAndRemovedKeysLeaveTheStoreUnchanged) {
    const std::vector<uint8_t> frame = solidI420(16, 16, 120, 128, 128);
    store->addImageData(704, 0);
    store->removeImageData(704, 0);
    store->removeImageData(704, 0);  // nothing left: nothing happens
    LogCapture log;
    const int entries = store->entryCount();
    feed(0, 0, 16, 16, frame);
    feed(704, 0, 16, 16, frame);
    EXPECT_EQ(log.count("VideoImageManager::OnVideoRawData videoUserID is unvalid."), 2);
    EXPECT_EQ(store->entryCount(), entries);
    EXPECT_TRUE(store->getImage(704, 0).isNull());
    EXPECT_EQ(store->getRawWidth(704, 0), 0);
    EXPECT_EQ(store->getRawHeight(704, 0), 0);
    EXPECT_EQ(store->getImageData(704, 0), nullptr);
    EXPECT_EQ(log.count("VideoImageManager::getImage: not contain videoUserID"), 1);
    EXPECT_EQ(log.count("VideoImageManager::getRawWidth: not contain videoUserID"), 1);
    EXPECT_EQ(log.count("VideoImageManager::getRawHeight: not contain videoUserID"), 1);
    EXPECT_EQ(log.count("VideoImageManager::getImageData is null"), 1);
}

TEST_F(FrameStore, EntriesPerChannelAndSharedEntriesLiveUntilTheLastHolderGoes) {
    VideoImageData* first = store->addImageData(705, 0);
    VideoImageData* second = store->addImageData(705, 1);
    EXPECT_NE(first, second);
    feed(705, 0, 16, 8, solidI420(16, 8, 120, 128, 128));
    feed(705, 1, 32, 8, solidI420(32, 8, 120, 128, 128));
    EXPECT_EQ(store->getRawWidth(705, 0), 16);
    EXPECT_EQ(store->getRawWidth(705, 1), 32);
    EXPECT_EQ(store->getRawWidth(705), 16) << "the one-argument form is media id 0";

    // A second holder of one key shares the entry; it lives until both gave it back.
    EXPECT_EQ(store->addImageData(705, 1), second);
    store->removeImageData(705, 1);
    EXPECT_EQ(store->getImageData(705, 1), second);
    feed(705, 1, 48, 8, solidI420(48, 8, 120, 128, 128));
    EXPECT_EQ(store->getRawWidth(705, 1), 48);
    store->removeImageData(705, 1);
    store->removeImageData(705, 0);
}

TEST_F(FrameStore, ChangedFlagFollowsTheFrameSize) {
    VideoImageData* entry = store->addImageData(706, 0);
    EXPECT_TRUE(entry->isRectChanged()) << "a new entry";
    entry->resetChangeRectValue(false);
    feed(706, 0, 16, 8, solidI420(16, 8, 120, 128, 128));
    EXPECT_TRUE(entry->isRectChanged()) << "the first frame";
    entry->resetChangeRectValue(false);
    feed(706, 0, 16, 8, solidI420(16, 8, 90, 128, 128));
    EXPECT_FALSE(entry->isRectChanged()) << "the same size";
    feed(706, 0, 16, 10, solidI420(16, 10, 90, 128, 128));
    EXPECT_TRUE(entry->isRectChanged()) << "another size";
    entry->resetChangeRectValue(false);
    store->reSetAllChangeRect();
    EXPECT_TRUE(entry->isRectChanged());
    store->removeImageData(706, 0);
}

TEST_F(FrameStore, CopiesKeepTheirPixelsThroughNewerFramesAndRemoval) {
    store->addImageData(707, 0);
    feed(707, 0, 32, 16, solidI420(32, 16, 82, 90, 240));
    const QImage red = store->getImage(707, 0);
    feed(707, 0, 32, 16, solidI420(32, 16, 41, 240, 110));
    const QImage blue = store->getImage(707, 0);
    store->removeImageData(707, 0);

    QImage canvas(64, 16, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.drawImage(QRect(0, 0, 32, 16), red);
        painter.drawImage(QRect(32, 0, 32, 16), blue);
    }
    EXPECT_TRUE(videorig::near(canvas.pixel(10, 8), bt601(82, 90, 240), 3)) << "the older copy";
    EXPECT_TRUE(videorig::near(canvas.pixel(40, 8), bt601(41, 240, 110), 3)) << "the newer copy";
}

// The picture is made at the size its tile shows when that is at most half the frame's both
// ways; larger (the tile's painter scales it), or an empty size: the frame's own.
TEST_F(FrameStore, PicturesAreConvertedAtTheSizeShownWhenItIsAtMostHalfTheFrame) {
    struct Case {
        QSize view, picture;
    };
    const Case cases[] = {
        {QSize(320, 180), QSize(320, 180)},  {QSize(160, 90), QSize(160, 90)},
        {QSize(213, 120), QSize(213, 120)},  {QSize(1, 1), QSize(1, 1)},
        {QSize(321, 180), QSize(640, 360)},  {QSize(320, 300), QSize(640, 360)},
        {QSize(1280, 720), QSize(640, 360)}, {QSize(), QSize(640, 360)},
    };
    VideoImageData* entry = store->addImageData(708, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width() << "x" << c.view.height());
        store->setViewSize(entry, c.view);
        feed(708, 0, 640, 360, solidI420(640, 360, 145, 54, 34));
        const QImage picture = store->getImage(708, 0);
        EXPECT_EQ(picture.size(), c.picture);
        EXPECT_TRUE(
            videorig::near(picture.pixel(picture.width() / 2, picture.height() / 2), bt601(145, 54, 34), 3));
        EXPECT_EQ(store->getRawWidth(708, 0), 640) << "the frame's size stays what the tile fits";
    }
    store->removeImageData(708, 0);
}

// A tile off the page: its frames are counted and its size known, nothing is converted, and the
// picture it had stays until it is shown and the next frame comes.
TEST_F(FrameStore, HiddenEntriesConvertNothingButFollowTheFrameSize) {
    VideoImageData* entry = store->addImageData(709, 0);
    feed(709, 0, 64, 36, solidI420(64, 36, 82, 90, 240));
    const QImage before = store->getImage(709, 0);
    const uint64_t converted = entry->counts()->converted.load();
    store->setShown(entry, false);
    entry->resetChangeRectValue(false);
    for (int i = 0; i < 5; ++i) feed(709, 0, 96, 54, solidI420(96, 54, 41, 240, 110));
    EXPECT_EQ(entry->counts()->converted.load(), converted);
    EXPECT_EQ(entry->counts()->stored.load(), 6u);
    EXPECT_EQ(store->getImage(709, 0), before);
    EXPECT_EQ(store->getRawWidth(709, 0), 96);
    EXPECT_TRUE(entry->isRectChanged()) << "the tile refits when it shows again";

    store->setShown(entry, true);
    feed(709, 0, 96, 54, solidI420(96, 54, 41, 240, 110));
    EXPECT_EQ(entry->counts()->converted.load(), converted + 1);
    const QImage after = store->getImage(709, 0);
    EXPECT_EQ(after.size(), QSize(96, 54));
    EXPECT_TRUE(videorig::near(after.pixel(48, 27), bt601(41, 240, 110), 3));
    store->removeImageData(709, 0);
}

// Frames of many entries, and several of one, before the main thread turns: one wake-up, and
// every viewer is repainted once for it.
TEST_F(FrameStore, NewPicturesOfManyEntriesWakeTheMainThreadOnce) {
    struct Viewer : QWidget {
        int paints = 0;
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    constexpr int n = 9;
    std::vector<std::unique_ptr<Viewer>> viewers;
    std::vector<VideoImageData*> entries;
    for (int i = 0; i < n; ++i) {
        viewers.push_back(std::make_unique<Viewer>());
        viewers.back()->resize(64, 36);
        viewers.back()->show();
        entries.push_back(store->addImageData(720 + uint32_t(i), 0));
        store->setViewer(entries.back(), viewers.back().get());
    }
    QCoreApplication::processEvents();
    for (auto& v : viewers) v->paints = 0;
    const uint64_t wakes = store->wakeCount();
    const std::vector<uint8_t> frame = solidI420(64, 36, 120, 128, 128);
    std::vector<std::thread> renders;
    for (int i = 0; i < n; ++i)
        renders.emplace_back([&, i] {
            for (int k = 0; k < 3; ++k) feed(720 + uint32_t(i), 0, 64, 36, frame);
        });
    for (std::thread& t : renders) t.join();
    EXPECT_EQ(store->wakeCount(), wakes) << "nothing runs on the main thread before it turns";
    QCoreApplication::processEvents();
    EXPECT_EQ(store->wakeCount(), wakes + 1);
    QCoreApplication::processEvents();  // the repaints the wake-up asked for
    for (int i = 0; i < n; ++i) EXPECT_EQ(viewers[size_t(i)]->paints, 1) << "viewer " << i;

    // An entry without a viewer wakes nobody: no wake-up is posted, so none comes however
    // long the main thread turns (batching would only put one off).
    store->setViewer(entries[0], nullptr);
    feed(720, 0, 64, 36, frame);
    EXPECT_TRUE(kvtest::neverWithin(
        [&] {
            QCoreApplication::processEvents();
            return store->wakeCount() != wakes + 1;
        },
        std::chrono::milliseconds(100)));
    // A viewer that went away is skipped when its entry's wake-up comes.
    viewers[1].reset();
    feed(721, 0, 64, 36, frame);
    EXPECT_TRUE(kvtest::waitFor([&] {
        QCoreApplication::processEvents();
        return store->wakeCount() == wakes + 2;
    }));
    for (int i = 2; i < n; ++i) EXPECT_EQ(viewers[size_t(i)]->paints, 1) << "viewer " << i;
    for (int i = 0; i < n; ++i) store->removeImageData(720 + uint32_t(i), 0);
}

}  // namespace
