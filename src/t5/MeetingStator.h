// The process-wide state of a meeting run on a meeting-room device: which device is
// controlled, whether control is held and the device has joined, the last information of
// every device looked up, and the audio device list of the controlled device. Created on the
// first instance() call, on the main thread, and used there only.
#pragma once

#include "t5/T5DeviceInfo.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace T5 {
class T5Shell;
}
class MeetingStatorPrivate;

class MeetingStator : public QObject {
    Q_OBJECT

public:
    static MeetingStator* instance();
    ~MeetingStator() override;

    // The shell whose meeting window stops loading when a device list arrives (not owned;
    // null for none).
    void setShell(T5::T5Shell* shell);

    // The controlled device (its low 32 bits, signed), 0 when none.
    int t5id() const;
    bool isT5Control() const;
    // The device joined the meeting; logs the question and the answer.
    bool isT5Meeting() const;

    // Control of `id` is now held; another id than the controlled one leaves the meeting
    // state, the same id keeps it.
    void t5Control(uint64_t id);
    // The controlled device joined; nothing when `id` is not the controlled one.
    void t5Meeting(uint64_t id);
    // No device controlled; the device infos and the device list stay. clearT5 logs.
    void clearT5();
    void clear();

    // In a device meeting with the controlled device's info known: that info; otherwise a
    // cleared record.
    T5::T5DeviceInfo t5Info() const;
    // Replaces the controlled device's info, only in a device meeting when it is known.
    void setCurT5Info(T5::T5DeviceInfo info);
    // Stores each info under its device id; a later one for the same id wins.
    void refreshT5Info(const QVector<T5::T5DeviceInfo>& infos);
    T5::T5DeviceInfoList getCurT5DeviceList();

    // Sign-extends a kept 32-bit id for comparison with a 64-bit one.
    static uint64_t widen(int id) { return uint64_t(int64_t(id)); }

signals:
    // The stored device list (and maybe the controlled device's audio choice) changed.
    void sig_flushT5DeviceInfo();

public slots:
    // A device's answer with its audio device list; also ends the meeting window's loading.
    void slot_getT5DeviceInfoList(T5::T5DeviceInfoList deviceList);
    // A list the device pushed; taken only from the controlled device.
    void slot_syncT5DeviceList(uint64_t id, T5::T5DeviceInfoList& deviceList);

private:
    MeetingStator();
    void takeDeviceList(const T5::T5DeviceInfoList& deviceList);

    std::shared_ptr<MeetingStatorPrivate> d;
};
