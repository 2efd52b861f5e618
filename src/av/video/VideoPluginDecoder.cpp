/*
 * Runs a decoder plug-in through its function table and delivers pictures either in the caller's
 * output format or as borrowed I420 planes. StartDecompress opens the plug-in and, for output
 * other than I420, a converter, whose presence later decides the path Decompress takes. Decompress
 * fills the caller's buffer, while DecompressPicture bypasses the converter and lends planes. Both
 * share one plug-in session and one scratch buffer, so a lent copy lasts until the next decode
 * that writes there or until StopDecompress.
 */
#include "av/video/VideoPluginDecoder.h"

#include <cstdlib>
#include <cstring>

#include "av/video/FFDecConfig.h"
#include "av/video/FFMpegDecPlugin.h"
#include "av/video/VideoLog.h"

namespace WVideo {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");

}  // namespace

CVideoPluginDecoder::CVideoPluginDecoder(const char* name, const VideoCodecDll* table,
                                         PFN_VideoDecodePicture decodePicture)
    : table_(table), decodePicture_(decodePicture) {
    // Copies at most 63 characters; the zero-filled array supplies the terminator.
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
    // For 640 x 480 this is 460,800 bytes. A zero size is rejected below when a converter is
    // needed.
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
    // Without a converter the output is already I420, so the plug-in gets the caller's frame
    // directly.
    if (!converter_) return table_->Decode(plugin_, &frame);
    // nDstLen holds the room on entry and the bytes written on return; 1280 x 720 at 32 bits takes
    // 3,686,400.
    const int64_t outBytes = int64_t(output_.biWidth) * std::abs(output_.biHeight) * output_.biBitCount / 8;
    if (decodePicture_) {
        // Converted straight out of the plug-in's picture: no copy of it in between.
        Video_Picture picture{};
        // The plug-in reports the size it decoded, but the converter was set up for the output's
        // size, so a mismatch fails before any plane is converted.
        if (!frame.pSrcData || !decodePicture_(plugin_, frame.pSrcData, frame.dwSrcLen, &picture) ||
            picture.width != output_.biWidth || picture.height != std::abs(output_.biHeight) ||
            outBytes > frame.nDstLen)
            return false;
        if (TImage_Convert_ConvertPlanes(converter_, picture.plane[0], picture.stride[0], picture.plane[1],
                                         picture.stride[1], picture.plane[2], picture.stride[2],
                                         frame.pDstData, output_.biWidth * output_.biBitCount / 8) < 0)
            return false;
        frame.nDstLen = int32_t(outBytes);
        // The key flag is reported as 0 on this path; the copying path below passes on the
        // plug-in's.
        frame.bKeyFrame = 0;
        return true;
    }
    Video_Code_Frame decoded{frame.pSrcData, frame.dwSrcLen, converted_.data(), int32_t(converted_.size()),
                             0};
    // The plug-in must report the whole I420 buffer as filled; after a shorter result, old picture
    // bytes could be converted.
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

bool CVideoPluginDecoder::DecompressPicture(const uint8_t* data, uint32_t length, Video_Picture& picture) {
    if (!plugin_ || !data) return false;
    if (decodePicture_) return decodePicture_(plugin_, data, length, &picture);
    // A plug-in that cannot lend: its I420 copy is lent instead.
    const int w = output_.biWidth, h = std::abs(output_.biHeight);
    const size_t bytes = size_t(w) * size_t(h) * 3 / 2;
    if (!table_->Decode || w <= 0 || h <= 0) return false;
    // For I420 output StartDecompress leaves this buffer empty, so the first picture sizes it.
    if (converted_.size() < bytes) converted_.assign(bytes, 0);
    Video_Code_Frame decoded{data, length, converted_.data(), int32_t(converted_.size()), 0};
    if (!table_->Decode(plugin_, &decoded)) return false;
    // The planes lie back to back: at 1280 x 720, U starts at 921,600 and V at 1,152,000, with
    // strides of 1280, 640 and 640.
    picture = Video_Picture{
        {converted_.data(), converted_.data() + size_t(w) * h, converted_.data() + size_t(w) * h * 5 / 4},
        {w, w / 2, w / 2},
        w,
        h};
    return true;
}

void CVideoPluginDecoder::StopDecompress() {
    if (plugin_ && table_ && table_->DecClose) table_->DecClose(plugin_);
    plugin_ = nullptr;
    TImage_Convert_Destroy(converter_);
    converted_.clear();
    converted_.shrink_to_fit();
}

// The three subclasses differ in the name and table they bind; they share one picture-lending
// entry, so their converted output takes the direct path.
CVideoDecoderFFH264::CVideoDecoderFFH264()
    : CVideoPluginDecoder("FFH264", &FFDecConfig().H264Table(), &_DllDecodePicture_FFMPEGDEC) {}
CVideoDecoderFFVP8::CVideoDecoderFFVP8()
    : CVideoPluginDecoder("FFVP8", &FFDecConfig().Vp8Table(), &_DllDecodePicture_FFMPEGDEC) {}
CVideoDecoderFFWMV9::CVideoDecoderFFWMV9()
    : CVideoPluginDecoder("FFWMV9", &FFDecConfig().Wmv9Table(), &_DllDecodePicture_FFMPEGDEC) {}

}  // namespace WVideo
