// What the device windows need of the running meeting and of the desktop, in one place so
// that tests can stand in for the meeting without a conference: whether a meeting runs, the
// local user and room, leaving device mode, the meeting window's loading screen, opening a
// web address, and the add dialog's result hold. The program makes one over its data
// container and meeting manager and hands it to the device windows. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class IConfDataContainer;

struct T5DeviceSeams {
    // No meeting runs and leaving device mode does nothing; the loading screen and the web
    // address go to the real ones.
    T5DeviceSeams();
    // The meeting facts read from the container `container` returns (null: none), and
    // `t5Exit` to leave device mode.
    T5DeviceSeams(std::function<IConfDataContainer*()> container, std::function<void()> t5Exit);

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
};
