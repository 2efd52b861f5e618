// The codec table's H.264 encoder: frames of any format the image converter takes into I420
// (I420, IYUV and YV12 go straight through), coded by the H264ENC plug-in through its table.
// Mode 2 adds the quality-based average-bitrate control, which reconfigures the plug-in when
// the quality moves and skips the rest of a window that already has twice its bits.
//
// Row order: a converted input is set up "without flip", so an RGB frame stored bottom row
// first (the bitmap convention) is coded upright and one stored top row first upside down.
#pragma once

#include <memory>
#include <vector>

#include "av/imagefilter/ImageFilter.h"
#include "av/video/ABRRateControl.h"
#include "av/video/VideoEncoder.h"

namespace WVideo {

class CVideoEncoderX264 : public CVideoEncoder {
public:
    CVideoEncoderX264() = default;
    ~CVideoEncoderX264() override;
    CVideoEncoderX264(const CVideoEncoderX264&) = delete;
    CVideoEncoderX264& operator=(const CVideoEncoderX264&) = delete;

    // The frame's source must hold one frame of the input format. A skipped (mode 2) or failed
    // frame answers false with a length of 0.
    bool Compress(Video_Code_Frame& frame) override;
    void StopCompress() override;
    // False when the plug-in is not bound, the input cannot be converted, or x264 refuses.
    bool StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) override;

    // The parameters the plug-in runs with (mode 2: with the rate control's quality).
    const Video_Encoder_Param& GetParam() const { return param_; }
    // The mode-2 rate control, null in other modes.
    const CABRRateControl* GetRateControl() const { return rateControl_.get(); }

private:
    tagBITMAPINFOHEADER input_{};
    Video_Encoder_Param param_{};
    void* plugin_ = nullptr;
    HIMGCONVERTER converter_ = nullptr;
    std::vector<uint8_t> converted_;
    std::unique_ptr<CABRRateControl> rateControl_;
    bool convertNoted_ = false;
};

}  // namespace WVideo
