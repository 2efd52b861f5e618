#include "appshare/host/VncHostMP.h"

#include <cstring>

void VNCHost_GetDefaultConfig(VNCHostConfig* config) {
    if (!config) return;
    std::memset(config, 0, sizeof *config);
    config->shareMode = 0;
    config->acceptKeyEvents = 0;
    config->acceptPointerEvents = 0;
    config->acceptCutText = 0;
    config->sendCutText = 0;
    config->useCopyRect = 1;
    config->useLocalCursor = 1;
    config->useDesktopSize = 1;
    config->encoding = 8;
    config->imageQuality = 2;
}
