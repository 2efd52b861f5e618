// Pixel translation: every translation function against a per-pixel formula on random pixels,
// the table sizes, byte order of the output, the temporary colour cube, and the formats that
// are refused.
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/pixels/ColourCube.h"
#include "appshare/rfb/pixels/ColourMapWriter.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/TransFunctions.h"
#include "appshare/rfb/pixels/TransImageGetter.h"
#include "appshare/support/AllocationRecorder.h"
#include "appshare/support/ThrownText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using rfb::PixelFormat;
using rfb::Rect;

// The arguments are bpp, depth, the big-endian and true-colour flags, then the maxima and the
// shifts of red, green and blue. Full red here is 255 << 16.
const PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

using kvtest::thrownText;

// Gives the pixel in the host's byte order. memcpy avoids a misaligned read through a cast
// pointer, and any bpp other than 8 or 16 is read as four bytes.
uint32_t readPixel(const uint8_t* p, int bpp) {
    if (bpp == 8) return *p;
    if (bpp == 16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A bpp other than 8, 16 or 32 writes nothing, so twoPixels() can also build the 24 bpp buffer
// that the getter is expected to refuse.
void writePixel(uint8_t* p, int bpp, uint32_t v) {
    if (bpp == 8) *p = uint8_t(v);
    if (bpp == 16) {
        const uint16_t s = uint16_t(v);
        std::memcpy(p, &s, 2);
    }
    if (bpp == 32) std::memcpy(p, &v, 4);
}

// The formula of the translation, pixel by pixel: each field rescaled and placed, the result in
// the output's byte order.
uint32_t expectedTrueColour(const PixelFormat& in, const PixelFormat& out, uint32_t p) {
    // Adding half of the maximum before dividing rounds to the nearest value. A 5-bit 16 going to
    // 8 bits is (16 * 255 + 15) / 31 = 132, where plain division would give 131.
    auto field = [p](int max, int shift, int outMax) -> uint32_t {
        const uint32_t v = (p >> shift) & uint32_t(max);
        return uint32_t((uint64_t(v) * uint32_t(outMax) + uint32_t(max) / 2) / uint32_t(max));
    };
    uint32_t v = field(in.redMax, in.redShift, out.redMax) << out.redShift |
                 field(in.greenMax, in.greenShift, out.greenMax) << out.greenShift |
                 field(in.blueMax, in.blueShift, out.blueMax) << out.blueShift;
    // The value is built in host order, so the swap for a big-endian output is right on a
    // little-endian host. An 8 bpp pixel has no byte order.
    if (out.bigEndian && out.bpp == 16) v = __builtin_bswap16(uint16_t(v));
    if (out.bigEndian && out.bpp == 32) v = __builtin_bswap32(v);
    return v;
}

// The cube pixel for a true-colour input pixel.
uint32_t expectedCube(const PixelFormat& in, const rfb::ColourCube& cube, uint32_t p) {
    // Picks the nearest of n levels, from 0 to n - 1. An 8-bit 128 with five levels gives (128 * 4
    // + 127) / 255 = 2.
    auto level = [p](int max, int shift, int n) -> int {
        const uint32_t v = (p >> shift) & uint32_t(max);
        return int((v * uint32_t(n - 1) + uint32_t(max) / 2) / uint32_t(max));
    };
    const int r = level(in.redMax, in.redShift, cube.nRed);
    const int g = level(in.greenMax, in.greenShift, cube.nGreen);
    const int b = level(in.blueMax, in.blueShift, cube.nBlue);
    // Red varies slowest and blue fastest. In a cube of 5 x 4 x 3 the brightest corner is (4 * 4 +
    // 3) * 3 + 2 = 59, the last of the 60 entries.
    return cube.table[(r * cube.nGreen + g) * cube.nBlue + b];
}

// The family chooses both the table builder and the formula to compare with. Simple and RGB share
// one formula, since they differ in the shape of the table and not in the result.
enum class Family { Simple, RGB, RGBCube };

// The two sizes must agree with the function's own pixel types, because the test derives its
// formats, its buffer sizes and its offsets from them.
struct Variant {
    const char* name;
    rfb::transFnType fn;
    Family family;
    int inBpp, outBpp;
};

// Simple functions look up a whole pixel at once, which suits inputs of 8 and 16 bits; for 32 bits
// such a table would need 2^32 entries. The other two families look up by field and are listed for
// 16 and 32 bits.
const Variant kVariants[] = {
    {"transSimple8to8", rfb::transSimple8to8, Family::Simple, 8, 8},
    {"transSimple8to16", rfb::transSimple8to16, Family::Simple, 8, 16},
    {"transSimple8to32", rfb::transSimple8to32, Family::Simple, 8, 32},
    {"transSimple16to8", rfb::transSimple16to8, Family::Simple, 16, 8},
    {"transSimple16to16", rfb::transSimple16to16, Family::Simple, 16, 16},
    {"transSimple16to32", rfb::transSimple16to32, Family::Simple, 16, 32},
    {"transRGB16to8", rfb::transRGB16to8, Family::RGB, 16, 8},
    {"transRGB16to16", rfb::transRGB16to16, Family::RGB, 16, 16},
    {"transRGB16to32", rfb::transRGB16to32, Family::RGB, 16, 32},
    {"transRGB32to8", rfb::transRGB32to8, Family::RGB, 32, 8},
    {"transRGB32to16", rfb::transRGB32to16, Family::RGB, 32, 16},
    {"transRGB32to32", rfb::transRGB32to32, Family::RGB, 32, 32},
    {"transRGBCube16to8", rfb::transRGBCube16to8, Family::RGBCube, 16, 8},
    {"transRGBCube16to16", rfb::transRGBCube16to16, Family::RGBCube, 16, 16},
    {"transRGBCube16to32", rfb::transRGBCube16to32, Family::RGBCube, 16, 32},
    {"transRGBCube32to8", rfb::transRGBCube32to8, Family::RGBCube, 32, 8},
    {"transRGBCube32to16", rfb::transRGBCube32to16, Family::RGBCube, 32, 16},
    {"transRGBCube32to32", rfb::transRGBCube32to32, Family::RGBCube, 32, 32},
};

// Input formats with uneven fields, so that rescaling rounds.
PixelFormat inputFormat(int bpp, int which) {
    if (bpp == 8) return which ? PixelFormat() : PixelFormat(8, 8, false, true, 7, 7, 3, 5, 2, 0);
    // The second format here fills 12 of its 16 bits, so random input also sets four bits that
    // belong to no field.
    if (bpp == 16) return which ? kRgb565 : PixelFormat(16, 12, false, true, 15, 15, 15, 0, 4, 8);
    // Three 10-bit fields leave the top two bits unused. A maximum of 1023 also makes the
    // per-field tables longer than 8-bit fields do.
    return which ? kRgb888 : PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0);
}

PixelFormat outputFormat(int bpp, int which) {
    if (bpp == 8) return which ? PixelFormat(8, 6, false, true, 3, 3, 3, 4, 2, 0) : PixelFormat();
    // For 16 and 32 bpp the second format is big-endian, so each variant with such an output runs
    // both with and without the byte swap.
    if (bpp == 16) return which ? PixelFormat(16, 15, true, true, 31, 31, 31, 10, 5, 0) : kRgb565;
    return which ? PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16) : kRgb888;
}

