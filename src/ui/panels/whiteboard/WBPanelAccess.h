// What the whiteboard panels reach of the running meeting: the whiteboard and screen-annotation
// components, the meeting window's size state and the floating share window's stop. By default
// all of it comes from the meeting manager of the installed panel hooks; a test installs its
// own sources. Each returns null (or nothing happens) when the part is missing. Main thread.
#pragma once

#include <functional>

class IScreenPaint;
class IWMultiWhiteBoard;
class QWidget;

namespace panels {
namespace wb {

// How the meeting window stands, for the tab window's maximise and restore.
enum class MeetingWindowState { None, Normal, Maximised, FullScreen };

struct Sources {
    std::function<IWMultiWhiteBoard*()> whiteBoard;
    std::function<IScreenPaint*()> screenPaint;
    // Creates the whiteboard's surface inside the widget; the component, or null.
    std::function<IWMultiWhiteBoard*(QWidget*)> createWhiteBoard;
    std::function<MeetingWindowState()> meetingWindowState;
    // Ends the local user's sharing (the floating share window's stop).
    std::function<void()> stopSharing;
};

// The installed sources; an empty member falls back to the meeting manager's part.
void install(const Sources& sources);
void reset();

IWMultiWhiteBoard* whiteBoard();
IScreenPaint* screenPaint();
IWMultiWhiteBoard* createWhiteBoard(QWidget* parent);
MeetingWindowState meetingWindowState();
void stopSharing();

// Logs `what` once per process and key, for an action dropped because a component is missing.
void logMissingOnce(const char* what);

}  // namespace wb
}  // namespace panels
