// Puts the meeting manager of this library into the program's window table and gives the
// screen viewer the Qt drawing view that the share view needs.
#pragma once

#include <functional>

#include "ui/meeting/MeetingContext.h"

class CMeetingManager;
struct WindowFactory;

// Each manager the table makes gets `context`; `made` (may be empty) is told of it.
void fillMeetingWindows(WindowFactory& table, const MeetingContext& context,
                        std::function<void(CMeetingManager*)> made = {});
