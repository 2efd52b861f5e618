// What the device windows need of the running meeting and of the desktop, in one place so
// that tests can stand in for the meeting without a conference: whether a meeting runs, the
// local user and room, leaving device mode, the meeting window's loading screen, opening a
// web address, and the add dialog's result hold. The defaults reach the application object
// and the meeting manager. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct T5DeviceSeams {
    std::function<bool()> inMeeting;
    std::function<uint32_t()> localUserId;
    std::function<uint32_t()> roomId;
    // Leaves device mode (CMeetingManager::T5Exit).
    std::function<void()> t5Exit;
    // The meeting window shows its device-join loading screen; false when there is no window.
    std::function<bool()> showT5JoinLoading;
    std::function<void(const QString&)> openUrl;
    // How long the add dialog holds a device-state result before acting on it.
    int addResultHoldMs = 3000;

    // The seams in force; tests replace members and call reset() when done.
    static T5DeviceSeams& current();
    static void reset();
};