// A table for `v`'s family from the matching builder.
void buildTable(const Variant& v, uint8_t** table, const PixelFormat& in, const PixelFormat& out,
                rfb::ColourCube* cube) {
    const int o = v.outBpp;
    // The builder allocates the array and stores it through `table`; the caller frees it with
    // delete[]. The suffix of a builder is the output size, as its entries are finished output
    // pixels.
    switch (v.family) {
        case Family::Simple:
            (o == 8    ? rfb::initSimpleTCtoTC8
             : o == 16 ? rfb::initSimpleTCtoTC16
                       : rfb::initSimpleTCtoTC32)(table, in, out);
            break;
        case Family::RGB:
            (o == 8    ? rfb::initRGBTCtoTC8
             : o == 16 ? rfb::initRGBTCtoTC16
                       : rfb::initRGBTCtoTC32)(table, in, out);
            break;
        // The cube builders take no output format: the entries are the cube's own pixel values, so
        // `out` is not used in this branch.
        case Family::RGBCube:
            (o == 8    ? rfb::initRGBTCtoCube8
             : o == 16 ? rfb::initRGBTCtoCube16
                       : rfb::initRGBTCtoCube32)(table, in, cube);
            break;
    }
}

TEST(TranslationFunctions, EveryVariantAgreesWithThePerPixelFormula) {
    // A fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(144);
    // A cube whose pixel values are not its indices, so that a wrong index shows.
    std::vector<rfb::Pixel> cubePixels(5 * 4 * 3);
    // The last of the 60 values is 59 * 37 + 11 = 2194, which does not fit in 8 bits, so the
    // expected value has to be cut down for the 8 bpp outputs below.
    for (size_t i = 0; i < cubePixels.size(); i++) cubePixels[i] = rfb::Pixel(i * 37 + 11);
    rfb::ColourCube cube(5, 4, 3, cubePixels.data());
    for (const Variant& v : kVariants) {
        for (int which = 0; which < 2; which++) {
            const PixelFormat in = inputFormat(v.inBpp, which);
            const PixelFormat out = outputFormat(v.outBpp, which);
            SCOPED_TRACE(testing::Message() << v.name << " format pair " << which);
            uint8_t* table = nullptr;
            buildTable(v, &table, in, out, &cube);
            // 7 x 5 pixels, rows 9 pixels apart on input and 8 on output.
            const int w = 7, h = 5, inStride = 9, outStride = 8;
            std::vector<uint8_t> input(size_t(inStride * h * v.inBpp / 8));
            for (uint8_t& b : input) b = uint8_t(rng());
            // The fill byte marks what the function did not write.
            std::vector<uint8_t> output(size_t(outStride * h * v.outBpp / 8), 0xcd);
            v.fn(table, in, input.data(), inStride, out, output.data(), outStride, w, h);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < outStride; x++) {
                    // The byte offset of a pixel: for x = 2, y = 1 at 16 bpp it is (8 + 2) * 16 /
                    // 8 = 20.
                    const uint8_t* op = output.data() + size_t((y * outStride + x) * v.outBpp / 8);
                    if (x >= w) {  // the gap between output rows is left alone
                        ASSERT_EQ(*op, 0xcd);
                        continue;
                    }
                    // Unused input bits (above depth) must not matter.
                    const uint32_t p =
                        readPixel(input.data() + size_t((y * inStride + x) * v.inBpp / 8), v.inBpp);
                    uint32_t want = v.family == Family::RGBCube ? expectedCube(in, cube, p)
                                                                : expectedTrueColour(in, out, p);
                    // The cube's value 2194 becomes 146 here, the low byte that an 8-bit output
                    // can hold.
                    if (v.outBpp == 8) want &= 0xff;
                    if (v.outBpp == 16) want &= 0xffff;
                    ASSERT_EQ(readPixel(op, v.outBpp), want) << x << "," << y << " pixel " << std::hex << p;
                }
            }
            // Each pass builds its own table, and the translation function does not free it.
            delete[] table;
        }
    }
}

