// The H.264 encoder plug-in ("H264ENC"), linked into the program: its table entries and the
// x264 wrapper behind them. The codec-table encoder reaches it only through the table that
// PMVCodec_H264ENC fills (CH264Config).
#pragma once

#include <memory>

#include "av/video/VideoCodecPlugin.h"

struct x264_t;
struct x264_param_t;

namespace H264ENC {

// One x264 encoder for I420, IYUV or YV12 frames of one size. Frames must be given in order by
// one thread; x264 runs with tune "zerolatency", so each frame comes out of its own call.
class CVideoEncoderX264 {
public:
    CVideoEncoderX264();
    virtual ~CVideoEncoderX264();
    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

    // Takes new parameters; an open encoder is reopened with them (a new stream, which starts
    // with an IDR picture). False when that reopening fails.
    virtual bool Config(const Video_Encoder_Param* param);
    // Codes one frame into frame.pDstData (NAL units in Annex B form); false when no picture
    // came out or it does not fit frame.nDstLen, which then reads 0.
    virtual bool Compress(Video_Code_Frame& frame);
    virtual void StopCompress();
    // Opens x264 for frames of `format`; false for other compressions or when x264 refuses.
    virtual bool StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);

    // The parameters handed to x264 at the last opening (null before one) and those the open
    // encoder runs with (false when none is open); x264 adjusts some of what it is given.
    const x264_param_t* RequestedParams() const { return requested_.get(); }
    bool EffectiveParams(x264_param_t* out) const;

private:
    void BuildParams();
    bool Open();

    tagBITMAPINFOHEADER format_{};
    Video_Encoder_Param param_{};
    std::unique_ptr<x264_param_t> requested_;
    x264_t* encoder_ = nullptr;
    int csp_ = 0;
    int64_t pts_ = 0;
};

}  // namespace H264ENC

// Fills the five encoder entries and nulls the three decoder entries; 0. Null does nothing.
int PMVCodec_H264ENC(VideoCodecDll* table);
// Plug-in 103, codec type 3, encodes, "H264 Codec".
bool _DllGetInfo_H264ENC(VideoCodecPluginInfo* info);
// A started H264ENC::CVideoEncoderX264, or null (also for null arguments).
void* _DllEncOpen_H264ENC(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format);
bool _DllEncode_H264ENC(void* handle, Video_Code_Frame* frame);
bool EncConfig_H264ENC(void* handle, const Video_Encoder_Param* param);
// Stops and deletes the encoder; null is ignored.
void _DllEncClose_H264ENC(void* handle);
// This plug-in decodes nothing.
void* _DllDecOpen_H264ENC(const tagBITMAPINFOHEADER* output);
bool _DllDecode_H264ENC(void* handle, Video_Code_Frame* frame);
void _DllDecClose_H264ENC(void* handle);
