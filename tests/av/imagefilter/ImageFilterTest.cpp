// The image-filter library: formats by colour-space id, the converter's pairs and row-order
// rule, plane order, bounds, a round trip within 40 dB, and the filters that do not exist.
#include "av/imagefilter/ImageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Checks the image-filter library through its C-style handle functions, with headers built by one
// helper and converters held by a small owner type. The parameterised tests walk tables of ids,
// format pairs and row-order cases, and the single tests convert small synthetic pictures and look
// at chosen bytes. A conversion sets the format pair first and then converts, with the caller
// giving the buffers and the stride of each side. Where a call must refuse, the output is filled
// with a marker byte beforehand, so that a stray write shows up.
constexpr uint32_t kI420 = MakeFourCC("I420");
constexpr uint32_t kYV12 = MakeFourCC("YV12");

// Builds a header whose remaining fields are zero, for use as either side of a conversion. The
// plane count stays 1 even for the planar formats, unlike the headers the library makes itself, so
// the converter must accept I420 with one plane.
tagBITMAPINFOHEADER format(uint32_t compression, int bits, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(bits);
    f.biCompression = compression;
    // The product is taken before the division because 12 bits are not a whole number of bytes: 16
    // x 16 x 12 / 8 is 384, while 12 / 8 first would give 1 and a size of 256.
    f.biSizeImage = uint32_t(w * h * bits / 8);
    return f;
}

// Owns one converter for a scope. The destructor runs even when an ASSERT leaves the test early.
// Do not copy it, since both copies would destroy the same handle.
struct Converter {
    HIMGCONVERTER h = TImage_Convert_Create();
    ~Converter() { TImage_Convert_Destroy(h); }
};

// --- colour-space ids -------------------------------------------------------------------

struct IdCase {
    int id;
    uint32_t compression;
    uint16_t planes, bits;
};

class ColourSpaceId : public ::testing::TestWithParam<IdCase> {};

TEST_P(ColourSpaceId, GivesTheFormatOfTheTable) {
    const IdCase c = GetParam();
    tagBITMAPINFOHEADER f;
    // Filled with junk so that a field the function leaves alone is caught. The zero checks on the
    // last fields below rely on this.
    std::memset(&f, 0xAB, sizeof f);
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(c.id, 1280, 720, f));
    EXPECT_EQ(40u, f.biSize);
    EXPECT_EQ(1280, f.biWidth);
    EXPECT_EQ(720, f.biHeight);
    EXPECT_EQ(c.compression, f.biCompression);
    EXPECT_EQ(c.planes, f.biPlanes);
    EXPECT_EQ(c.bits, f.biBitCount);
    EXPECT_EQ(uint32_t(1280 * 720 * c.bits / 8), f.biSizeImage);
    EXPECT_EQ(0, f.biXPelsPerMeter);
    EXPECT_EQ(0u, f.biClrImportant);
}

// Ids 7 and 8 share compression 0 and differ only in their bit count. The plane count is 3 for
// separate U and V, 2 for interleaved chroma and 1 for packed formats.
INSTANTIATE_TEST_SUITE_P(
    Ids, ColourSpaceId,
    ::testing::Values(IdCase{1, kI420, 3, 12}, IdCase{2, kYV12, 3, 12}, IdCase{3, MakeFourCC("YUYV"), 1, 16},
                      IdCase{4, MakeFourCC("UYVY"), 1, 16}, IdCase{5, MakeFourCC("RGB5"), 1, 16},
                      IdCase{6, MakeFourCC("RGB6"), 1, 16}, IdCase{7, 0, 1, 24}, IdCase{8, 0, 1, 32},
                      IdCase{9, MakeFourCC("NV21"), 2, 12}, IdCase{10, MakeFourCC("NV12"), 2, 12},
                      IdCase{11, MakeFourCC("RGBA"), 1, 32}, IdCase{12, MakeFourCC("BGRA"), 1, 32}));

