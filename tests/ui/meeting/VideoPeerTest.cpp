// The video area against ffmpeg and the real engine: the frame store's conversion against
// ffmpeg's of the same frames; tiles over the real remote render manager fed H.264 streams
// made by ffmpeg's libx264 through Write; the local tile over the real video device with the
// synthetic camera; and render threads feeding nine tiles while the main thread adds, removes
// and reads tiles and entries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/StubComponentFactory.h"
#include "VideoRig.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "interfaces/IVideoDevice.h"
#include "av/avdevice/VideoDevice.h"
#include "platform/audio/AudioClock.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/SyntheticAudio.h"
#include "platform/camera/Camera.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/TestSupport.h"

namespace {

using videorig::AreaRig;
using videorig::i420Header;

// Runs a program to its end and gives its exit code, 0 to 255. The value -1 lies outside that
// range and stands for a program that did not start, was still running after 120 seconds or was
// ended by a signal, so a caller that compares with 0 catches all of these.
int run(const std::vector<std::string>& argv, const std::string& out) {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !p.waitExit(std::chrono::seconds(120))) return -1;
    const int st = p.status();
    // WEXITSTATUS means something only for a normal exit, so a status that came from a signal has
    // to be sorted out first.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A file that can't be opened gives an empty vector rather than an error, which is why the tests
// check the size of what they read before they index into it.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed when this returns, so the whole file is on disk before ffmpeg is started on
// the same path.
bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// An empty path makes the tests skip themselves instead of failing on a machine without ffmpeg.
std::string ffmpegOrEmpty() {
    return kvtest::findProgram("ffmpeg");
}

// The NAL unit types of an Annex B byte stream.
std::vector<int> nalTypes(const std::vector<uint8_t>& unit) {
    std::vector<int> types;
    // Looking for the three-byte start code finds the four-byte form as well: in 00 00 00 01 65
    // the match is at index 1, and 0x65 & 0x1F gives type 5. The bound keeps the header byte after
    // the start code inside the buffer.
    for (size_t i = 0; i + 3 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) types.push_back(unit[i + 3] & 0x1F);
    return types;
}

// The access units of a stream that starts each with an access unit delimiter.
std::vector<std::vector<uint8_t>> accessUnits(const std::vector<uint8_t>& stream) {
    // Only a four-byte start code followed by NAL type 9, the delimiter, opens a unit. Bytes ahead
    // of the first delimiter are dropped, and a stream without delimiters yields no units, so the
    // encoder must be told to write them.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1 &&
            (stream[i + 4] & 0x1F) == 9)
            starts.push_back(i);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next one starts, and the last one takes the rest of the stream.
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        units.emplace_back(stream.begin() + long(starts[k]), stream.begin() + long(end));
    }
    return units;
}

// Type 5 is a slice of an IDR picture, from which a decoder can start without earlier frames. A
// single such slice marks the whole unit.
bool isKey(const std::vector<uint8_t>& unit) {
    for (int t : nalTypes(unit))
        if (t == 5) return true;
    return false;
}

// One frame as the media transport hands it to a render: H.264 (3), the key bit, the size in
// units of 8 pixels and the stamp, then the access unit.
std::vector<uint8_t> headed(const std::vector<uint8_t>& unit, uint32_t stamp, int w, int h) {
    // Seven header bytes come first. A 640x360 key frame gets 0x13, 80 and 45, and the stamp 1000
    // follows low byte first as E8 03 00 00. Width and height must be multiples of 8 and at most
    // 2040, or the byte would not give the size back.
    std::vector<uint8_t> f = {uint8_t(3 | (isKey(unit) ? 0x10 : 0)),
                              uint8_t(w / 8),
                              uint8_t(h / 8),
                              uint8_t(stamp),
                              uint8_t(stamp >> 8),
                              uint8_t(stamp >> 16),
                              uint8_t(stamp >> 24)};
    f.insert(f.end(), unit.begin(), unit.end());
    return f;
}

