// The settings every video encoder of the system is opened with.
#pragma once

#include <cstdint>

struct Video_Encoder_Param {
    int32_t CodecType;
    int32_t EncoderMode;  // 0 constant quality, 1 average bitrate, 2 quality-based average bitrate
    int32_t FrameRate;
    int32_t Quality;  // 0-100
    int32_t Quality2;
    int32_t Bitrate;           // bit/s
    int32_t KeyFrameInterval;  // frames
    int32_t Rotation;          // degrees: 0, 90, 180 or 270
};