// Records the colour-map entries the getter sends, reading their colours during the call.
class RecordingColourMapWriter : public rfb::ColourMapWriter {
public:
    // The colours have to be read now: the map may be a temporary cube that is gone once init()
    // returns.
    void writeSetColourMapEntries(int first, int n, rfb::ColourMap* cm) override {
        calls.push_back({first, n});
        // `calls` grows over the recorder's life, while `colours` holds the latest call alone.
        colours.clear();
        for (int i = first; i <= first + n; i++) {  // one past the end too
            // The presets show whether lookup() wrote anything: an index outside the map leaves -1
            // in all three.
            int r = -1, g = -1, b = -1;
            cm->lookup(i, &r, &g, &b);
            colours.push_back({r, g, b});
        }
    }
    std::vector<std::pair<int, int>> calls;
    std::vector<rfb::Colour> colours;
};

// A 2 x 1 buffer in `pf` holding the two pixel values.
std::unique_ptr<rfb::ManagedPixelBuffer> twoPixels(const PixelFormat& pf, uint32_t a, uint32_t b) {
    // The buffer has a single row, so the stride is asked for but not needed; the second pixel
    // sits bpp / 8 bytes after the first.
    auto pb = std::make_unique<rfb::ManagedPixelBuffer>(pf, 2, 1);
    int stride;
    uint8_t* p = pb->getPixelsRW(pb->getRect(), &stride);
    writePixel(p, pf.bpp, a);
    writePixel(p + pf.bpp / 8, pf.bpp, b);
    return pb;
}