// An H.264 stream of ffmpeg's libx264 from `input` (ffmpeg input arguments), one access unit per
// frame, no B frames; empty on failure.
std::vector<std::vector<uint8_t>> encode(const std::string& ffmpeg, const kvtest::TempDir& dir,
                                         const std::string& name, std::vector<std::string> input, int frames,
                                         const std::string& referenceRgb = "") {
    // The input arguments have to come before the codec options, because ffmpeg applies options to
    // the next file named on its command line.
    std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), input.begin(), input.end());
    const std::string stream = dir.file(name + ".264");
    // The delimiters of aud=1 are what accessUnits splits on. Without B frames the units are in
    // display order, so unit i is picture i. A key interval of 5 puts an IDR picture at least at
    // every fifth frame.
    for (const std::string& a :
         {std::string("-frames:v"), std::to_string(frames), std::string("-c:v"), std::string("libx264"),
          std::string("-bf"), std::string("0"), std::string("-g"), std::string("5"),
          std::string("-x264-params"), std::string("aud=1"), std::string("-pix_fmt"), std::string("yuv420p"),
          std::string("-f"), std::string("h264"), stream})
        argv.push_back(a);
    if (run(argv, dir.file(name + ".log")) != 0) return {};
    // The reference is decoded from the finished stream and not taken from the source picture, so
    // the losses of the encoder are in both sides of a comparison and don't count as differences.
    if (!referenceRgb.empty() && run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", stream, "-f",
                                      "rawvideo", "-pix_fmt", "rgb24", referenceRgb},
                                     dir.file(name + "-ref.log")) != 0)
        return {};
    // The number of units is not checked here; callers compare it with the number of frames they
    // asked for, which also catches the empty result of a failure.
    return accessUnits(readAll(stream));
}

// Gives the largest difference of a single colour channel over the region. The reference holds
// three bytes per pixel, and its first pixel belongs to the region's top left corner. The stride
// is in bytes and may be wider than the region, whose extra columns are then ignored. The region
// must lie inside the shot.
int maxDifference(const QImage& shot, const QRect& region, const uint8_t* rgb, int stride) {
    int worst = 0;
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x) {
            const QRgb got = shot.pixel(region.left() + x, region.top() + y);
            const uint8_t* want = rgb + size_t(y) * size_t(stride) + size_t(x) * 3;
            worst = std::max({worst, std::abs(qRed(got) - want[0]), std::abs(qGreen(got) - want[1]),
                              std::abs(qBlue(got) - want[2])});
        }
    return worst;
}

// --- the frame store against ffmpeg ----------------------------------------------------------

// The frame widened to the next even size by repeating its last column and row; the chroma
// planes of an odd size are already those of the even one.
std::vector<uint8_t> padToEven(const std::vector<uint8_t>& frame, int w, int h) {
    // Adding the lowest bit rounds up to even: 641 becomes 642 and 361 becomes 362, while 640 and
    // 360 stay as they are.
    const int W = w + (w & 1), H = h + (h & 1);
    std::vector<uint8_t> out;
    for (int y = 0; y < H; ++y) {
        // Clamping the row index makes the added last row a copy of the real last one; with an
        // even height it never takes effect.
        const uint8_t* row = frame.data() + size_t(std::min(y, h - 1)) * size_t(w);
        out.insert(out.end(), row, row + w);
        if (W > w) out.push_back(row[w - 1]);
    }
    // Both chroma planes are appended unchanged. For 641x361 each is 321x181, which is exactly
    // half of 642x362 in both directions.
    out.insert(out.end(), frame.begin() + long(size_t(w) * size_t(h)), frame.end());
    return out;
}

