/*
 * Fetches decoder entry tables from the plug-in at Init and keeps them until Release. H.264 comes
 * from its own call and is required; the listed WMV9 and VP8 entries are optional, so Init still
 * succeeds without them.
 */
#include "av/video/FFDecConfig.h"

#include "av/video/FFMpegDecPlugin.h"
#include "av/video/VideoLog.h"

namespace WVideo {

bool CFFDecConfig::Init(void*) {
    if (!h264_.DecOpen) PMVCodec_FFMPEGDEC(&h264_);
    if (!h264_.DecOpen) return false;
    int count = 0;
    PMVCodecGetCount_FFMPEGDEC(&count);
    for (int i = 0; i < count; ++i) {
        VideoCodecDll table{};
        VideoCodecPluginInfo info{};
        if (FAILED(PMVCodecGetInfo_FFMPEGDEC(i, &table)) || !table.GetInfo || !table.GetInfo(&info)) continue;
        // The DecOpen check keeps the first table found, so a repeated Init or a second entry of
        // the same type does not replace it.
        if (info.CodecType == VIDEO_CODEC_MPEG4_2 && !wmv9_.DecOpen) {
            wmv9_ = table;
            VideoLog("FFDecConfig Load WMV9 Decoder Success.");
        } else if (info.CodecType == VIDEO_CODEC_VP8 && !vp8_.DecOpen) {
            vp8_ = table;
            VideoLog("FFDecConfig Load VP8 Decoder Success.");
        }
    }
    VideoLog("Init FFDecConfig Success..\n");
    return true;
}

void CFFDecConfig::Release() {
    library_.FreeLibrary();
    wmv9_ = h264_ = vp8_ = VideoCodecDll{};
}

CFFDecConfig& FFDecConfig() {
    static CFFDecConfig config;
    return config;
}

}  // namespace WVideo
