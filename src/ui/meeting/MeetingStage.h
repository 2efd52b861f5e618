// What the meeting window's parts share: the window with its form, the meeting manager that made
// it (with what the program handed the manager), and the video area the manager puts on the
// stage. Held by the window; main thread only.
#pragma once

class MeetingSession;
class CMultiVideoUI;
class IConfDataContainer;
class MeetingWindowHooks;
class QWidget;
class Ui_MeetingUI;
struct MeetingContext;

class MeetingStage {
public:
    // `manager` must not be null: the parts read the context it holds while they are built.
    MeetingStage(QWidget& window, MeetingSession* manager);

    // Every part of the window but the hand-off of framework messages runs on the main thread.
    static void assertMainThread();

    IConfDataContainer* container() const;
    MeetingContext& context() const;
    MeetingWindowHooks* hooks() const;

    QWidget& window;
    MeetingSession* const manager;
    // Built by the frame first of all; deleted by the window.
    Ui_MeetingUI* ui = nullptr;
    // The video area given by the meeting manager (none while this computer shares its screen).
    CMultiVideoUI* videoArea = nullptr;
};
