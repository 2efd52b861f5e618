/*
 * Turns a colour-space id into a bitmap header, and gives callers plain functions over a converter
 * object they hold only as a handle. A converter is created, given its formats, called per frame
 * and destroyed, and the calls between go straight to its virtual methods after a null test. The
 * text overlay functions forward in the same way, while the denoise, sharpen, colour enhance and
 * line functions have empty or constant bodies and leave the image as it is.
 */
#include "av/imagefilter/ImageFilter.h"

#include <cstdio>
#include <new>

#include "av/imagefilter/TlibyuvConverter.h"

namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");

struct ColourSpace {
    uint32_t compression;
    uint16_t planes;
    uint16_t bitCount;
};

// Indexed by colour-space id - 1.
const ColourSpace kColourSpaces[] = {
    {kI420, 3, 12},
    {MakeFourCC("YV12"), 3, 12},
    {MakeFourCC("YUYV"), 1, 16},
    {MakeFourCC("UYVY"), 1, 16},
    {MakeFourCC("RGB5"), 1, 16},
    {MakeFourCC("RGB6"), 1, 16},
    {kBiRgb, 1, 24},
    {kBiRgb, 1, 32},
    {MakeFourCC("NV21"), 2, 12},
    {MakeFourCC("NV12"), 2, 12},
    {MakeFourCC("RGBA"), 1, 32},
    {MakeFourCC("BGRA"), 1, 32},
};

// Rows are counted without padding, so a header wanting aligned rows needs its own sum. The
// product is taken in 64 bits because the bit count overflows an int before the division: 16384 x
// 16384 at 32 bits is 8589934592 bits, yet only 1073741824 bytes.
uint32_t ImageSize(int width, int height, int bitCount) {
    return uint32_t(int64_t(width) * height * bitCount / 8);
}

}  // namespace

bool TImage_GetBitmapInfoHeader(int id, int width, int height, tagBITMAPINFOHEADER& out) {
    out = tagBITMAPINFOHEADER{};
    out.biSize = sizeof(tagBITMAPINFOHEADER);
    out.biWidth = width;
    out.biHeight = height;
    // One plane is what a refused id keeps; a known id overwrites it from the table below.
    out.biPlanes = 1;
    if (id < 1 || id > int(sizeof kColourSpaces / sizeof kColourSpaces[0])) return false;
    // Ids start at 1, so id 1 reads entry 0: 640 x 480 gives I420, 3 planes, 12 bits and 460800
    // bytes. The order of the table is therefore part of the interface.
    const ColourSpace& c = kColourSpaces[id - 1];
    out.biCompression = c.compression;
    out.biPlanes = c.planes;
    out.biBitCount = c.bitCount;
    out.biSizeImage = ImageSize(width, height, c.bitCount);
    return true;
}

HIMGCONVERTER TImage_Convert_Create() {
    // A failed allocation gives null instead of throwing; the calls below then answer false or -1.
    return new (std::nothrow) WImageFilter::TlibyuvConverter;
}

bool TImage_Convert_SetFormat(HIMGCONVERTER handle, const tagBITMAPINFOHEADER& input,
                              const tagBITMAPINFOHEADER& output, int8_t vflip) {
    if (!handle) {
        std::printf(
            "Failed to set converter format,input compression = %u,bitcount = %d,output compression = "
            "%u,bitcount = %d.\n",
            input.biCompression, input.biBitCount, output.biCompression, output.biBitCount);
        return false;
    }
    return handle->SetBmpInfo(input, output, vflip);
}

int TImage_Convert_Convert(HIMGCONVERTER handle, const uint8_t* source, uint32_t sourceLength,
                           int sourceStride, uint8_t* destination, int destinationStride) {
    return handle ? handle->Convert(source, sourceLength, sourceStride, destination, destinationStride) : -1;
}

int TImage_Convert_ConvertPlanes(HIMGCONVERTER handle, const uint8_t* y, int yStride, const uint8_t* u,
                                 int uStride, const uint8_t* v, int vStride, uint8_t* destination,
                                 int destinationStride) {
    return handle ? handle->ConvertPlanes(y, yStride, u, uStride, v, vStride, destination, destinationStride)
                  : -1;
}

