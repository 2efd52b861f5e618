// The converter over libyuv: packed or planar pixel formats into planar YUV 4:2:0 (I420, IYUV,
// YV12) and back out of it. Formats are named by their canonical FourCC; the row order follows
// one rule: flip = vflip XOR (the side that is not planar 4:2:0 is RGB), so an RGB bitmap
// stored bottom row first comes out upright unless vflip asks for the opposite.
#pragma once

#include "av/imagefilter/ImgConverterBase.h"

namespace WImageFilter {

class TlibyuvConverter : public CImgConverterBase {
public:
    bool SetBmpInfo(const tagBITMAPINFOHEADER& input, const tagBITMAPINFOHEADER& output,
                    int8_t vflip) override;
    // Into 4:2:0 the destination's planes follow each other (luma stride `destinationStride`,
    // chroma half of it); out of 4:2:0 the source's do. A source shorter than the frame the
    // input format describes is refused.
    int Convert(const uint8_t* source, uint32_t sourceLength, int sourceStride, uint8_t* destination,
                int destinationStride) override;
    // The same rule as Convert, the planes named one by one (so YV12's order does not apply).
    int ConvertPlanes(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                      int vStride, uint8_t* destination, int destinationStride) override;

    // The canonical FourCC of a format and whether it is an RGB format; false when the format
    // is not offered.
    static bool CanonicalFourCC(const tagBITMAPINFOHEADER& format, uint32_t* fourcc, bool* rgb);

private:
    int ConvertPlanesOut(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
                         int vStride, uint8_t* destination, int destinationStride);

    tagBITMAPINFOHEADER input_{};   // compression replaced by its canonical FourCC
    tagBITMAPINFOHEADER output_{};  // likewise
    uint8_t flip_ = 0;
    uint8_t intoPlanar_ = 0;     // 1: into planar 4:2:0, 0: out of it
    uint8_t swappedChroma_ = 0;  // the planar side is YV12: V before U
};

}  // namespace WImageFilter