TEST(TransImageGetter, TableSizes) {
    // Without econ a 16 bpp input gets one entry for each of its 65536 values. With econ it gets a
    // table per field of maximum + 1 entries, 32 + 64 + 32 = 128, or 512 bytes at 32 bpp. A 32 bpp
    // input uses field tables even without econ: 3 * 256 entries of 2 bytes.
    struct Case {
        PixelFormat in, out;
        bool econ;
        size_t tableBytes;
    } cases[] = {
        {kRgb565, kRgb888, false, 65536 * 4},
        {kRgb565, kRgb888, true, (31 + 63 + 31 + 3) * 4},
        {kRgb888, kRgb565, false, (255 + 255 + 255 + 3) * 2},
        {PixelFormat(), kRgb565, false, 256 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tableBytes);
        auto pb = twoPixels(c.in, 0, 0);
        rfb::TransImageGetter getter(c.econ);
        // Created after the buffer and the getter, so that it sees what init() allocates and
        // nothing from the set-up.
        kvtest::AllocationRecorder allocations;
        getter.init(pb.get(), c.out);
        // The list must hold exactly one size, so a second allocation inside init() would fail the
        // test as well.
        EXPECT_EQ(allocations.sizes(), std::vector<size_t>{c.tableBytes});
    }
}

TEST(TransImageGetter, FullRedAndTheOutputByteOrder) {
    const PixelFormat bigEndian888(32, 24, true, true, 255, 255, 255, 16, 8, 0);
    // Both kinds of table must give the same pixels; econ changes the memory used, not the result.
    for (bool econ : {false, true}) {
        SCOPED_TRACE(econ);
        // 0xf800 is 31 << 11. The 5-bit 31 becomes 255, which lands at shift 16 as 0x00ff0000.
        auto pb = twoPixels(kRgb565, 0xf800, 0x001f);  // full red, full blue
        rfb::TransImageGetter getter(econ);
        getter.init(pb.get(), kRgb888);
        uint32_t out[2];
        getter.getImage(out, pb->getRect());
        EXPECT_EQ(out[0], 0x00ff0000u);
        EXPECT_EQ(out[1], 0x000000ffu);

        // A getter may be initialised again for another output format, and the new translation
        // replaces the former one.
        getter.init(pb.get(), bigEndian888);
        uint8_t bytes[8];
        getter.getImage(bytes, pb->getRect());
        // The big-endian pixel 0x00ff0000 is sent with its highest byte first: the unused byte,
        // then red, green and blue.
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x00, 0xff, 0x00, 0x00}));
        EXPECT_EQ(std::vector<uint8_t>(bytes + 4, bytes + 8), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xff}));

        uint16_t in[2] = {0x07e0, 0xffff};  // full green, white
        uint32_t translated[2];
        getter.init(pb.get(), kRgb888);
        // Takes pixels from the caller's array instead of the buffer. They must be in the format
        // of the buffer given to init(): 0x07e0 is 63 << 5, full green in 565.
        getter.translatePixels(in, translated, 2);
        EXPECT_EQ(translated[0], 0x0000ff00u);
        EXPECT_EQ(translated[1], 0x00ffffffu);
    }
}

