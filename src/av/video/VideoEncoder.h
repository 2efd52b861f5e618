// The base of the codec-table encoders behind VIDEO_Encode_*: started with an input format
// and parameters, then given one frame at a time by its one owner thread.
#pragma once

#include "av/video/VideoCodec.h"

namespace WVideo {

class CVideoEncoder {
public:
    virtual bool Compress(Video_Code_Frame& frame) = 0;
    virtual void StopCompress() = 0;
    virtual bool StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) = 0;
    // Whether the encoder runs on hardware and counts against the hardware-encoder limit.
    virtual bool IsHWAcc() { return false; }
    virtual ~CVideoEncoder() = default;
};

}  // namespace WVideo
