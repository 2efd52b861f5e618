// WImageFilter's entry points: frame formats by colour-space id, the image converter, and the
// image filters (text overlay, denoise, sharpen, colour enhance, line filter). This build
// creates no filters: their create functions give null and every call on a null filter does
// nothing, which callers are written to expect.
#pragma once

#include <cstdint>

#include "interfaces/BitmapInfoHeader.h"

namespace WImageFilter {
class CImgConverterBase;
class CTextFilterBase;
}  // namespace WImageFilter
// Filters that never exist in this build; their handles are always null.
struct TImageFilter;

using HIMGCONVERTER = WImageFilter::CImgConverterBase*;
using HTEXTFILTER = WImageFilter::CTextFilterBase*;
using HIMGFILTER = TImageFilter*;

namespace WImageFilter {

// A text overlay drawn into frames; the four layout values pass through unchanged.
class CTextFilterBase {
public:
    virtual ~CTextFilterBase() = default;
    virtual void SetFormat(const tagBITMAPINFOHEADER& format) = 0;
    virtual void SetText(const wchar_t* text) = 0;
    virtual void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) = 0;
    virtual void DrawText(uint8_t* image, int width) = 0;
    virtual void DrawText2(uint8_t* image, int a, int b, int c) = 0;
};

}  // namespace WImageFilter

// Colour-space ids 1-12 (I420, YV12, YUYV, UYVY, RGB5, RGB6, RGB 24, RGB 32, NV21, NV12,
// RGBA, BGRA): fills `out` with a 40-byte header of that size and true; other ids give false
// and a header with only size, width, height and one plane set.
bool TImage_GetBitmapInfoHeader(int id, int width, int height, tagBITMAPINFOHEADER& out);

// A new converter; the caller destroys it.
HIMGCONVERTER TImage_Convert_Create();
// Sets the conversion; false when the pair is not offered or the handle is null.
bool TImage_Convert_SetFormat(HIMGCONVERTER handle, const tagBITMAPINFOHEADER& input,
                              const tagBITMAPINFOHEADER& output, int8_t vflip);
// Converts one frame (see CImgConverterBase::Convert); -1 for a null handle.
int TImage_Convert_Convert(HIMGCONVERTER handle, const uint8_t* source, uint32_t sourceLength,
                           int sourceStride, uint8_t* destination, int destinationStride);
// Converts one planar 4:2:0 picture given plane by plane, out of 4:2:0 (see
// CImgConverterBase::ConvertPlanes); -1 for a null handle.
int TImage_Convert_ConvertPlanes(HIMGCONVERTER handle, const uint8_t* y, int yStride, const uint8_t* u,
                                 int uStride, const uint8_t* v, int vStride, uint8_t* destination,
                                 int destinationStride);
// Deletes the converter and clears the handle.
void TImage_Convert_Destroy(HIMGCONVERTER& handle);

// I420, YV12 and IYUV are what text overlays draw on: true and `out` = `input`; otherwise
// false and `out` is the I420 format of the same size.
bool TImage_TextFilter_IsSupportFormat(const tagBITMAPINFOHEADER& input, tagBITMAPINFOHEADER& out);
HTEXTFILTER TImage_TextFilter_Create();
void TImage_TextFilter_SetFormat(HTEXTFILTER handle, const tagBITMAPINFOHEADER& format);
void TImage_TextFilter_SetText(HTEXTFILTER handle, const wchar_t* text);
void TImage_TextFilter_SetText2(HTEXTFILTER handle, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                int d);
void TImage_TextFilter_DrawText(HTEXTFILTER handle, uint8_t* image, int width);
void TImage_TextFilter_DrawText2(HTEXTFILTER handle, uint8_t* image, int a, int b, int c);
void TImage_TextFilter_Destroy(HTEXTFILTER& handle);

HIMGFILTER TImage_DenoiseFilter_Create();
int TImage_DenoiseFilter_SetFormat(HIMGFILTER handle, const tagBITMAPINFOHEADER& format);
void TImage_DenoiseFilter_SetStrength(HIMGFILTER handle, int strength);
void TImage_DenoiseFilter_Process(HIMGFILTER handle, uint8_t* image, uint32_t length);
void TImage_DenoiseFilter_Destroy(HIMGFILTER& handle);

HIMGFILTER TImage_SharpenFilter_Create();
int TImage_SharpenFilter_SetFormat(HIMGFILTER handle, const tagBITMAPINFOHEADER& format);
void TImage_SharpenFilter_Process(HIMGFILTER handle, uint8_t* image, uint32_t length);
void TImage_SharpenFilter_Destroy(HIMGFILTER& handle);

HIMGFILTER TImage_ColorEnhance_Create();
int TImage_ColorEnhance_SetFormat(HIMGFILTER handle, const tagBITMAPINFOHEADER& format);
void TImage_ColorEnhance_Process(HIMGFILTER handle, uint8_t* image, uint32_t length);
void TImage_ColorEnhance_Destroy(HIMGFILTER& handle);

// Deinterlacing line filters.
void TImage_LineFilter_ProcessRGB(uint8_t* image, int width, int height, int bitCount);
void TImage_LineFilter_ProcessYUV(uint8_t* image, int width, int height);
