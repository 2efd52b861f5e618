#include "ui/meeting/MeetingWindowsFactory.h"

#include "app/windows/WindowFactory.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "ui/meeting/CMeetingManager.h"

void fillMeetingWindows(WindowFactory& table) {
    table.meetingManager = [] { return new CMeetingManager; };
    // The screen viewer draws into the share view's area, a QWidget.
    platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
}
