#include "av/video/VideoPluginDecoder.h"

#include <cstdlib>
#include <cstring>

#include "av/video/FFDecConfig.h"
#include "av/video/VideoLog.h"

namespace WVideo {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");

}  // namespace

CVideoPluginDecoder::CVideoPluginDecoder(const char* name, const VideoCodecDll* table) : table_(table) {
    std::strncpy(name_, name ? name : "", sizeof name_ - 1);
}

CVideoPluginDecoder::~CVideoPluginDecoder() {
    StopDecompress();
}

bool CVideoPluginDecoder::StartDecompress(const tagBITMAPINFOHEADER& output) {
    if (!table_) return false;
    StopDecompress();
    output_ = output;
    // A negative height asks for RGB top row first: the converter's flip undoes the one it
    // makes for an RGB side.
    const bool topDown = output.biHeight < 0;
    tagBITMAPINFOHEADER upright = output;
    upright.biHeight = std::abs(output.biHeight);
    tagBITMAPINFOHEADER i420 = upright;
    i420.biSize = sizeof(tagBITMAPINFOHEADER);
    i420.biCompression = kI420;
    i420.biBitCount = 12;
    i420.biSizeImage = uint32_t(int64_t(upright.biWidth) * upright.biHeight * 12 / 8);
    if (output.biCompression != kI420) {
        converter_ = TImage_Convert_Create();
        if (!converter_ || !TImage_Convert_SetFormat(converter_, i420, upright, topDown ? 1 : 0) ||
            i420.biSizeImage == 0) {
            VideoLog("Create decoder converter failed.\n");
            StopDecompress();
            return false;
        }
        converted_.assign(i420.biSizeImage, 0);
    }
    plugin_ = table_->DecOpen ? table_->DecOpen(&i420) : nullptr;
    if (!plugin_) {
        VideoLog("Create %s Decoder failed.\n", name_);
        StopDecompress();
        return false;
    }
    VideoLog("Open %s Decoder Success,Width = %d,Heigth = %d,Bitcount = %d,Compression = %d.\n", name_,
             output.biWidth, output.biHeight, output.biBitCount, int(output.biCompression));
    return true;
}

bool CVideoPluginDecoder::Decompress(Video_Code_Frame& frame) {
    if (!plugin_ || !table_->Decode) return false;
    if (!converter_) return table_->Decode(plugin_, &frame);
    Video_Code_Frame decoded{frame.pSrcData, frame.dwSrcLen, converted_.data(), int32_t(converted_.size()),
                             0};
    const int64_t outBytes = int64_t(output_.biWidth) * std::abs(output_.biHeight) * output_.biBitCount / 8;
    if (!table_->Decode(plugin_, &decoded) || decoded.nDstLen != int32_t(converted_.size()) ||
        outBytes > frame.nDstLen)
        return false;
    if (TImage_Convert_Convert(converter_, converted_.data(), uint32_t(converted_.size()), output_.biWidth,
                               frame.pDstData, output_.biWidth * output_.biBitCount / 8) < 0)
        return false;
    frame.nDstLen = int32_t(outBytes);
    frame.bKeyFrame = decoded.bKeyFrame;
    return true;
}

void CVideoPluginDecoder::StopDecompress() {
    if (plugin_ && table_ && table_->DecClose) table_->DecClose(plugin_);
    plugin_ = nullptr;
    TImage_Convert_Destroy(converter_);
    converted_.clear();
    converted_.shrink_to_fit();
}

CVideoDecoderFFH264::CVideoDecoderFFH264() : CVideoPluginDecoder("FFH264", &FFDecConfig().H264Table()) {}
CVideoDecoderFFVP8::CVideoDecoderFFVP8() : CVideoPluginDecoder("FFVP8", &FFDecConfig().Vp8Table()) {}
CVideoDecoderFFWMV9::CVideoDecoderFFWMV9() : CVideoPluginDecoder("FFWMV9", &FFDecConfig().Wmv9Table()) {}

}  // namespace WVideo