TEST(ColourSpaceIdFigures, Rgb32AndI420At720p) {
    tagBITMAPINFOHEADER f;
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(8, 1280, 720, f));
    EXPECT_EQ(0u, f.biCompression);
    EXPECT_EQ(32, f.biBitCount);
    // 1280 x 720 x 4 bytes, written as a literal so that the expectation does not repeat the
    // formula of the table test.
    EXPECT_EQ(3686400u, f.biSizeImage);
    ASSERT_TRUE(TImage_GetBitmapInfoHeader(1, 1280, 720, f));
    EXPECT_EQ(3, f.biPlanes);
    EXPECT_EQ(12, f.biBitCount);
    EXPECT_EQ(1382400u, f.biSizeImage);
}

TEST(ColourSpaceIdFigures, UnknownIdsGiveABareHeader) {
    // 0 and 13 lie just outside the table's 1 to 12, and -1 covers a negative id.
    for (int id : {0, 13, -1}) {
        tagBITMAPINFOHEADER f;
        std::memset(&f, 0xAB, sizeof f);
        // Failure still writes the whole header: size and dimensions are filled in, planes is 1,
        // and the format fields are zeroed over the junk.
        EXPECT_FALSE(TImage_GetBitmapInfoHeader(id, 64, 48, f)) << id;
        EXPECT_EQ(40u, f.biSize);
        EXPECT_EQ(64, f.biWidth);
        EXPECT_EQ(48, f.biHeight);
        EXPECT_EQ(1, f.biPlanes);
        EXPECT_EQ(0, f.biBitCount);
        EXPECT_EQ(0u, f.biCompression);
        EXPECT_EQ(0u, f.biSizeImage);
    }
}

// --- conversion pairs ----------------------------------------------------------------

struct PairCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    tagBITMAPINFOHEADER in, out;
    // What SetFormat must return for the pair.
    bool offered;
};

class ConverterPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ConverterPair, IsOfferedOnlyWithPlanar420OnOneSide) {
    const PairCase& c = GetParam();
    Converter conv;
    EXPECT_EQ(c.offered, TImage_Convert_SetFormat(conv.h, c.in, c.out, 0));
    if (c.offered) return;
    // A refused pair converts nothing.
    std::vector<uint8_t> src(64 * 48 * 4, 0x55), dst(64 * 48 * 4 + 1, 0xEE);
    // The source holds 64 x 48 x 4 = 12288 bytes, enough for the largest input in the table at a
    // stride of 256, so the refusal cannot be put down to a short buffer.
    EXPECT_LT(TImage_Convert_Convert(conv.h, src.data(), uint32_t(src.size()), 64 * 4, dst.data(), 64), 0);
    for (uint8_t b : dst) ASSERT_EQ(0xEE, b);
}

