// The conference core's type names that the in-meeting signals and slots use, beside DWORD
// and BYTE of the signal hub's records. The meeting manager registers them as meta-types
// under these names.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <list>

#include "app/hub/HubRecords.h"
#include "core/records/PeerDataRecords.h"

typedef int8_t BOOL;
typedef std::list<RECORD_VIDEOITEMPOS> VideoItemPosList;

// What an extra screen shows.
enum EN_EXTRAL_SCREEN_DISPLAY_TYPE : int {
    EXTRAL_SCREEN_DISPLAY_VIDEO = 0,  // the video of chosen participants
    EXTRAL_SCREEN_DISPLAY_DATA = 1,   // the shared desktop or whiteboard
};

Q_DECLARE_METATYPE(VideoItemPosList)
Q_DECLARE_METATYPE(EN_EXTRAL_SCREEN_DISPLAY_TYPE)
