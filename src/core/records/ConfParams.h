// Audio and video settings records, copied by value between the configuration, the devices
// and the peer-data messages. A new record is all zeros; the configuration fills in the
// built-in defaults of its sections.
#pragma once

#include <cstdint>
#include <string>

struct AudioParam {
    int32_t AudioCapture = 0;
    int32_t AudioPlayer = 0;
    int32_t AudioInput = 0;
    int32_t CaptureVolume = 0;
    int32_t PlayerVolume = 0;
    int8_t CapVolumeAutoAdjust = 0;
    int32_t AudioEncoder = 0;
    int32_t AEC = 0;
    int32_t ANS = 0;
    int32_t FEC = 0;
    int32_t AGC = 0;
    int32_t VAD = 0;
    int8_t AutoAdjust = 0;
    int32_t AudioEngine = 0;
    std::wstring LastCapDevName;
    std::wstring LastPlayDevName;
};

struct VideoParam {
    int32_t VideoEncoder = 0;
    int32_t EncoderMode = 0;
    int32_t FrameRate = 0;
    int32_t VBRQuality = 0;
    int32_t Bitrate = 0;
    int32_t KeyFrameInterval = 0;
    int32_t VideoCapture = 0;
    uint32_t VideoWidth = 0;
    uint32_t VideoHeight = 0;
    int32_t VideoInput = 0;
    int32_t VideoStandand = 0;
    int8_t AutoAdjust = 0;
    int8_t Denoise = 0;
    int8_t ShowSysTime = 0;
    int8_t ShowUserName = 0;
    int8_t VSlip = 0;
};
