/*
 * Converts frames between planar 4:2:0 and other pixel formats by working out plane addresses,
 * strides and row order and handing them to libyuv. SetBmpInfo must succeed first: it stores both
 * formats under canonical names together with the direction, chroma order and flip that the later
 * calls read. Convert finds the planes inside one buffer, on the destination side going into 4:2:0
 * and on the source side going out of it. ConvertPlanes takes the planes from the caller and joins
 * Convert's outward path in ConvertPlanesOut.
 */
#include "av/imagefilter/TlibyuvConverter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include <cstdio>
#include <cstdlib>

namespace WImageFilter {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");
constexpr uint32_t kIYUV = MakeFourCC("IYUV");
constexpr uint32_t kYV12 = MakeFourCC("YV12");

bool IsPlanar420(uint32_t compression) {
    return compression == kI420 || compression == kIYUV || compression == kYV12;
}

// Bytes of one frame of `format` laid out as libyuv reads or writes it.
uint64_t FrameBytes(const tagBITMAPINFOHEADER& format, int stride) {
    // Width and height may be negative, a negative bitmap height meaning top row first, so sizes
    // use absolute values.
    const uint64_t w = uint64_t(std::abs(format.biWidth)), h = uint64_t(std::abs(format.biHeight));
    // Planar frames are measured by stride, luma plus two quarter-size chroma planes: stride 640
    // and 480 rows need 460800 bytes. Other formats ignore the stride, since the libyuv call that
    // reads them is not given one, and round a row up to whole bytes.
    if (IsPlanar420(format.biCompression)) return uint64_t(std::abs(stride)) * h * 3 / 2;
    return (w * format.biBitCount + 7) / 8 * h;
}

}  // namespace

bool TlibyuvConverter::CanonicalFourCC(const tagBITMAPINFOHEADER& format, uint32_t* fourcc, bool* rgb) {
    const uint32_t c = format.biCompression;
    *rgb = false;
    // These two compression values are not FourCCs and do not name a layout, so the bit count
    // picks it; a depth not listed, such as 8, is refused.
    if (c == kBiRgb || c == kBiBitfields) {
        *rgb = true;
        switch (format.biBitCount) {
            case 15:
                *fourcc = MakeFourCC("RGBO");
                return true;
            case 16:
                *fourcc = MakeFourCC("RGBP");
                return true;
            case 24:
                *fourcc = MakeFourCC("24BG");
                return true;
            case 32:
                *fourcc = MakeFourCC("ARGB");
                return true;
            default:
                return false;
        }
    }
    // The canonical names are libyuv's FourCCs ("ARGB" there is 32-bit RGB stored blue, green,
    // red, alpha; "24BG" 24-bit RGB stored blue, green, red).
    struct Row {
        uint32_t compression;
        uint32_t canonical;
        bool rgb;
    };
    static const Row kRows[] = {
        {MakeFourCC("RGB5"), MakeFourCC("RGBO"), true},
        {MakeFourCC("RGB6"), MakeFourCC("RGBP"), true},
        {MakeFourCC("RGBA"), MakeFourCC("RGBA"), true},
        {MakeFourCC("BGRA"), MakeFourCC("BGRA"), true},
        {MakeFourCC("V422"), MakeFourCC("YUY2"), false},
        {kI420, kI420, false},
        {kIYUV, kIYUV, false},
        {kYV12, kYV12, false},
        {MakeFourCC("NV12"), MakeFourCC("NV12"), false},
        {MakeFourCC("NV21"), MakeFourCC("NV21"), false},
        {MakeFourCC("YUY2"), MakeFourCC("YUY2"), false},
        {MakeFourCC("YUYV"), MakeFourCC("YUYV"), false},
        {MakeFourCC("UYVY"), MakeFourCC("UYVY"), false},
        {MakeFourCC("HDYC"), MakeFourCC("HDYC"), false},
    };
    for (const Row& r : kRows) {
        if (r.compression == c) {
            *fourcc = r.canonical;
            *rgb = r.rgb;
            return true;
        }
    }
    // The outputs are only meaningful on true: here `fourcc` was never written.
    return false;
}

bool TlibyuvConverter::SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output,
                                  int8_t vflip) {
    std::printf(
        "TlibyuvConverter::SetBmpInfo,set converter format,input compression = %u,bitcount = %d,output "
        "compression = %u,bitcount = %d,vflip = %d.\n",
        input.biCompression, input.biBitCount, output.biCompression, output.biBitCount, vflip);
    // A refused pair leaves no conversion behind: Convert then does nothing.
    input_ = output_ = tagBITMAPINFOHEADER{};
    bool into;
    // The input is tested first, so a pair with both sides planar, such as I420 to YV12, counts as
    // out of 4:2:0 and takes its chroma order from the input.
    if (IsPlanar420(input.biCompression)) {
        into = false;
    } else if (IsPlanar420(output.biCompression)) {
        into = true;
    } else {
        std::printf(
            "TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input or output "
            "compression.\n");
        return false;
    }
    const tagBITMAPINFOHEADER& planar = into ? output : input;
    tagBITMAPINFOHEADER in = input, out = output;
    bool inRgb = false, outRgb = false;
    // Works on the local copies, so a format without a canonical name returns with the members
    // still zero, which Convert and ConvertPlanes refuse.
    if (!CanonicalFourCC(input, &in.biCompression, &inRgb) ||
        !CanonicalFourCC(output, &out.biCompression, &outRgb))
        return false;
    const bool otherSideRgb = into ? inRgb : outRgb;
    input_ = in;
    output_ = out;
    intoPlanar_ = into ? 1 : 0;
    swappedChroma_ = planar.biCompression == kYV12 ? 1 : 0;
    // Any non-zero vflip counts as one. I420 to 32-bit RGB with vflip 0 gives false != true, so
    // flip_ is 1; with vflip 1 it is 0. For YUY2 instead of RGB the two results swap.
    flip_ = uint8_t((vflip != 0) != otherSideRgb);
    return true;
}