TEST(TransImageGetter, ATemporaryCubeServesAColourMappedViewer) {
    auto pb = twoPixels(kRgb888, 0xffffff, 0x000000);
    rfb::TransImageGetter getter;
    RecordingColourMapWriter writer;
    getter.init(pb.get(), PixelFormat(8, 8, false, false), &writer);
    // The viewer has no fixed colours of its own, so init() itself sends the map. The 216 entries
    // match six levels for each of three fields.
    ASSERT_EQ(writer.calls, (std::vector<std::pair<int, int>>{{0, 216}}));
    // One more than the cube holds, because the recorder also reads the index past the end.
    ASSERT_EQ(writer.colours.size(), 217u);
    EXPECT_EQ(writer.colours[0], rfb::Colour(0, 0, 0));
    EXPECT_EQ(writer.colours[215], rfb::Colour(65535, 65535, 65535));
    EXPECT_EQ(writer.colours[216], rfb::Colour(-1, -1, -1));  // beyond the cube: untouched
    uint8_t out[2];
    getter.getImage(out, pb->getRect());
    // White takes the highest level in each field, (5 * 6 + 5) * 6 + 5 = 215, and black is entry
    // 0.
    EXPECT_EQ(out[0], 215);
    EXPECT_EQ(out[1], 0);

    // The getter kept no cube: a colour-map change of a true-colour input sends nothing.
    getter.setColourMapEntries(0, 0, &writer);
    EXPECT_EQ(writer.calls.size(), 1u);
}

// Four grey levels.
class Greys : public rfb::ColourMap {
public:
    void lookup(int i, int* r, int* g, int* b) override {
        // Other indices leave the outputs as the caller set them, and an 8 bpp map has 252 of
        // those. The top level is 3 * 21845 = 65535, full intensity.
        if (i < 0 || i > 3) return;
        *r = *g = *b = i * 21845;
    }
};

