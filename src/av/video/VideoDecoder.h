// The base of the decoders behind VIDEO_Decode_*: started with the picture format wanted,
// then given one coded frame at a time by its one owner thread.
#pragma once

#include "av/video/VideoCodec.h"

namespace WVideo {

class CVideoDecoder {
public:
    // Decodes one frame into frame.pDstData (capacity frame.nDstLen, set to the picture's
    // bytes); false when the frame fails or no picture is ready yet.
    virtual bool Decompress(Video_Code_Frame& frame) = 0;
    // Decodes one frame and lends the picture (VIDEO_Decode_DecompressPicture).
    virtual bool DecompressPicture(const uint8_t* data, uint32_t length, Video_Picture& picture) = 0;
    virtual void StopDecompress() = 0;
    virtual bool StartDecompress(const tagBITMAPINFOHEADER& output) = 0;
    virtual ~CVideoDecoder() = default;
};

}  // namespace WVideo
