/*
 * Turns raw 4:2:0 frames into H.264 through x264 and offers this as C-style functions gathered in
 * a table. An open call creates a wrapper object and starts it, and the object's pointer is the
 * handle that encode, config and close cast back. Starting and reconfiguring both store the
 * settings, rebuild the x264 parameters from them and open an encoder; compressing needs that
 * encoder and fails without it. Closing the handle stops x264 and frees the object, so the handle
 * must not be used afterwards.
 */
#include "av/video/H264EncPlugin.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

extern "C" {
#include <x264.h>
}

namespace H264ENC {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");
constexpr uint32_t kIYUV = MakeFourCC("IYUV");
constexpr uint32_t kYV12 = MakeFourCC("YV12");

void DiscardX264Log(void*, int, const char*, va_list) {}

}  // namespace

CVideoEncoderX264::CVideoEncoderX264() = default;

CVideoEncoderX264::~CVideoEncoderX264() {
    StopCompress();
}

// The format is checked before the old encoder is stopped, so an unsupported compression leaves a
// running encoder as it was. After that check the old one is gone, even if opening the new one
// fails.
bool CVideoEncoderX264::StartCompress(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    const uint32_t c = format.biCompression;
    if (c != kI420 && c != kIYUV && c != kYV12) return false;
    StopCompress();
    format_ = format;
    param_ = param;
    csp_ = c == kYV12 ? X264_CSP_YV12 : X264_CSP_I420;
    BuildParams();
    return Open();
}

bool CVideoEncoderX264::Config(const Video_Encoder_Param* param) {
    if (!param) return false;
    param_ = *param;
    BuildParams();
    // Without an open encoder the parameters are only stored and built, which counts as success.
    if (!encoder_) return true;
    x264_encoder_close(encoder_);
    // Cleared before Open, so the closed encoder is not left behind as a dangling pointer. If Open
    // fails, encoder_ stays null and Compress returns false.
    encoder_ = nullptr;
    return Open();
}

void CVideoEncoderX264::BuildParams() {
    if (!requested_) requested_.reset(new x264_param_t);
    x264_param_t* p = requested_.get();
    // Resets every field, so nothing from an earlier build survives in the reused allocation.
    x264_param_default(p);
    x264_param_default_preset(p, "medium", "zerolatency");
    x264_param_apply_fastfirstpass(p);
    // The library is built for every bit depth; the frames are 8-bit 4:2:0.
    p->i_bitdepth = 8;
    p->i_csp = csp_;
    x264_param_apply_profile(p, "high444");
    p->b_opencl = 0;
    p->b_vfr_input = 0;
    const int rate = param_.FrameRate;
    // Rate and time base are reciprocal: at 15 frames per second the rate is 15000/1000 and one
    // tick lasts 1000/15000 s, a fifteenth of a second. One frame is thus one tick, which is why
    // Compress raises the timestamp by 1 per frame.
    p->i_fps_num = uint32_t(rate * 1000);
    p->i_fps_den = 1000;
    p->i_timebase_num = 1000;
    p->i_timebase_den = uint32_t(rate * 1000);
    p->i_frame_total = 0;
    p->i_keyint_min = rate;
    // The longest gap between key frames is at least one second of frames: at rate 15 an interval
    // of 10 becomes 15, while 60 stays 60.
    p->i_keyint_max = param_.KeyFrameInterval > rate ? param_.KeyFrameInterval : rate;
    p->i_log_level = X264_LOG_WARNING;
    p->pf_log = &DiscardX264Log;
    p->i_width = format_.biWidth;
    p->i_height = format_.biHeight;
    switch (param_.EncoderMode) {
        case 0:
        case 2:
            p->rc.i_rc_method = X264_RC_CQP;
            // Higher quality gives a lower quantizer: 100 gives 1, 80 gives 11 and 0 gives 51.
            p->rc.i_qp_constant = (100 - param_.Quality) / 2 + 1;
            break;
        case 1:
            p->rc.i_rc_method = X264_RC_ABR;
            // x264 counts in kilobits per second, so 500000 becomes 500.
            p->rc.i_bitrate = param_.Bitrate / 1000;
            p->rc.f_rate_tolerance = 0.1f;
            break;
        default:
            break;
    }
}

bool CVideoEncoderX264::Open() {
    encoder_ = x264_encoder_open(requested_.get());
    if (!encoder_) return false;
    // Timestamps restart with each new encoder, since it begins a new stream.
    pts_ = 0;
    x264_param_t effective;
    x264_encoder_parameters(encoder_, &effective);
    std::printf(
        "Open X264 Encoder,Width = %d,Height = %d,BitCount = %d,Compression = %d,EncoderMode = %d,Bitrate = "
        "%d,VBRQuality = %d.\n",
        effective.i_width, effective.i_height, format_.biBitCount, int(format_.biCompression),
        param_.EncoderMode, effective.rc.i_bitrate, effective.rc.i_qp_constant);
    return true;
}

bool CVideoEncoderX264::EffectiveParams(x264_param_t* out) const {
    if (!encoder_ || !out) return false;
    x264_encoder_parameters(encoder_, out);
    return true;
}

