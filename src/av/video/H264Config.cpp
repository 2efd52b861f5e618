/*
 * Fills the encoder's function table once, taking a set encoder-open entry as the sign of a
 * finished binding; Release clears the table, so a later Init binds again.
 */
#include "av/video/H264Config.h"

#include "av/video/H264EncPlugin.h"
#include "av/video/VideoLog.h"

namespace WVideo {

bool CH264Config::Init(void*) {
    if (table_.EncOpen) return true;
    PMVCodec_H264ENC(&table_);
    if (!table_.EncOpen) return false;
    VideoLog("Init H264Config Success..\n");
    return true;
}

void CH264Config::Release() {
    library_.FreeLibrary();
    table_ = VideoCodecDll{};
}

CH264Config& H264Config() {
    static CH264Config config;
    return config;
}

}  // namespace WVideo
