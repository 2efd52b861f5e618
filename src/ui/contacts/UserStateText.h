// The user's words for a presence.
#pragma once

#include <QString>

#include "im/ImTypes.h"

namespace Im {

// "未注册用户", "离线", "在线" or "会议中" for -1 to 2 (translated in the context QObject); empty
// for any other value.
QString convertUserState2str(Im::ImUserStateType state);

}  // namespace Im