bool CVideoEncoderX264::Compress(Video_Code_Frame& frame) {
    const int32_t capacity = frame.nDstLen;
    // The capacity is saved first because nDstLen also carries the result; every failure below
    // then leaves it at 0.
    frame.nDstLen = 0;
    if (!encoder_ || !frame.pSrcData || !frame.pDstData) return false;
    const int w = format_.biWidth, h = format_.biHeight;
    const uint64_t lumaBytes = uint64_t(w) * uint64_t(h);
    // A 4:2:0 frame needs one and a half bytes per pixel: 640 x 480 has 307200 luma bytes and
    // needs 460800. Longer input is accepted and its tail ignored.
    if (frame.dwSrcLen < lumaBytes * 3 / 2) return false;

    x264_picture_t in, out;
    x264_picture_init(&in);
    in.img.i_csp = csp_;
    in.img.i_plane = 3;
    // x264 reads the planes only; its API takes them as writable pointers.
    uint8_t* luma = const_cast<uint8_t*>(frame.pSrcData);
    in.img.plane[0] = luma;
    // The two chroma planes follow the luma, a quarter of its size each: for 640 x 480 they start
    // at 307200 and 384000, with rows of 320 bytes. For YV12 the order of the two is told to x264
    // by csp_, so the offsets are the same.
    in.img.plane[1] = luma + lumaBytes;
    in.img.plane[2] = luma + lumaBytes + lumaBytes / 4;
    in.img.i_stride[0] = w;
    in.img.i_stride[1] = w / 2;
    in.img.i_stride[2] = w / 2;
    in.i_type = frame.bKeyFrame ? X264_TYPE_IDR : X264_TYPE_AUTO;
    in.i_pts = pts_++;

    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(encoder_, &nals, &count, &in, &out);
    // A negative size is an x264 error and 0 means that no picture came out.
    if (size <= 0 || count <= 0) return false;
    if (size > capacity) return false;
    // The NAL units of one call lie one after another in the encoder's buffer.
    std::memcpy(frame.pDstData, nals[0].p_payload, size_t(size));
    frame.nDstLen = size;
    // On input the flag asks for an IDR picture, on output it tells whether one came out. It can
    // turn from 0 to 1, as x264 also places IDR pictures itself, for instance at the start of a
    // stream.
    frame.bKeyFrame = out.i_type == X264_TYPE_IDR ? 1 : 0;
    return true;
}

void CVideoEncoderX264::StopCompress() {
    if (encoder_) x264_encoder_close(encoder_);
    encoder_ = nullptr;
}

}  // namespace H264ENC

int PMVCodec_H264ENC(VideoCodecDll* table) {
    if (!table) return 0;
    table->GetInfo = &_DllGetInfo_H264ENC;
    table->EncOpen = &_DllEncOpen_H264ENC;
    table->Encode = &_DllEncode_H264ENC;
    table->EncConfig = &EncConfig_H264ENC;
    table->EncClose = &_DllEncClose_H264ENC;
    table->DecOpen = nullptr;
    table->Decode = nullptr;
    table->DecClose = nullptr;
    return 0;
}

bool _DllGetInfo_H264ENC(VideoCodecPluginInfo* info) {
    if (!info) return false;
    // Fields not set below read as zero.
    std::memset(info, 0, sizeof *info);
    info->PluginID = 103;
    info->CodecType = VIDEO_CODEC_H264;
    info->CanEncode = 1;
    info->CanDecode = 0;
    std::wcsncpy(info->Name, L"H264 Codec", 63);
    return true;
}

void* _DllEncOpen_H264ENC(const Video_Encoder_Param* param, const tagBITMAPINFOHEADER* format) {
    if (!param || !format) return nullptr;
    auto* encoder = new (std::nothrow) H264ENC::CVideoEncoderX264;
    // An encoder that fails to start is deleted here, so the caller gets either a started one,
    // which it must close, or null.
    if (encoder && !encoder->StartCompress(*format, *param)) {
        delete encoder;
        encoder = nullptr;
    }
    return encoder;
}

bool _DllEncode_H264ENC(void* handle, Video_Code_Frame* frame) {
    if (!handle || !frame) return false;
    return static_cast<H264ENC::CVideoEncoderX264*>(handle)->Compress(*frame);
}

bool EncConfig_H264ENC(void* handle, const Video_Encoder_Param* param) {
    if (!handle || !param) return false;
    return static_cast<H264ENC::CVideoEncoderX264*>(handle)->Config(param);
}

void _DllEncClose_H264ENC(void* handle) {
    auto* encoder = static_cast<H264ENC::CVideoEncoderX264*>(handle);
    if (!encoder) return;
    encoder->StopCompress();
    delete encoder;
}

void* _DllDecOpen_H264ENC(const tagBITMAPINFOHEADER*) {
    return nullptr;
}

bool _DllDecode_H264ENC(void*, Video_Code_Frame*) {
    return false;
}

void _DllDecClose_H264ENC(void*) {}