// Planar 4:2:0 on one side is needed but not enough: 8-bit RGB and MJPG into I420 are refused.
// NV12 does not count as the planar side, so YUY2 to NV12 is refused, while I420 to NV21 is
// offered because of its I420 input.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ConverterPair,
    ::testing::Values(
        PairCase{"Yuy2ToNv12", format(MakeFourCC("YUY2"), 16, 64, 48), format(MakeFourCC("NV12"), 12, 64, 48),
                 false},
        PairCase{"Rgb32ToRgb24", format(0, 32, 64, 48), format(0, 24, 64, 48), false},
        PairCase{"Rgb8ToI420", format(0, 8, 64, 48), format(kI420, 12, 64, 48), false},
        PairCase{"MjpgToI420", format(MakeFourCC("MJPG"), 24, 64, 48), format(kI420, 12, 64, 48), false},
        PairCase{"V422ToYv12", format(MakeFourCC("V422"), 16, 64, 48), format(kYV12, 12, 64, 48), true},
        PairCase{"BitfieldsRgb16ToIyuv", format(3, 16, 64, 48), format(MakeFourCC("IYUV"), 12, 64, 48), true},
        PairCase{"I420ToNv21", format(kI420, 12, 64, 48), format(MakeFourCC("NV21"), 12, 64, 48), true},
        PairCase{"Yv12ToRgb5", format(kYV12, 12, 64, 48), format(MakeFourCC("RGB5"), 16, 64, 48), true}),
    [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

TEST(ConverterHandle, NullHandleRefusesAndConvertsNothing) {
    const tagBITMAPINFOHEADER in = format(0, 32, 16, 16), out = format(kI420, 12, 16, 16);
    EXPECT_FALSE(TImage_Convert_SetFormat(nullptr, in, out, 0));
    uint8_t b = 1;
    // The only place that pins the exact error value; the other refusals need just a negative
    // result.
    EXPECT_EQ(-1, TImage_Convert_Convert(nullptr, &b, 1, 1, &b, 1));
    HIMGCONVERTER h = TImage_Convert_Create();
    ASSERT_NE(nullptr, h);
    TImage_Convert_Destroy(h);
    // Destroy takes the handle by reference and clears it, so the caller is not left with a stale
    // one.
    EXPECT_EQ(nullptr, h);
}

// --- row order ------------------------------------------------------------------------

// A vertical gradient in the side that is not planar: memory row r is brighter than row r - 1.
// Each case says whether the planar side comes out with the rows reversed.
struct FlipCase {
    const char* name;
    uint32_t compression;
    int bits;
    bool into;  // into 4:2:0 (else I420 out to the format)
    // Passed to SetFormat as it is. With 0 an RGB side flips and YUY2 does not; with 1 it is the
    // other way round.
    int8_t vflip;
    bool flipped;
};

class RowOrder : public ::testing::TestWithParam<FlipCase> {};

constexpr int kW = 32, kH = 16;

// Gives 20 for row 0 and 215 for row 15. This stays inside the video luma range of 16 to 235, so
// neighbouring rows are not clipped to the same value. Row 19 would give 267 and wrap in a byte,
// so kH cannot grow past 19.
uint8_t shade(int row) {
    return uint8_t(20 + row * 13);
}

TEST_P(RowOrder, FollowsVflipXorRgbSide) {
    const FlipCase& c = GetParam();
    const tagBITMAPINFOHEADER other = format(c.compression, c.bits, kW, kH), i420 = format(kI420, 12, kW, kH);
    Converter conv;
    ASSERT_TRUE(c.into ? TImage_Convert_SetFormat(conv.h, other, i420, c.vflip)
                       : TImage_Convert_SetFormat(conv.h, i420, other, c.vflip));
    const int bpp = c.bits / 8;
    // Chroma starts at 128, which is neutral, so in the outward direction only luma decides the
    // RGB values.
    std::vector<uint8_t> packed(size_t(kW * kH * bpp)), planar(size_t(kW * kH * 3 / 2), 128);
    // The row's shade in every byte of a packed pixel (YUY2: luma and chroma 128).
    if (c.into) {
        // In YUY2 the even bytes are luma and the odd ones chroma, hence the test on x % 2. In the
        // RGB formats equal bytes make a grey, so the order of the channels does not matter.
        for (int r = 0; r < kH; ++r)
            for (int x = 0; x < kW * bpp; ++x)
                packed[size_t(r * kW * bpp + x)] =
                    c.compression == MakeFourCC("YUY2") && x % 2 ? 128 : shade(r);
        ASSERT_EQ(0, TImage_Convert_Convert(conv.h, packed.data(), uint32_t(packed.size()), kW * bpp,
                                            planar.data(), kW));
        for (int r = 1; r < kH; ++r) {
            // The first luma byte stands for its row. The comparison is strict, so a flat or
            // half-copied picture fails as well as one in the wrong order.
            const int now = planar[size_t(r * kW)], before = planar[size_t((r - 1) * kW)];
            if (c.flipped)
                EXPECT_LT(now, before) << "luma row " << r;
            else
                EXPECT_GT(now, before) << "luma row " << r;
        }
    } else {
        for (int r = 0; r < kH; ++r) std::memset(&planar[size_t(r * kW)], shade(r), kW);
        ASSERT_EQ(0, TImage_Convert_Convert(conv.h, planar.data(), uint32_t(planar.size()), kW, packed.data(),
                                            kW * bpp));
        for (int r = 1; r < kH; ++r) {
            // Byte 0 of the row is enough, because a neutral picture has nearly equal blue, green
            // and red.
            const int now = packed[size_t(r * kW * bpp)], before = packed[size_t((r - 1) * kW * bpp)];
            if (c.flipped)
                EXPECT_LT(now, before) << "row " << r;
            else
                EXPECT_GT(now, before) << "row " << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowOrder,
    ::testing::Values(FlipCase{"Rgb32IntoVflip0Flips", 0, 32, true, 0, true},
                      FlipCase{"Rgb32IntoVflip1Keeps", 0, 32, true, 1, false},
                      FlipCase{"BgraIntoVflip0Flips", MakeFourCC("BGRA"), 32, true, 0, true},
                      FlipCase{"Rgb24OutVflip0Flips", 0, 24, false, 0, true},
                      FlipCase{"Rgb24OutVflip1Keeps", 0, 24, false, 1, false},
                      FlipCase{"Yuy2IntoVflip0Keeps", MakeFourCC("YUY2"), 16, true, 0, false},
                      FlipCase{"Yuy2IntoVflip1Flips", MakeFourCC("YUY2"), 16, true, 1, true}),
    [](const ::testing::TestParamInfo<FlipCase>& i) { return std::string(i.param.name); });

// --- plane order -----------------------------------------------------------------------

// 16 x 16 grey luma with the first chroma plane at 240 and the second at 128. Read as YV12 the
// first plane is V (red); read as I420 it is U (blue). 24-bit RGB is stored blue, green, red.
TEST(PlaneOrder, Yv12ToRgb24TakesVFirst) {
    std::vector<uint8_t> frame(16 * 16 * 3 / 2, 128);
    // Luma takes bytes 0 to 255, the first chroma plane 256 to 319 and the second 320 to 383.
    std::memset(&frame[256], 240, 64);
    // The same bytes are converted twice and only the format code differs, so a change of colour
    // can come only from the plane order.
    for (uint32_t planar : {kYV12, kI420}) {
        Converter conv;
        ASSERT_TRUE(TImage_Convert_SetFormat(conv.h, format(planar, 12, 16, 16), format(0, 24, 16, 16), 0));
        std::vector<uint8_t> rgb(16 * 16 * 3);
        ASSERT_EQ(0,
                  TImage_Convert_Convert(conv.h, frame.data(), uint32_t(frame.size()), 16, rgb.data(), 48));
        // The rows are flipped here, but the picture is uniform, so pixel 0 serves. With BT.601
        // factors the neutral channel is about 130, and the raised one is 130 + 1.6 x 112 or more,
        // clipped to 255. The gap of about 125 clears the margin of 100.
        const int b = rgb[0], r = rgb[2];
        if (planar == kYV12)
            EXPECT_GT(r, b + 100) << "YV12: red from the first chroma plane";
        else
            EXPECT_GT(b, r + 100) << "I420: blue from the first chroma plane";
    }
}

TEST(PlaneOrder, IntoYv12WritesVFirst) {
    // A pure red 32-bit RGB picture (stored blue, green, red, alpha): V is high, U low.
    std::vector<uint8_t> rgb(16 * 16 * 4);
    for (size_t i = 0; i < rgb.size(); i += 4) rgb[i + 2] = 255, rgb[i + 3] = 255;
    Converter conv;
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.h, format(0, 32, 16, 16), format(kYV12, 12, 16, 16), 0));
    std::vector<uint8_t> yv12(16 * 16 * 3 / 2);
    ASSERT_EQ(0, TImage_Convert_Convert(conv.h, rgb.data(), uint32_t(rgb.size()), 64, yv12.data(), 16));
    // Pure red gives V of about 240 and U of about 90 in BT.601, so swapped planes would fail both
    // checks.
    EXPECT_GT(yv12[256], 200) << "V plane first";
    EXPECT_LT(yv12[256 + 64], 128) << "U plane second";
}

// --- bounds ------------------------------------------------------------------------------

TEST(ConverterBounds, ShortSourceAndOversizedOutputConvertNothing) {
    Converter conv;
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.h, format(0, 32, 64, 48), format(kI420, 12, 64, 48), 0));
    // One byte less than 64 x 48 x 4. The check must be on the exact size, and it must come before
    // the first row is written.
    std::vector<uint8_t> src(64 * 48 * 4 - 1, 0x40), dst(64 * 48 * 3 / 2, 0xEE);
    EXPECT_LT(TImage_Convert_Convert(conv.h, src.data(), uint32_t(src.size()), 256, dst.data(), 64), 0);
    for (uint8_t b : dst) ASSERT_EQ(0xEE, b);
    // An output bigger than the input would make libyuv read past the source.
    ASSERT_TRUE(TImage_Convert_SetFormat(conv.h, format(kI420, 12, 32, 32), format(0, 32, 64, 64), 0));
    std::vector<uint8_t> small(32 * 32 * 3 / 2, 0x40), big(64 * 64 * 4, 0xEE);
    // The source is complete for its own 32 x 32 format, so a check of the input size alone would
    // let this through. SetFormat accepts the pair, and the refusal comes from Convert.
    EXPECT_LT(TImage_Convert_Convert(conv.h, small.data(), uint32_t(small.size()), 32, big.data(), 256), 0);
    for (uint8_t b : big) ASSERT_EQ(0xEE, b);
}

