// The encoding step of the camera path: opens the codec for a format and parameters and turns
// each frame into an encoded frame with the engine's 7-byte header:
//   byte 0     bits 0-3 codec type, bit 4 key frame (IDR)
//   bytes 1-2  encoded width / 8, height / 8
//   bytes 3-6  millisecond tick, little-endian, taken when the frame was encoded
//   then       the access unit (H.264 Annex B, parameter sets before every IDR picture)
// Used by one thread at a time (the encoder thread serialises it under its lock).
#pragma once

#include <cstdint>

#include "av/video/VideoCodec.h"

namespace WVideo {

// Bytes of the header in front of every encoded frame.
constexpr uint32_t kVideoFrameHeaderBytes = 7;

class CVideoEncProcessor {
public:
    CVideoEncProcessor() = default;
    ~CVideoEncProcessor();
    CVideoEncProcessor(const CVideoEncProcessor&) = delete;
    CVideoEncProcessor& operator=(const CVideoEncProcessor&) = delete;

    bool Create() { return true; }
    // Reopens the codec (a new stream starting with a key frame); false when it will not open.
    bool SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);
    // Encodes frame.pSrcData into frame.pDstData behind the header; on success nDstLen is the
    // header plus the access unit and bKeyFrame tells a key frame.
    bool Process(Video_Code_Frame& frame);
    void CloseEncoder();
    void Destroy() { CloseEncoder(); }

private:
    // The encoder frame rate is logged at most this often.
    static constexpr uint32_t kRateLogMs = 5000;

    uint32_t frameCount_ = 0;
    uint32_t firstTick_ = 0;
    HVIDEOENCODER codec_ = nullptr;
    tagBITMAPINFOHEADER format_{};
    uint8_t header0_ = 0;
    uint8_t width8_ = 0;
    uint8_t height8_ = 0;
};

}  // namespace WVideo
