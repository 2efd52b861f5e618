// The function table of a video codec plug-in and the record its get-info entry fills. The
// encoder plug-in ("H264ENC") and the decoder plug-in ("FFMPEGDEC") are linked into the
// program; their tables are filled by calling their entry functions directly.
#pragma once

#include <cstdint>

#include "av/video/VideoCodec.h"

// What a plug-in's get-info entry reports (268 bytes).
struct VideoCodecPluginInfo {
    uint32_t PluginID;
    uint32_t CodecType;
    uint8_t CanEncode;
    uint8_t CanDecode;
    uint8_t Reserved[2];
    wchar_t Name[64];
};
static_assert(sizeof(VideoCodecPluginInfo) == 268, "the plug-in record is 268 bytes");

// The eight entries, in table order. Handles are the plug-in's own objects.
using PFN_VideoCodecGetInfo = bool (*)(VideoCodecPluginInfo* info);
using PFN_VideoEncOpen = void* (*)(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
using PFN_VideoEncode = bool (*)(void* handle, Video_Code_Frame* frame);
using PFN_VideoEncConfig = bool (*)(void* handle, const Video_Encoder_Param* param);
using PFN_VideoEncClose = void (*)(void* handle);
using PFN_VideoDecOpen = void* (*)(const tagBITMAPINFOHEADER* output);
using PFN_VideoDecode = bool (*)(void* handle, Video_Code_Frame* frame);
using PFN_VideoDecClose = void (*)(void* handle);

// Outside the table: a decoder plug-in that can lend its pictures (FFMPEGDEC) offers this too.
using PFN_VideoDecodePicture = bool (*)(void* handle, const uint8_t* data, uint32_t length,
                                        Video_Picture* picture);

struct VideoCodecDll {
    PFN_VideoCodecGetInfo GetInfo;
    PFN_VideoEncOpen EncOpen;
    PFN_VideoEncode Encode;
    PFN_VideoEncConfig EncConfig;
    PFN_VideoEncClose EncClose;
    PFN_VideoDecOpen DecOpen;
    PFN_VideoDecode Decode;
    PFN_VideoDecClose DecClose;
};