// --- round trip ------------------------------------------------------------------------

// A photo-like 640 x 480 picture: smooth colour fields with fine detail in the brightness, as a
// camera picture has it (chroma is what 4:2:0 halves).
std::vector<uint8_t> photo(int w, int h) {
    std::vector<uint8_t> p(size_t(w * h * 4));
    // A fixed seed gives the same picture, and so the same PSNR, on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Ranges from -22 to 22 and is added equally to all three channels, so it lands in
            // luma and hardly touches chroma. The noise comes from the upper bits, as the low bits
            // of such a generator repeat quickly.
            const double detail = 18 * std::sin(x * 0.9) * std::cos(y * 0.7) + double((seed >> 16) % 9) - 4;
            const double r = 130 + 70 * std::sin(x / 90.0 + 0.3) + detail;
            const double g = 120 + 60 * std::cos(y / 70.0) * std::sin(x / 150.0) + detail;
            const double b = 110 + 50 * std::sin((x + y) / 120.0 + 1.0) + detail;
            uint8_t* px = &p[size_t((y * w + x) * 4)];
            px[0] = 255;  // libyuv's "BGRA" is stored alpha, red, green, blue
            // Red runs from 38 to 222, and green and blue stay within that, so the clamp does not
            // act with the present amplitudes. Raising them would clip the picture and change what
            // the round trip measures.
            px[1] = uint8_t(std::lround(std::fmin(235, std::fmax(20, r))));
            px[2] = uint8_t(std::lround(std::fmin(235, std::fmax(20, g))));
            px[3] = uint8_t(std::lround(std::fmin(235, std::fmax(20, b))));
        }
    return p;
}