void TImage_Convert_Destroy(HIMGCONVERTER& handle) {
    // Deleting null does nothing and the caller's own handle is cleared, so destroying the same
    // handle variable twice is harmless.
    delete handle;
    handle = nullptr;
}

bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER& out) {
    // The copy comes first so that width, height and the remaining fields carry over when the
    // format is replaced by I420 below.
    out = input;
    const uint32_t c = input.biCompression;
    if (c == kI420 || c == MakeFourCC("YV12") || c == MakeFourCC("IYUV")) return true;
    out.biCompression = kI420;
    out.biPlanes = 3;
    out.biBitCount = 12;
    // The size must be worked out again for 12 bits: a 640 x 480 frame of 32 bits shrinks from
    // 1228800 to 460800 bytes. A supported input keeps the size it came with.
    out.biSizeImage = ImageSize(input.biWidth, input.biHeight, 12);
    return false;
}

HTEXTFILTER TImage_TextFilter_Create() {
    return nullptr;
}
void TImage_TextFilter_SetFormat(HTEXTFILTER handle, const tagBITMAPINFOHEADER& format) {
    if (handle) handle->SetFormat(format);
}
void TImage_TextFilter_SetText(HTEXTFILTER handle, const wchar_t* text) {
    if (handle) handle->SetText(text);
}
void TImage_TextFilter_SetText2(HTEXTFILTER handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d) {
    if (handle) handle->SetText2(text, colour, a, b, c, d);
}
void TImage_TextFilter_DrawText(HTEXTFILTER handle, uint8_t* image, int width) {
    if (handle) handle->DrawText(image, width);
}
void TImage_TextFilter_DrawText2(HTEXTFILTER handle, uint8_t* image, int a, int b, int c) {
    if (handle) handle->DrawText2(image, a, b, c);
}
void TImage_TextFilter_Destroy(HTEXTFILTER& handle) {
    // Goes through the base class's virtual destructor, so an overlay of a derived class is
    // destroyed whole.
    delete handle;
    handle = nullptr;
}

HIMGFILTER TImage_DenoiseFilter_Create() {
    return nullptr;
}
// Answers 0 whatever the format, so the result does not tell a caller whether a filter exists;
// only the null handle does.
int TImage_DenoiseFilter_SetFormat(HIMGFILTER, const tagBITMAPINFOHEADER&) {
    return 0;
}
void TImage_DenoiseFilter_SetStrength(HIMGFILTER, int) {}
void TImage_DenoiseFilter_Process(HIMGFILTER, uint8_t*, uint32_t) {}
// Leaves the handle untouched: it is null from the create function, and its type is only declared,
// so there is nothing to delete.
void TImage_DenoiseFilter_Destroy(HIMGFILTER&) {}

HIMGFILTER TImage_SharpenFilter_Create() {
    return nullptr;
}
int TImage_SharpenFilter_SetFormat(HIMGFILTER, const tagBITMAPINFOHEADER&) {
    return 0;
}
void TImage_SharpenFilter_Process(HIMGFILTER, uint8_t*, uint32_t) {}
void TImage_SharpenFilter_Destroy(HIMGFILTER&) {}

HIMGFILTER TImage_ColorEnhance_Create() {
    return nullptr;
}
int TImage_ColorEnhance_SetFormat(HIMGFILTER, const tagBITMAPINFOHEADER&) {
    return 0;
}
void TImage_ColorEnhance_Process(HIMGFILTER, uint8_t*, uint32_t) {}
void TImage_ColorEnhance_Destroy(HIMGFILTER&) {}

// The line filters take no handle, so a caller has no null to test and simply gets its image back
// unchanged.
void TImage_LineFilter_ProcessRGB(uint8_t*, int, int, int) {}
void TImage_LineFilter_ProcessYUV(uint8_t*, int, int) {}
