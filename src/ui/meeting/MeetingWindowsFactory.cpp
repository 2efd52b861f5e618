#include "ui/meeting/MeetingWindowsFactory.h"

#include "app/windows/WindowFactory.h"
#include "ui/meeting/CMeetingManager.h"

void fillMeetingWindows(WindowFactory& table) {
    table.meetingManager = [] { return new CMeetingManager; };
}
