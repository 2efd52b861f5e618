// What the program hands the meeting manager when it builds it, and the manager hands on to
// the meeting's windows: the hooks towards the libraries built after this one, the time
// constants, and the services that tests replace. Main thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class MeetingWindowHooks;

// The time constants of the meeting window, in milliseconds; tests shorten them.
struct MeetingTimings {
    int joinWaitMs = 90000;
    int toolbarSleepMs = 5000;
    int audioTestPlaceMs = 300;
    int relayoutMs = 20;
};

// Services of the window that tests replace; the defaults call the real ones.
struct MeetingUISeams {
    MeetingUISeams();
    // Queues a confirmation question; reply gets 0 for OK, 1 for Cancel.
    std::function<void(const QString& title, const QString& text, QPoint centre,
                       std::function<void(int)> reply)>
        question;
    // Sets the user's presence with the contact service (2: in a meeting).
    std::function<void(int state)> setUserState;
    // The primary screen's available and whole geometry.
    std::function<QRect()> availableGeometry;
    std::function<QRect()> screenGeometry;
};

struct MeetingContext {
    // The panels, settings and device dialogs (not owned); with none every hook does nothing.
    MeetingWindowHooks* hooks = nullptr;
    MeetingTimings timings;
    MeetingUISeams seams;
};
