/*
 * Opens a codec handle for one format and writes the stream header in front of whatever that codec
 * produces. SetParam must succeed before Process will accept a frame; it fixes the first three
 * header values, which Process combines with the key-frame bit and the current tick. The same tick
 * drives the frame-rate log.
 */
#include "av/video/VideoEncProcessor.h"

#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"

namespace WVideo {

CVideoEncProcessor::~CVideoEncProcessor() {
    CloseEncoder();
}

bool CVideoEncProcessor::SetParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    CloseEncoder();
    codec_ = VIDEO_Encode_StartCompress(param, format);
    if (!codec_) return false;
    header0_ = uint8_t(param.CodecType & 0x0F);
    // 1920 x 1080 is stored as 240 and 135.
    width8_ = uint8_t(format.biWidth / 8);
    height8_ = uint8_t(format.biHeight / 8);
    format_ = format;
    frameCount_ = 0;
    firstTick_ = 0;
    return true;
}

bool CVideoEncProcessor::Process(Video_Code_Frame& frame) {
    if (!codec_ || !frame.pDstData || frame.nDstLen < int32_t(kVideoFrameHeaderBytes)) return false;
    // Encoding works on a copy that starts 7 bytes in, so a 1,048,576-byte buffer offers the codec
    // 1,048,569, and a failure leaves the caller's length as it was.
    Video_Code_Frame coded = frame;
    coded.pDstData += kVideoFrameHeaderBytes;
    coded.nDstLen -= int32_t(kVideoFrameHeaderBytes);
    if (!VIDEO_Encode_Compress(codec_, coded)) {
        VideoLog("ERR:<CVideoEncProcessor::Process>,Compress failed!\n");
        return false;
    }
    const uint32_t tick = WBASELIB::GetTickCount();
    uint8_t* h = frame.pDstData;
    h[0] = uint8_t(header0_ | (coded.bKeyFrame ? 0x10 : 0));
    h[1] = width8_;
    h[2] = height8_;
    h[3] = uint8_t(tick);
    h[4] = uint8_t(tick >> 8);
    h[5] = uint8_t(tick >> 16);
    h[6] = uint8_t(tick >> 24);
    frame.nDstLen = coded.nDstLen + int32_t(kVideoFrameHeaderBytes);
    frame.bKeyFrame = coded.bKeyFrame;

    if (frameCount_ == 0) firstTick_ = tick;
    ++frameCount_;
    // Unsigned subtraction keeps the elapsed time right when the tick wraps; 150 frames over 5000
    // ms log as 30.
    const uint32_t elapsed = tick - firstTick_;
    if (elapsed >= kRateLogMs) {
        VideoLog("INF:video[%p] enc FrameRate: %u FPS.\n", static_cast<void*>(this),
                 uint32_t(uint64_t(frameCount_) * 1000 / elapsed));
        frameCount_ = 0;
    }
    return true;
}

void CVideoEncProcessor::CloseEncoder() {
    VIDEO_Encode_StopCompress(codec_);
}

}  // namespace WVideo