TEST(TransImageGetter, ColourMappedInputs) {
    Greys greys;
    auto pb = std::make_unique<rfb::ManagedPixelBuffer>(PixelFormat(8, 8, false, false), 4, 1);
    // The map is a local object declared before the buffer, so it outlives the pointer that the
    // buffer holds.
    pb->setColourMap(&greys, false);
    int stride;
    uint8_t* p = pb->getPixelsRW(pb->getRect(), &stride);
    for (int i = 0; i < 4; i++) p[i] = uint8_t(i);

    rfb::TransImageGetter getter;
    // No writer is passed, as a true-colour output has no colour map to send.
    getter.init(pb.get(), kRgb565);
    uint16_t out[4];
    getter.getImage(out, pb->getRect());
    // Grey 21845 of 65535 is a third: red and blue fields 10 of 31, green 21 of 63.
    EXPECT_EQ(out[1], uint16_t(10 << 11 | 21 << 5 | 10));
    EXPECT_EQ(out[3], 0xffffu);

    // Colour-mapped to colour-mapped without a cube: pixels pass unchanged, and the viewer
    // gets the buffer's colour map.
    RecordingColourMapWriter writer;
    getter.init(pb.get(), PixelFormat(8, 8, false, false), &writer);
    // All 256 entries that an 8 bpp pixel can select are sent, not just the four that this map
    // defines.
    EXPECT_EQ(writer.calls, (std::vector<std::pair<int, int>>{{0, 256}}));
    EXPECT_EQ(writer.colours[3], rfb::Colour(65535, 65535, 65535));
    uint8_t same[4];
    getter.getImage(same, pb->getRect());
    EXPECT_EQ(std::vector<uint8_t>(same, same + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST(TransImageGetter, IdenticalFormatsCopyRows) {
    auto pb = std::make_unique<rfb::ManagedPixelBuffer>(kRgb888, 4, 3);
    // Each pixel's value names its place, y * 10 + x, so a wrong row or column can be read from
    // the number.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) pb->fillRect(Rect(x, y, x + 1, y + 1), uint32_t(y * 10 + x));
    rfb::TransImageGetter getter;
    kvtest::AllocationRecorder allocations;
    getter.init(pb.get(), kRgb888);
    // Equal formats need no lookup, so init() allocates nothing and the rows are copied as they
    // are.
    EXPECT_TRUE(allocations.sizes().empty());  // no table
    uint32_t out[2 * 3];
    // A rectangle two pixels wide goes into rows three pixels apart, so its second row starts at
    // out[3]. That pixel is x = 1, y = 2, hence 21; out[2] is the gap and is not checked.
    getter.getImage(out, Rect(1, 1, 3, 3), 3);
    EXPECT_EQ(out[0], 11u);
    EXPECT_EQ(out[1], 12u);
    EXPECT_EQ(out[3], 21u);
    EXPECT_EQ(out[4], 22u);
}

TEST(TransImageGetter, FormatsItCannotTranslate) {
    // Worked cases of a field that does not fit: a maximum of 255 at shift 28 needs 36 bits of a
    // 32-bit pixel, and one at shift 10 needs 18 bits of a 16-bit pixel.
    struct Case {
        PixelFormat in, out;
        const char* error;
    } cases[] = {
        {PixelFormat(16, 16, false, false), kRgb888, "TransImageGetter: inPF has colourMap but not 8bpp"},
        {PixelFormat(16, 16, false, false), PixelFormat(8, 8, false, false),
         "TransImageGetter: inPF has colourMap but not 8bpp"},
        {PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), kRgb565,
         "Internal error: inPF is not native endian"},
        {PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0), kRgb565,
         "TransImageGetter: bpp in not 8, 16 or 32"},
        {kRgb888, PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0),
         "TransImageGetter: bpp out not 8, 16 or 32"},
        {kRgb888, PixelFormat(16, 8, false, false), "TransImageGetter: outPF has colour map but not 8bpp"},
        // Formats from a peer: a maximum of 0 (a division by zero) or a field past bpp (a
        // shift of 32 or more), on either side, and with econ as without.
        {PixelFormat(16, 16, false, true, 0, 63, 31, 11, 5, 0), kRgb888,
         "TransImageGetter: bad pixel format"},
        {PixelFormat(32, 24, false, true, 255, 255, 255, 28, 8, 0), kRgb565,
         "TransImageGetter: bad pixel format"},
        {PixelFormat(8, 8, false, true, 7, 0, 3, 0, 3, 6), kRgb565, "TransImageGetter: bad pixel format"},
        {kRgb565, PixelFormat(32, 24, false, true, 255, 255, 255, 40, 8, 0),
         "TransImageGetter: bad pixel format"},
        {kRgb888, PixelFormat(16, 16, false, true, 31, 63, 255, 11, 5, 10),
         "TransImageGetter: bad pixel format"},
    };
    for (const Case& c : cases) {
        for (bool econ : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.error << (econ ? " econ" : ""));
            auto good = twoPixels(kRgb888, 0, 0);
            // Building a buffer in a bad format must succeed, as the refusal is expected from
            // init() and not from the buffer.
            auto pb = twoPixels(c.in, 0, 0);
            rfb::TransImageGetter getter(econ);
            // Without this, a getter that kept its former table after a failed init() would go
            // unnoticed, since a new getter is uninitialised anyway.
            getter.init(good.get(), kRgb565);  // a working translation first
            EXPECT_EQ(thrownText([&] { getter.init(pb.get(), c.out); }), c.error);
            // After the failure the getter is not initialised, whatever it was before.
            uint8_t out[8];
            // getImage() must throw before it touches the output, instead of running the earlier
            // translation on a buffer of another format.
            EXPECT_EQ(thrownText([&] { getter.getImage(out, pb->getRect()); }),
                      "TransImageGetter: not initialised yet");
        }
    }
}

}  // namespace