int TlibyuvConverter::Convert(const uint8_t* source, uint32_t sourceLength, int sourceStride,
                              uint8_t* destination, int destinationStride) {
    // libyuv reads the output's size out of the source, so it may not exceed the input's.
    if (input_.biWidth == 0 || input_.biHeight == 0 || output_.biWidth == 0 || output_.biHeight == 0 ||
        !source || !destination || std::abs(output_.biWidth) > std::abs(input_.biWidth) ||
        std::abs(output_.biHeight) > std::abs(input_.biHeight)) {
        // Zero sizes also catch a converter whose formats were never set or were refused.
        std::printf("TlibyuvConverter::Convert,failed to convert data,invalid param.\n");
        return -1;
    }
    if (sourceLength < FrameBytes(input_, sourceStride)) {
        std::printf("TlibyuvConverter::Convert,failed to convert data,source of %u bytes is too short.\n",
                    sourceLength);
        return -1;
    }
    if (intoPlanar_) {
        const int outW = std::abs(output_.biWidth), outH = std::abs(output_.biHeight);
        uint8_t* y = destination;
        // The chroma planes follow the luma without gaps, each a quarter of its size: with stride
        // 640 and 480 rows they start at 307200 and 384000.
        uint8_t* first = destination + ptrdiff_t(destinationStride) * outH;
        uint8_t* second = first + ptrdiff_t(destinationStride) * outH / 4;
        // YV12 stores V before U, so the pointers are crossed here and libyuv can be called the
        // same way for both orders.
        uint8_t* u = swappedChroma_ ? second : first;
        uint8_t* v = swappedChroma_ ? first : second;
        // The offsets 0, 0 with the output size make this a crop, not a scaling. A negative height
        // makes libyuv invert the rows, and negating one that is already negative cancels out: a
        // top-down RGB bitmap of height -480 with flip_ set is passed as 480 and keeps its order.
        return libyuv::ConvertToI420(source, sourceLength, y, destinationStride, u, destinationStride / 2, v,
                                     destinationStride / 2, 0, 0, input_.biWidth,
                                     flip_ ? -input_.biHeight : input_.biHeight, outW, outH, libyuv::kRotate0,
                                     input_.biCompression);
    }
    // The planes are located by the input's height, not the output's, because the source holds the
    // whole input frame even when a smaller part is converted.
    const int inH = std::abs(input_.biHeight);
    const uint8_t* y = source;
    const uint8_t* first = source + ptrdiff_t(sourceStride) * inH;
    const uint8_t* second = first + ptrdiff_t(sourceStride) * inH / 4;
    const uint8_t* u = swappedChroma_ ? second : first;
    const uint8_t* v = swappedChroma_ ? first : second;
    return ConvertPlanesOut(y, sourceStride, u, sourceStride / 2, v, sourceStride / 2, destination,
                            destinationStride);
}

int TlibyuvConverter::ConvertPlanes(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                                    const uint8_t* v, int vStride, uint8_t* destination,
                                    int destinationStride) {
    // No buffer length is passed here, so the caller must provide planes that cover the output
    // size at the given strides.
    if (intoPlanar_ || input_.biWidth == 0 || input_.biHeight == 0 || output_.biWidth == 0 ||
        output_.biHeight == 0 || !y || !u || !v || !destination ||
        std::abs(output_.biWidth) > std::abs(input_.biWidth) ||
        std::abs(output_.biHeight) > std::abs(input_.biHeight)) {
        std::printf("TlibyuvConverter::ConvertPlanes,failed to convert data,invalid param.\n");
        return -1;
    }
    return ConvertPlanesOut(y, yStride, u, uStride, v, vStride, destination, destinationStride);
}

// Only the output size reaches libyuv, so a smaller output takes the top left part of the planes.
// The sign of the height carries the flip as in Convert, and libyuv's result is returned as it is,
// 0 meaning success.
int TlibyuvConverter::ConvertPlanesOut(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                                       const uint8_t* v, int vStride, uint8_t* destination,
                                       int destinationStride) {
    return libyuv::ConvertFromI420(y, yStride, u, uStride, v, vStride, destination, destinationStride,
                                   output_.biWidth, flip_ ? -output_.biHeight : output_.biHeight,
                                   output_.biCompression);
}

}  // namespace WImageFilter
