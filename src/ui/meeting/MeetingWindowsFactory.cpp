/*
 * Gives the window table a maker that builds a meeting manager from its own copy of the context
 * and reports it to an optional callback, and registers the Qt surface for the screen viewer.
 */
#include "ui/meeting/MeetingWindowsFactory.h"

#include "app/windows/WindowFactory.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "ui/meeting/CMeetingManager.h"

void fillMeetingWindows(WindowFactory& table, const MeetingContext& context,
                        std::function<void(CMeetingManager*)> made) {
    // Captured by value, because the maker can run after the caller's arguments are gone.
    table.meetingManager = [context, made] {
        auto* manager = new CMeetingManager(context);
        if (made) made(manager);
        return manager;
    };
    // The screen viewer draws into the share view's area, a QWidget.
    platform::setScreenViewSurfaceFactory(&platform::createQtScreenViewSurface);
}