TEST(RoundTrip, BgraThroughI420KeepsPsnrOf40Db) {
    const int w = 640, h = 480;
    const std::vector<uint8_t> in = photo(w, h);
    Converter to, from;
    ASSERT_TRUE(
        TImage_Convert_SetFormat(to.h, format(MakeFourCC("BGRA"), 32, w, h), format(kI420, 12, w, h), 0));
    ASSERT_TRUE(
        TImage_Convert_SetFormat(from.h, format(kI420, 12, w, h), format(MakeFourCC("BGRA"), 32, w, h), 0));
    std::vector<uint8_t> i420(size_t(w * h * 3 / 2)), out(in.size());
    ASSERT_EQ(0, TImage_Convert_Convert(to.h, in.data(), uint32_t(in.size()), w * 4, i420.data(), w));
    ASSERT_EQ(0, TImage_Convert_Convert(from.h, i420.data(), uint32_t(i420.size()), w, out.data(), w * 4));
    // Sums the squared error over red, green and blue. Byte 0 of each pixel is the constant alpha
    // and is skipped, since it would flatter the result.
    double se = 0;
    size_t n = 0;
    for (size_t i = 0; i < in.size(); i += 4)
        for (size_t c = 1; c < 4; ++c, ++n) {
            const double d = double(in[i + c]) - out[i + c];
            se += d * d;
        }
    // 40 dB allows a mean squared error of about 6.5, from 65025 / 10000. An exact copy divides by
    // zero and gives infinity, which still passes.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / double(n)));
    EXPECT_GE(psnr, 40.0);
    RecordProperty("psnr_db", std::to_string(psnr));
    // Both conversions flip (BGRA is an RGB side), so the round trip keeps the row order.
    EXPECT_NEAR(in[1], out[1], 12);
    // The last pixel starts at size - 4, so size - 3 is its red byte, matching index 1 of the
    // first pixel.
    EXPECT_NEAR(in[in.size() - 3], out[out.size() - 3], 12);
}

