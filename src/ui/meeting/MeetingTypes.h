// The conference core's type names that the in-meeting signals and slots use, beside DWORD
// and BYTE of the signal hub's records.
#pragma once

#include <cstdint>
#include <list>

#include "app/HubRecords.h"
#include "core/PeerDataRecords.h"

typedef int8_t BOOL;
typedef std::list<RECORD_VIDEOITEMPOS> VideoItemPosList;
