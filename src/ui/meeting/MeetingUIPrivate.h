// The private part of the meeting window, shared by its source files and its tests: what the
// window's parts share (the form, the meeting manager, the video area, the corner bar's tiled
// and save buttons), the loading screen's state, and the parts themselves.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

#include "app/windows/MeetingWindows.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingNotifyRouter.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/MeetingToolbar.h"

class MeetingSession;
class CMultiVideoUI;
class KVLoadingWidget;
class KVPushButton;
class MeetingUI;
class QPushButton;
class QTimer;
class IConfDataContainer;
class QWidget;
class Ui_MeetingUI;

class MeetingUIPrivate {
public:
    // `manager` comes first: the parts read the context it holds while they are built.
    MeetingUIPrivate(MeetingUI* window, MeetingSession* manager);

    // Every part of the window but the hand-off of framework messages runs on the main thread.
    static void assertMainThread();

    void cancelStart();
    void cancelJoin();
    void onJoinResponse(bool ok);
    void onJoinTimeout();
    void showVideoArea();
    void hideVideoArea();
    IConfDataContainer* container() const;
    // What the meeting manager was handed by the program: hooks, time constants, seams.
    MeetingContext& context() const;
    MeetingWindowHooks* hooks() const { return context().hooks; }

    MeetingUI* owner;
    MeetingSession* manager = nullptr;
    Ui_MeetingUI* ui = nullptr;
    KVLoadingWidget* loading = nullptr;
    QTimer* joinWaitTimer = nullptr;
    IMeetingUI::LoadType loadType = IMeetingUI::Unknown;
    // The video area given by the meeting manager (none while this computer shares its screen).
    CMultiVideoUI* videoArea = nullptr;
    // Buttons of the corner bar, built by the frame: the device bar's tiled-view button and the
    // share control's whiteboard save button.
    KVPushButton* tiledBtn = nullptr;
    QPushButton* saveWbBtn = nullptr;
    // The presenter-request dialog, parentless, deleted with the window.
    QPointer<QWidget> presentRequestUi;
    // The meeting tool bar goes with the window that holds it, so it may go first.
    QPointer<MeetingToolbar> toolbar;

    MeetingFrame frame;
    MeetingShareControl share;
    MeetingDeviceBar device;
    MeetingNotifyRouter router;
};