// For an odd size ffmpeg's scaler spreads the chroma samples at the ratio of the plane widths
// (321 / 641) instead of giving each sample two pixels as the format defines, which moves
// colour edges by a pixel; its conversion of even sizes keeps to the format. So an odd frame
// goes to ffmpeg at the even size whose planes it has, and the extra column and row are cut.
TEST(FrameStoreAgainstFfmpeg, ConversionIsWithinThreeLevelsOfFfmpegs) {
    const std::string ffmpeg = ffmpegOrEmpty();
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is missing";
    kvtest::TempDir dir;
    VideoImageManager* store = VideoImageManager::instance();
    store->setInMeeting(true);
    for (const auto& [w, h] : {std::pair<int, int>{640, 360}, {1280, 720}, {641, 361}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string yuv = dir.file(size + ".yuv"), even = dir.file(size + "-even.yuv"),
                          rgb = dir.file(size + ".rgb");
        ASSERT_EQ(
            0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=" + size, "-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "rawvideo", yuv},
                   dir.file(size + ".log")));
        std::vector<uint8_t> frame = readAll(yuv);
        // Chroma sizes are rounded up. For 641x361 that is 231401 luma bytes and twice 58101
        // chroma bytes, 347603 in all.
        ASSERT_EQ(frame.size(), size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2));
        const int W = w + (w & 1), H = h + (h & 1);
        ASSERT_TRUE(writeAll(even, padToEven(frame, w, h)));
        // Raw video carries no size or pixel format of its own, so both are stated ahead of the
        // input, with the padded size.
        ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                          "yuv420p", "-s", std::to_string(W) + "x" + std::to_string(H), "-i", even, "-f",
                          "rawvideo", "-pix_fmt", "rgb24", rgb},
                         dir.file(size + "-rgb.log")));
        const std::vector<uint8_t> reference = readAll(rgb);
        ASSERT_EQ(reference.size(), size_t(W) * H * 3);

        store->addImageData(500, 0);
        tagBITMAPINFOHEADER header = i420Header(w, h);
        store->updateImage(500, 0, &header, frame.data(), uint32_t(frame.size()));
        // The picture is fetched while the entry still exists; the entry is removed straight
        // afterwards, so the next size starts with a new one.
        const QImage picture = store->getImage(500, 0);
        store->removeImageData(500, 0);
        // No view size was set for this entry, so the picture is expected at the full size of the
        // frame, odd sizes included.
        ASSERT_EQ(picture.size(), QSize(w, h));
        // The reference rows are as wide as the padded frame, 1926 bytes for a width of 641.
        // Walking only the picture's own rectangle with that stride leaves out the added column
        // and row.
        EXPECT_LE(maxDifference(picture, picture.rect(), reference.data(), W * 3), 3);
    }
    store->setInMeeting(false);
}

// A tile at most half the frame's size gets its picture scaled before the conversion, on the
// render thread, where it used to be converted whole and scaled by the painter. On a smooth
// picture (ffmpeg's gradients) that must stay within 40 dB of ffmpeg's own area scaling of the
// frame, at a half, a third, a quarter and at sizes of no simple ratio.
TEST(FrameStoreAgainstFfmpeg, PicturesScaledToTheTileAreWithin40DbOfFfmpegs) {
    const std::string ffmpeg = ffmpegOrEmpty();
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is missing";
    kvtest::TempDir dir;
    VideoImageManager* store = VideoImageManager::instance();
    store->setInMeeting(true);
    constexpr int w = 640, h = 360;
    const std::string yuv = dir.file("gradients.yuv");
    ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "gradients=size=640x360:seed=7", "-frames:v", "1", "-pix_fmt", "yuv420p", "-f",
                      "rawvideo", yuv},
                     dir.file("gradients.log")));
    std::vector<uint8_t> frame = readAll(yuv);
    ASSERT_EQ(frame.size(), size_t(w * h * 3 / 2));
    // One entry serves all five sizes. Its pointer is kept because the view size is set on the
    // entry itself, while frames and pictures go by the user and camera numbers.
    VideoImageData* entry = store->addImageData(501, 0);
    // The largest is exactly half of 640x360, so each size is in the range where scaling comes
    // before conversion. The last two divide neither side evenly.
    for (const QSize shown :
         {QSize(320, 180), QSize(213, 120), QSize(160, 90), QSize(300, 169), QSize(250, 141)}) {
        SCOPED_TRACE(testing::Message() << shown.width() << "x" << shown.height());
        const std::string size = std::to_string(shown.width()) + ":" + std::to_string(shown.height());
        const std::string rgb = dir.file("scaled.rgb");
        ASSERT_EQ(0,
                  run({ffmpeg,     "-hide_banner", "-loglevel", "error",    "-y",
                       "-f",       "rawvideo",     "-pix_fmt",  "yuv420p",  "-s",
                       "640x360",  "-i",           yuv,         "-vf",      "scale=" + size + ":flags=area",
                       "-pix_fmt", "rgb24",        "-f",        "rawvideo", rgb},
                      dir.file("scaled.log")));
        const std::vector<uint8_t> reference = readAll(rgb);
        ASSERT_EQ(reference.size(), size_t(shown.width()) * size_t(shown.height()) * 3);
        // The view size must be set before the frame is handed over, since the picture is scaled
        // as the frame is converted. That is also why the same frame is sent again for each size.
        store->setViewSize(entry, shown);
        tagBITMAPINFOHEADER header = i420Header(w, h);
        store->updateImage(501, 0, &header, frame.data(), uint32_t(frame.size()));
        const QImage picture = store->getImage(501, 0);
        // This shows that the scaling took place in the store: a picture converted whole would
        // still measure 640x360.
        ASSERT_EQ(picture.size(), shown);
        double squares = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb got = picture.pixel(x, y);
                const uint8_t* want = reference.data() + (size_t(y) * size_t(shown.width()) + size_t(x)) * 3;
                for (const int d : {qRed(got) - want[0], qGreen(got) - want[1], qBlue(got) - want[2]})
                    squares += double(d) * d;
            }
        // The mean runs over all three channels of all pixels, so one stray pixel weighs little
        // here, unlike in the test of the largest difference.
        const double mse = squares / (double(shown.width()) * shown.height() * 3);
        // At 40 dB the mean square error is 65025 / 10000, about 6.5, or roughly 2.5 levels per
        // channel. The floor of 1e-9 avoids a division by zero when both pictures are identical.
        EXPECT_GE(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)), 40.0);
    }
    store->removeImageData(501, 0);
    store->setInMeeting(false);
}

