// The decoders of the codec table over the FFMPEGDEC plug-in's tables. The plug-in always
// decodes to I420 of the output's size; any other output format is converted here, straight
// out of the plug-in's own picture when it lends one. Row order:
// the converter is set up without an extra flip, so RGB output comes out bottom row first (the
// bitmap convention), matching what the encoder takes in.
#pragma once

#include <vector>

#include "av/imagefilter/ImageFilter.h"
#include "av/video/VideoCodecPlugin.h"
#include "av/video/VideoDecoder.h"

namespace WVideo {

class CVideoPluginDecoder : public CVideoDecoder {
public:
    // `table` is borrowed and must outlive the decoder; `decodePicture` is the plug-in's entry
    // that lends pictures, or null for a plug-in without one (its pictures are then copied out
    // and the copy is lent).
    CVideoPluginDecoder(const char* name, const VideoCodecDll* table,
                        PFN_VideoDecodePicture decodePicture = nullptr);
    ~CVideoPluginDecoder() override;
    CVideoPluginDecoder(const CVideoPluginDecoder&) = delete;
    CVideoPluginDecoder& operator=(const CVideoPluginDecoder&) = delete;

    // False without a bound table, when the output cannot be converted to, or when the plug-in
    // refuses.
    bool StartDecompress(const tagBITMAPINFOHEADER& output) override;
    // Converted output needs a picture of exactly the output's size and room for the whole
    // output frame; otherwise the frame fails.
    bool Decompress(Video_Code_Frame& frame) override;
    bool DecompressPicture(const uint8_t* data, uint32_t length, Video_Picture& picture) override;
    void StopDecompress() override;

    const char* Name() const { return name_; }

private:
    tagBITMAPINFOHEADER output_{};
    HIMGCONVERTER converter_ = nullptr;
    std::vector<uint8_t> converted_;
    char name_[64] = {};
    const VideoCodecDll* table_;
    PFN_VideoDecodePicture decodePicture_;
    void* plugin_ = nullptr;
};

class CVideoDecoderFFH264 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFH264();
};

class CVideoDecoderFFVP8 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFVP8();
};

class CVideoDecoderFFWMV9 : public CVideoPluginDecoder {
public:
    CVideoDecoderFFWMV9();
};

}  // namespace WVideo
