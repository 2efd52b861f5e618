/*
 * Drives the H.264 plug-in through its function table, first converting input that isn't planar
 * 4:2:0. StartCompress clears any earlier session, sets up rate control and conversion as needed
 * and opens the plug-in; Compress then runs conversion, encoding and rate feedback for each frame.
 * The stored parameters carry the quality from the rate control to the plug-in, both at opening
 * and on later adjustments. StopCompress also serves as the clean-up for a start that fails
 * halfway.
 */
#include "av/video/VideoEncoderX264.h"

#include <cstdio>
#include <cstdlib>

#include "av/video/H264Config.h"
#include "av/video/VideoLog.h"

namespace WVideo {
namespace {

bool IsPlanar420(uint32_t compression) {
    return compression == MakeFourCC("I420") || compression == MakeFourCC("YV12") ||
           compression == MakeFourCC("IYUV");
}

}  // namespace

CVideoEncoderX264::~CVideoEncoderX264() {
    StopCompress();
}

bool CVideoEncoderX264::StartCompress(const tagBITMAPINFOHEADER& input, const Video_Encoder_Param& param) {
    const VideoCodecDll& table = H264Config().Table();
    if (!table.EncOpen) return false;
    StopCompress();
    input_ = input;
    param_ = param;
    if (param_.EncoderMode == 2) {
        rateControl_.reset(new CABRRateControl);
        rateControl_->Init(kQualityTable, kQualityTableLength,
                           ABRInputParam{input.biWidth, input.biHeight, param.Bitrate, param.FrameRate});
        // Must precede EncOpen, which receives param_ and so starts with the controller's quality.
        param_.Quality = rateControl_->GetQP();
        VideoLog("Init X264 Encoder ABRQuality,Quality = %d.\n", param_.Quality);
    }
    if (IsPlanar420(input.biCompression)) {
        plugin_ = table.EncOpen(&param_, &input_);
    } else {
        tagBITMAPINFOHEADER i420 = input;
        i420.biCompression = MakeFourCC("I420");
        i420.biPlanes = 3;
        i420.biBitCount = 12;
        i420.biHeight = std::abs(input.biHeight);
        // 12 bits per pixel: 1280 x 720 gives 1,382,400 bytes, which also sizes the conversion
        // buffer.
        i420.biSizeImage = uint32_t(int64_t(i420.biWidth) * i420.biHeight * 12 / 8);
        converter_ = TImage_Convert_Create();
        // A converter that refuses the input would hand x264 stale bytes: no encoder then.
        if (!TImage_Convert_SetFormat(converter_, input, i420, 0)) {
            StopCompress();
            return false;
        }
        converted_.assign(i420.biSizeImage, 0);
        plugin_ = table.EncOpen(&param_, &i420);
    }
    // A refused open releases the rate control and the conversion buffer too, leaving the object
    // ready for another start.
    if (!plugin_) StopCompress();
    return plugin_ != nullptr;
}

bool CVideoEncoderX264::Compress(Video_Code_Frame& frame) {
    const VideoCodecDll& table = H264Config().Table();
    // A skipped frame still reaches OnFrame below with 0 bytes, so the rate control goes on seeing
    // every frame.
    const bool skip = rateControl_ && rateControl_->IsOverTwice();
    Video_Code_Frame coded = frame;
    bool ok = false;
    if (!skip && plugin_ && table.Encode) {
        ok = true;
        if (converter_) {
            if (!convertNoted_) {
                std::printf("CVideoEncoderX264::Compress TImage_Convert_Convert.\n");
                convertNoted_ = true;
            }
            // Integer division gives 3 for 24-bit RGB and 1 for a 12-bit format, whose luma rows
            // hold one byte per pixel.
            const int bytesPerPixel = input_.biBitCount / 8;
            // Size of a tightly packed frame: 1280 x 720 at 24 bits needs 2,764,800 bytes, and a
            // shorter source fails without being converted.
            const uint64_t need =
                uint64_t(std::abs(input_.biWidth)) * std::abs(input_.biHeight) * input_.biBitCount / 8;
            ok = frame.pSrcData && frame.dwSrcLen >= need &&
                 TImage_Convert_Convert(converter_, frame.pSrcData, frame.dwSrcLen,
                                        input_.biWidth * bytesPerPixel, converted_.data(),
                                        input_.biWidth) >= 0;
            coded.pSrcData = converted_.data();
            coded.dwSrcLen = uint32_t(converted_.size());
        }
        ok = ok && table.Encode(plugin_, &coded);
    }
    frame.nDstLen = ok ? coded.nDstLen : 0;
    frame.bKeyFrame = ok ? coded.bKeyFrame : 0;

    if (rateControl_) {
        bool changed = false;
        rateControl_->OnFrame(uint32_t(frame.nDstLen), changed);
        const int quality = rateControl_->GetQP();
        // A reported change that leaves the quality where it was doesn't trigger a
        // reconfiguration.
        if (changed && table.EncConfig && plugin_ && quality != param_.Quality) {
            param_.Quality = quality;
            if (table.EncConfig(plugin_, &param_))
                VideoLog("Adjust X264 Encoder ABRQuality Success,Quality = %d.\n", quality);
            else
                VideoLog("Adjust X264 Encoder ABRQuality Failed,Quality = %d.\n", quality);
        }
    }
    return ok;
}

void CVideoEncoderX264::StopCompress() {
    const VideoCodecDll& table = H264Config().Table();
    if (plugin_ && table.EncClose) table.EncClose(plugin_);
    plugin_ = nullptr;
    if (rateControl_) rateControl_->Release();
    rateControl_.reset();
    TImage_Convert_Destroy(converter_);
    converted_.clear();
    converted_.shrink_to_fit();
    convertNoted_ = false;
}

}  // namespace WVideo