// --- tiles over the real engine --------------------------------------------------------------

class EngineTiles : public ::testing::Test, public AreaRig {
protected:
    // A skip during set-up also keeps the test body from running, so the tests of this fixture can
    // rely on the path to ffmpeg.
    void SetUp() override {
        ffmpeg = ffmpegOrEmpty();
        if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is missing";
    }
    // The area in the one-tile arrangement so that its tile is w x h.
    CVideoUI* soleTile(uint32_t user, int w, int h) {
        area->setCurLayoutMode(CMultiVideoUI::Vertical1);
        // The area gets two pixels more than the tile in each direction. The size is checked at
        // the end, and a null result stops the test before its fixed pixel positions are applied
        // to a tile of another size.
        area->resize(w + 2, h + 2);
        area->show();
        if (!area->AddVideo(user, 0)) return nullptr;
        area->layoutChange();
        CVideoUI* tile = area->FindVideo(user, 0);
        return tile && tile->size() == QSize(w, h) ? tile : nullptr;
    }
    // Write takes a pointer to non-const bytes, hence the cast. The frame must already carry the
    // header that headed puts in front.
    void write(uint32_t render, const std::vector<uint8_t>& frame) {
        remote.get()->Write(render, const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()));
    }

    std::string ffmpeg;
    kvtest::TempDir dir;
    // The store is shared by the whole process, so the tests compare against this count, taken
    // before a test body adds its tiles, and not against zero.
    const int entriesBefore = VideoImageManager::instance()->entryCount();
};

