// The image converter of the video paths: set once from an input and an output format, then
// called per frame. One owner thread at a time.
#pragma once

#include <cstdint>

#include "interfaces/BitmapInfoHeader.h"

namespace WImageFilter {

class CImgConverterBase {
public:
    virtual ~CImgConverterBase() = default;
    // Chooses the conversion from `input` to `output`; `vflip` asks for the opposite row order
    // of the converter's own rule. False when the pair is not offered.
    virtual bool SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output,
                            int8_t vflip) = 0;
    // Converts one frame; 0 on success, negative when nothing was converted.
    virtual int Convert(const uint8_t* source, uint32_t sourceLength, int sourceStride, uint8_t* destination,
                        int destinationStride) = 0;
    // Converts one planar 4:2:0 picture given plane by plane (a decoder's own buffer, each plane
    // with its own stride) out of 4:2:0; negative when the conversion is not out of 4:2:0.
    virtual int ConvertPlanes(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                              int vStride, uint8_t* destination, int destinationStride) = 0;
};

}  // namespace WImageFilter