// --- filters -----------------------------------------------------------------------------

TEST(TextFilterFormat, OnlyPlanar420IsDrawnOn) {
    tagBITMAPINFOHEADER out;
    // A refusal still fills the output, with an I420 header of the same dimensions that the caller
    // can convert to.
    EXPECT_FALSE(TImage_TextFilter_IsSupportFormat(format(MakeFourCC("YUY2"), 16, 640, 480), out));
    EXPECT_EQ(kI420, out.biCompression);
    EXPECT_EQ(3, out.biPlanes);
    EXPECT_EQ(12, out.biBitCount);
    EXPECT_EQ(460800u, out.biSizeImage);
    EXPECT_EQ(640, out.biWidth);
    for (uint32_t c : {kI420, kYV12, MakeFourCC("IYUV")}) {
        const tagBITMAPINFOHEADER in = format(c, 12, 320, 240);
        EXPECT_TRUE(TImage_TextFilter_IsSupportFormat(in, out));
        // An accepted format comes back byte for byte. Comparing memory is sound because the
        // 40-byte header has no padding.
        EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
    }
}

TEST(Filters, NoneIsCreatedAndNullFiltersDoNothing) {
    HTEXTFILTER text = TImage_TextFilter_Create();
    HIMGFILTER denoise = TImage_DenoiseFilter_Create(), sharpen = TImage_SharpenFilter_Create(),
               colour = TImage_ColorEnhance_Create();
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(nullptr, denoise);
    EXPECT_EQ(nullptr, sharpen);
    EXPECT_EQ(nullptr, colour);
    // One image goes through all the calls below and is compared once at the end, so any call that
    // wrote to it fails the test.
    std::vector<uint8_t> image(64 * 48 * 3 / 2, 0x5A);
    const std::vector<uint8_t> before = image;
    const tagBITMAPINFOHEADER f = format(kI420, 12, 64, 48);
    TImage_TextFilter_SetFormat(text, f);
    TImage_TextFilter_SetText(text, L"text");
    TImage_TextFilter_SetText2(text, L"text", 0xFF8000, 1, 10, 0, 0);
    TImage_TextFilter_DrawText(text, image.data(), 64);
    TImage_TextFilter_DrawText2(text, image.data(), 64, 48, 0);
    TImage_TextFilter_Destroy(text);
    // A null filter reports 0 here, unlike the converter, whose SetFormat returns false for a null
    // handle.
    EXPECT_EQ(0, TImage_DenoiseFilter_SetFormat(denoise, f));
    EXPECT_EQ(0, TImage_SharpenFilter_SetFormat(sharpen, f));
    EXPECT_EQ(0, TImage_ColorEnhance_SetFormat(colour, f));
    TImage_DenoiseFilter_SetStrength(denoise, 30);
    TImage_DenoiseFilter_Process(denoise, image.data(), uint32_t(image.size()));
    TImage_SharpenFilter_Process(sharpen, image.data(), uint32_t(image.size()));
    TImage_ColorEnhance_Process(colour, image.data(), uint32_t(image.size()));
    // The line filters take no handle, so here the functions themselves must leave the pixels
    // alone. The RGB call covers 16 x 16 x 3 = 768 bytes, well inside the buffer of 4608.
    TImage_LineFilter_ProcessYUV(image.data(), 64, 48);
    TImage_LineFilter_ProcessRGB(image.data(), 16, 16, 24);
    TImage_DenoiseFilter_Destroy(denoise);
    TImage_SharpenFilter_Destroy(sharpen);
    TImage_ColorEnhance_Destroy(colour);
    EXPECT_EQ(before, image);
}

}  // namespace