TEST_F(EngineTiles, RemoteTileShowsTheNewestFrameOfAnX264StreamLetterboxed) {
    constexpr int w = 640, h = 360, n = 12;
    const std::string reference = dir.file("clip.rgb");
    const auto units =
        encode(ffmpeg, dir, "clip", {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=15"}, n, reference);
    ASSERT_EQ(units.size(), size_t(n));
    ASSERT_TRUE(isKey(units[0]));
    const std::vector<uint8_t> pictures = readAll(reference);
    const size_t pictureBytes = size_t(w) * h * 3;
    ASSERT_EQ(pictures.size(), n * pictureBytes);
    // The last of the twelve pictures starts after eleven of 640 * 360 * 3 = 691200 bytes each.
    const uint8_t* newest = pictures.data() + (n - 1) * pictureBytes;

    container.addUser(10, L"Ann");
    CVideoUI* tile = soleTile(10, 640, 480);
    ASSERT_NE(tile, nullptr);
    // A step of 66 between stamps is close to the frame interval of the clip's 15 frames per
    // second.
    for (int i = 0; i < n; ++i)
        write(tile->renderID(), headed(units[size_t(i)], 1000 + uint32_t(i) * 66, w, h));
    // The frame fills the tile's width, and the 480 - 360 = 120 rows left over are split into bars
    // of 60 above and below.
    const QRect picture(0, 60, 640, 360);
    QImage shot;
    // The tile is grabbed again and again because the last frame need not be on show right after
    // it was written. Earlier frames may appear meanwhile; only the newest one ends the wait.
    const bool shown = videorig::spinUntil(
        [&] {
            shot = tile->grab().toImage();
            return maxDifference(shot, picture, newest, w * 3) <= 3;
        },
        10000);
    EXPECT_TRUE(shown) << "worst difference " << maxDifference(shot, picture, newest, w * 3);
    EXPECT_EQ(tile->drawRect(), picture);
    // Rows 59 and 420 touch the picture on rows 60 to 419, so a picture placed one row too high or
    // too low would show up here.
    for (int y : {0, 59, 420, 479})
        for (int x : {0, 320, 639}) EXPECT_EQ(shot.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

// Frames of one colour after another, as planar I420 for ffmpeg's raw input.
std::vector<uint8_t> colourClip(int w, int h, const std::vector<videorig::Colour>& sequence, int frames) {
    std::vector<uint8_t> clip;
    for (int i = 0; i < frames; ++i) {
        // The colours repeat in order, so with two of them even frames have the first and odd
        // frames the second. The sequence must not be empty.
        const videorig::Colour& c = sequence[size_t(i) % sequence.size()];
        const std::vector<uint8_t> f = videorig::solidI420(w, h, c.y, c.u, c.v);
        clip.insert(clip.end(), f.begin(), f.end());
    }
    return clip;
}

TEST_F(EngineTiles, TwoCamerasOfOneUserEachPaintTheirOwnAndOneOutlivesTheOther) {
    constexpr int w = 320, h = 240, n = 10;
    const std::vector<videorig::Colour>& palette = videorig::colours();
    // The two cameras share no colour, so one pixel is enough to tell whose picture it is.
    const std::vector<videorig::Colour> first = {palette[0], palette[1]}, second = {palette[2], palette[3]};
    std::vector<std::vector<std::vector<uint8_t>>> streams;
    for (const auto* sequence : {&first, &second}) {
        const std::string raw = dir.file("camera" + std::to_string(streams.size()) + ".yuv");
        ASSERT_TRUE(writeAll(raw, colourClip(w, h, *sequence, n)));
        // The number in the name is still the one used for the raw file, because the stream is
        // added only after encode has returned.
        streams.push_back(
            encode(ffmpeg, dir, "camera" + std::to_string(streams.size()),
                   {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "320x240", "-r", "15", "-i", raw}, n));
        ASSERT_EQ(streams.back().size(), size_t(n));
    }
    container.addUser(10, L"Ann");
    area->setCurLayoutMode(CMultiVideoUI::Tiled);
    ASSERT_TRUE(area->AddVideo(10, 0));
    ASSERT_TRUE(area->AddVideo(10, 1));
    area->layoutChange();
    CVideoUI* tiles[2] = {area->FindVideo(10, 0), area->FindVideo(10, 1)};

    // Both streams at once: each tile shows only its own camera's colours.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // A render number of 0 tells the feeder to leave that camera out. The main thread changes
    // these while the feeder reads them, so they are atomic.
    std::atomic<uint32_t> renders[2] = {{tiles[0]->renderID()}, {tiles[1]->renderID()}};
    std::thread feeder([&] {
        // The stamps keep rising while the ten frames are replayed; each replay starts with the
        // first unit of the stream, a key frame. The limit of 600 rounds ends the thread even if
        // nobody sets the stop flag.
        for (uint32_t stamp = 1000; !stop.load() && stamp < 1000 + 66 * 600; stamp += 66) {
            const int i = int((stamp - 1000) / 66);
            for (int c = 0; c < 2; ++c)
                if (const uint32_t id = renders[c].load())
                    write(id, headed(streams[size_t(c)][size_t(i % n)], stamp, w, h));
            if (i % n == n - 1) ++rounds;
            std::this_thread::sleep_for(std::chrono::milliseconds(66));
        }
    });
    // The tile is looked up afresh on each call, so a removed one counts as not seen instead of
    // being reached through an old pointer. Frames have a single colour, which makes the centre
    // pixel valid at any picture size.
    const auto seen = [&](int camera, const videorig::Colour& colour) {
        CVideoUI* tile = area->FindVideo(10, uint8_t(camera));
        const QImage picture = VideoImageManager::instance()->getImage(10, uint8_t(camera));
        // The store keeps the picture at the size the tile shows it.
        return tile && !picture.isNull() &&
               videorig::near(picture.pixel(picture.width() / 2, picture.height() / 2), colour.rgb(), 3);
    };
    const auto shows = [&](int camera, const std::vector<videorig::Colour>& own,
                           const std::vector<videorig::Colour>& other) {
        // The two colours alternate and can't be on show together, so each sighting is remembered
        // until both have occurred.
        bool a = false, b = false;
        const bool both = videorig::spinUntil(
            [&] {
                // Checked on every poll and not just at the end, so a picture of the other camera
                // fails the test even if it shows only briefly.
                EXPECT_FALSE(seen(camera, other[0]) || seen(camera, other[1])) << "camera " << camera;
                a = a || seen(camera, own[0]);
                b = b || seen(camera, own[1]);
                return a && b;
            },
            10000);
        return both;
    };
    EXPECT_TRUE(shows(0, first, second));
    EXPECT_TRUE(shows(1, second, first));

    // The feeder is told first, so that it starts no further round for this render once its tile
    // is gone. A write that has already read the number may still overlap the removal.
    renders[0].store(0);
    area->RemoveVideoAndRelayWindow(10, 0);
    EXPECT_EQ(VideoImageManager::instance()->getImageData(10, 0), nullptr);
    // The call starts with nothing remembered, so both colours must be seen again after the
    // removal; sightings from before don't help.
    EXPECT_TRUE(shows(1, second, first)) << "the other camera keeps painting";
    // Either colour is right, as the feeder is still running and the grab can fall on any frame.
    const QImage grabbed = area->FindVideo(10, 1)->grab().toImage();
    EXPECT_TRUE(
        videorig::near(grabbed.pixel(grabbed.width() / 2, grabbed.height() / 2), second[0].rgb(), 3) ||
        videorig::near(grabbed.pixel(grabbed.width() / 2, grabbed.height() / 2), second[1].rgb(), 3));
    stop.store(true);
    feeder.join();
}

// --- the local tile over the video device and the synthetic camera ---------------------------

// The factory the device manager is made with; it offers no components.
using NoComponents = kvtest::StubComponentFactory;

class LocalCamera : public ::testing::Test, public AreaRig {
protected:
    void SetUp() override {
        audio = std::make_unique<platform::SyntheticAudioDevice>(platform::SyntheticAudioSettings{},
                                                                 platform::systemAudioClock());
        // The registered function refers to the device owned by this fixture, so the backend must
        // be unregistered before that device is destroyed, as TearDown does.
        platform::registerAudioBackend("video-area-test", 1000,
                                       [this] { return std::make_unique<platform::AudioDeviceRef>(*audio); });
        cameras.add({"Synthetic Camera", {{320, 240}}, {}, 15, {}});
        platform::setCameraBackend(&cameras);
        // Starting from a failure code means the check for S_OK holds only if the call really
        // wrote its result.
        HRESULT hr = E_FAIL;
        ASSERT_NE(WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, &factory, &hr), nullptr);
        ASSERT_EQ(hr, S_OK);
        unknown = WAVDevice::CVideoDevice::CreateInstance(nullptr, &factory, &hr);
        ASSERT_EQ(hr, S_OK);
        // This reference belongs to the fixture and is given back in TearDown. The two interfaces
        // queried next hold references of their own and are released separately.
        unknown->NonDelegatingAddRef();
        ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoDevice, reinterpret_cast<void**>(&device)),
                  S_OK);
        ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IVideoRenderManager,
                                                       reinterpret_cast<void**>(&previewRenders)),
                  S_OK);
        container.previews = {previewRenders};
    }
    // Runs even when an assertion stopped SetUp halfway, hence the null checks. The order is the
    // reverse of the set-up: the area with its tiles goes before the preview renders, the device
    // before the global manager, and both backends are withdrawn before the members behind them
    // are destroyed.
    void TearDown() override {
        area.reset();
        if (device) {
            device->StopCapture();
            device->Release();
        }
        if (previewRenders) previewRenders->Release();
        if (unknown) unknown->NonDelegatingRelease();
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        platform::setCameraBackend(nullptr);
        platform::unregisterAudioBackend("video-area-test");
    }

    NoComponents factory;
    std::unique_ptr<platform::SyntheticAudioDevice> audio;
    platform::SyntheticCameraBackend cameras;
    FRAMEWORKSDK::INonDelegatingUnknown* unknown = nullptr;
    IVideoDevice* device = nullptr;
    IVideoRenderManager* previewRenders = nullptr;
};

// The frame number the pattern draws in its top eighth: 16 cells, most significant bit first;
// -1 when a cell is neither white nor black.
int patternNumber(const QImage& shot, const QRect& picture) {
    int number = 0;
    // A picture 320 wide has cells of 20 pixels, sampled at columns 10, 30 and so on. With a
    // height of 240 the sampled row is 15, the middle of the 30 rows that hold the number, so
    // blurred cell edges don't matter.
    const int cell = picture.width() / platform::kPatternNumberBits;
    const int y = picture.top() + picture.height() / 16;
    for (int bit = 0; bit < platform::kPatternNumberBits; ++bit) {
        const QRgb c = shot.pixel(picture.left() + bit * cell + cell / 2, y);
        // The wide gap between 40 and 200 rejects grey or coloured cells, as in a shot without the
        // pattern. A wholly black shot still reads as 0, so a caller has to see the number grow to
        // know that the camera is running.
        const int level = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
        if (level > 200)
            number = number * 2 + 1;
        else if (level < 40)
            number = number * 2;
        else
            return -1;
    }
    return number;
}

TEST_F(LocalCamera, LocalTileShowsTheCameraPreviewPillarboxedAndMoving) {
    Video_CapEnc_Param param{};
    param.DevIndex = 0;
    param.Width = 320;
    param.Height = 240;
    param.FrameRate = 15;
    param.Encoder = Video_Encoder_Param{3, 1, 15, 80, 100, 256000, 300, 0};
    ASSERT_EQ(device->StartCapture(&param), S_OK);

    area->setCurLayoutMode(CMultiVideoUI::Vertical1);
    area->resize(642, 242);
    area->show();
    ASSERT_TRUE(area->AddVideo(1, 0));
    area->layoutChange();
    CVideoUI* tile = area->FindVideo(1, 0);
    ASSERT_EQ(tile->size(), QSize(640, 240));
    EXPECT_TRUE(media.only("StartRecvMedia").empty()) << "the local tile never receives";

    // The 640 - 320 = 320 spare columns are split into bars of 160 on each side, which puts the
    // picture on columns 160 to 479.
    const QRect picture(160, 0, 320, 240);
    int firstNumber = -1, lastNumber = -1;
    QImage shot;
    const bool moving = videorig::spinUntil(
        [&] {
            shot = tile->grab().toImage();
            const int number = patternNumber(shot, picture);
            // A shot counts only when the number is readable and the tile places its picture as
            // expected; others are passed over and don't reset the first number.
            if (number < 0 || tile->drawRect() != picture) return false;
            if (firstNumber < 0) firstNumber = number;
            lastNumber = number;
            // The numbers need not follow one another: 7 and then 10 is enough, so grabs slower
            // than the camera still pass.
            return lastNumber >= firstNumber + 3;
        },
        10000);
    EXPECT_TRUE(moving) << "frame numbers " << firstNumber << " to " << lastNumber;
    EXPECT_EQ(tile->drawRect(), picture);
    // Columns 159 and 480 are the bar columns that touch the picture, so a shift by one column
    // would be noticed.
    for (int y : {0, 120, 239}) {
        EXPECT_EQ(shot.pixel(159, y), qRgb(0, 0, 0));
        EXPECT_EQ(shot.pixel(480, y), qRgb(0, 0, 0));
        EXPECT_NE(shot.pixel(161, y), qRgb(0, 0, 0));
    }
}

// --- threads ----------------------------------------------------------------------------------

TEST_F(EngineTiles, NineRenderThreadsFeedWhileTheMainThreadChangesTilesAndEntries) {
    constexpr int w = 320, h = 240, n = 10, users = 9;
    const auto units = encode(ffmpeg, dir, "load", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15"}, n);
    ASSERT_EQ(units.size(), size_t(n));
    for (int i = 0; i < users; ++i) container.addUser(10 + uint32_t(i), L"User " + std::to_wstring(i));
    area->setCurLayoutMode(CMultiVideoUI::Tiled);
    area->show();
    std::atomic<uint32_t> renders[users];
    for (int i = 0; i < users; ++i) {
        // The feeders start only after every render number has been stored, so none of them begins
        // with an unset value.
        ASSERT_TRUE(area->AddVideo(10 + uint32_t(i), 0));
        renders[i].store(area->FindVideo(10 + uint32_t(i), 0)->renderID());
    }
    area->layoutChange();

    std::atomic<bool> stop{false};
    // Counts calls to Write, not decoded pictures; those are counted separately by the main
    // thread.
    std::atomic<long> written[users] = {};
    std::vector<std::thread> feeders;
    // The index is captured by value, because the loop goes on changing it while the threads run.
    // The encoded units are shared by all nine and only read.
    for (int t = 0; t < users; ++t)
        feeders.emplace_back([&, t] {
            // Bounded: at most 20 s of frames at 30 per second.
            for (int k = 0; k < 600 && !stop.load(); ++k) {
                if (const uint32_t id = renders[t].load()) {
                    write(id, headed(units[size_t(k % n)], 1000 + uint32_t(k) * 33, w, h));
                    ++written[t];
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });

    VideoImageManager* store = VideoImageManager::instance();
    // A fixed seed gives the same sequence of users and actions on each run, though how far the
    // loop gets in its time still varies.
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after very few
        // steps. The result lies between 0 and 999.
        return (seed >> 16) % 1000;
    };
    int changes = 0, reads = 0, pictures = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        const int user = int(next() % users);
        const uint32_t id = 10 + uint32_t(user);
        switch (next() % 6) {
            case 0:
                // The feeder's number is cleared before the tile goes, and set again only once a
                // new tile exists.
                renders[user].store(0);
                // Also called for a user whose tile is already gone, so removing twice is part of
                // the test, and the change is counted either way.
                area->RemoveVideoAndRelayWindow(id, 0);
                ++changes;
                break;
            case 1:
                if (!area->FindVideo(id, 0) && area->AddVideo(id, 0)) {
                    // A new tile has its own render number, which must be published before the
                    // feeder can resume for this user.
                    renders[user].store(area->FindVideo(id, 0)->renderID());
                    area->layoutChange();
                    ++changes;
                }
                break;
            case 2: {
                // Another holder of the entry, as a second window's tile of the same channel.
                store->addImageData(id, 0);
                const QImage copy = store->getImage(id, 0);
                // Each added holder must be taken away again, or the entry would outlive its tile
                // and upset the count at the end.
                store->removeImageData(id, 0);
                // No picture is a normal outcome, as the user may have no tile at the moment or no
                // frame may have been decoded yet.
                if (!copy.isNull()) {
                    // Converted at the size its tile shows, never larger than the frame.
                    EXPECT_LE(copy.width(), w);
                    EXPECT_LE(copy.height(), h);
                    EXPECT_FALSE(copy.size().isEmpty());
                    ++pictures;
                }
                ++reads;
                break;
            }
            case 3:
                if (CVideoUI* tile = area->FindVideo(id, 0)) {
                    // Paints the tile on the main thread while its feeder goes on writing; the
                    // image itself is not looked at.
                    tile->grab();
                    ++reads;
                }
                break;
            case 4:
                // The values are not checked, since they depend on timing; what matters is that
                // the reads run alongside the feeders, also for users without a tile.
                store->getRawWidth(id, 0);
                store->getRawHeight(id, 0);
                store->reSetAllChangeRect();
                ++reads;
                break;
            default:
                // The sixth choice lets Qt deliver pending events for up to 10 ms, without which
                // work queued for the main thread would wait until the loop is over.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                break;
        }
    }
    stop.store(true);
    // The feeders use the units, the counters and the remote manager by reference, so they must
    // have ended before the checks and before the area is destroyed.
    for (std::thread& t : feeders) t.join();
    // The bounds are far below what ten seconds normally give; they only make sure that the loop
    // really mixed changes and reads with incoming frames.
    EXPECT_GT(changes, 20);
    EXPECT_GT(reads, 100);
    EXPECT_GT(pictures, 10) << "decoded pictures reached the entries meanwhile";
    for (int t = 0; t < users; ++t) EXPECT_GT(written[t].load(), 10) << "feeder " << t;
    // Nothing left behind: one entry per tile on show.
    EXPECT_EQ(store->entryCount(), entriesBefore + area->getVideoCount());
    // Destroying the area takes the remaining tiles with it, so the store must be back at the
    // count from before the test.
    area.reset();
    EXPECT_EQ(store->entryCount(), entriesBefore);
}

}  // namespace
