/*
 * Tracks the controlled device through a fixed sequence: t5Control records the id, t5Meeting is
 * accepted only for that id, and only then do t5Info and setCurT5Info reach the stored record.
 * Device lists come in through two slots that share takeDeviceList and then signal the change.
 */
#include "t5/MeetingStator.h"

#include "t5/T5Log.h"
#include "t5/T5Shell.h"

#include <QDebug>
#include <QMap>

class MeetingStatorPrivate {
public:
    // Controlled id 0, both flags false.
    void clearT5() {
        t5id = 0;
        control = false;
        meeting = false;
    }
    void clearPC() {}

    // Keyed by each info's device id, kept as its low 32 bits.
    QMap<int, T5::T5DeviceInfo> deviceInfos;
    // Handed out while no device takes part in the meeting.
    T5::T5DeviceInfo emptyInfo;
    T5::T5DeviceInfoList deviceList;
    int t5id = 0;
    // Invariant: `meeting` only while `control` holds for `t5id`.
    bool control = false;
    bool meeting = false;
    T5::T5Shell* shell = nullptr;
};

MeetingStator::MeetingStator() : d(std::make_shared<MeetingStatorPrivate>()) {}

MeetingStator::~MeetingStator() = default;

void MeetingStator::setShell(T5::T5Shell* shell) {
    d->shell = shell;
}

MeetingStator* MeetingStator::instance() {
    static MeetingStator stator;
    return &stator;
}

int MeetingStator::t5id() const {
    return d->t5id;
}

bool MeetingStator::isT5Control() const {
    return d->control;
}

bool MeetingStator::isT5Meeting() const {
    qCDebug(T5::lcT5).nospace() << "MeetingStator::isT5Meeting " << d->t5id << ","
                                << (d->meeting ? "true" : "false");
    return d->meeting;
}

void MeetingStator::t5Control(uint64_t id) {
    // With 5 controlled and in a meeting, t5Control(5) leaves `meeting` true, while t5Control(7)
    // resets it before 7 is stored.
    if (widen(d->t5id) != id) d->clearT5();
    d->t5id = int(uint32_t(id));
    d->control = true;
    qCDebug(T5::lcT5) << "MeetingStator t5 get control " << id;
}

void MeetingStator::t5Meeting(uint64_t id) {
    // A join answer can arrive after control has moved on; without this test it would mark the
    // wrong device as being in the meeting.
    if (!d->control || widen(d->t5id) != id) return;
    d->meeting = true;
    qCDebug(T5::lcT5) << "MeetingStator t5 meeting, t5id: " << id;
}

void MeetingStator::clearT5() {
    d->clearT5();
    qCDebug(T5::lcT5) << "MeetingStator clear t5";
}

void MeetingStator::clear() {
    d->clearT5();
}

T5::T5DeviceInfo MeetingStator::t5Info() const {
    if (d->meeting) {
        // A find rather than operator[], which would insert an empty record for an unknown id.
        const auto it = d->deviceInfos.constFind(d->t5id);
        if (it != d->deviceInfos.constEnd()) return it.value();
    }
    return d->emptyInfo;
}

void MeetingStator::setCurT5Info(T5::T5DeviceInfo info) {
    if (!d->meeting) return;
    const auto it = d->deviceInfos.find(d->t5id);
    if (it != d->deviceInfos.end()) it.value() = std::move(info);
}

void MeetingStator::refreshT5Info(const QVector<T5::T5DeviceInfo>& infos) {
    // Narrowed the same way as `t5id`, or the lookups by the controlled id would miss; 4294967295,
    // for example, is stored under -1.
    for (const T5::T5DeviceInfo& info : infos) d->deviceInfos.insert(int(uint32_t(info.t5id)), info);
}

T5::T5DeviceInfoList MeetingStator::getCurT5DeviceList() {
    return d->deviceList;
}

void MeetingStator::takeDeviceList(const T5::T5DeviceInfoList& deviceList) {
    qCDebug(T5::lcT5) << "void MeetingStator::slot_getT5DeviceInfoList(T5::T5DeviceInfoList deviceList):"
                      << deviceList.audioinput;
    d->deviceList = deviceList;
    // Read, change, write back, so the other fields of the record survive. Outside a meeting, or
    // for an unknown device, t5Info yields the empty record and setCurT5Info discards the result;
    // then only `deviceList` has changed.
    T5::T5DeviceInfo info = t5Info();
    info.audioinput = deviceList.audioinput;
    info.audiooutput = deviceList.audiooutput;
    setCurT5Info(std::move(info));
}

void MeetingStator::slot_getT5DeviceInfoList(T5::T5DeviceInfoList deviceList) {
    takeDeviceList(deviceList);
    // Only this slot ends the loading; a pushed list leaves the window as it is.
    if (d->shell) d->shell->stopMeetingLoading();
    emit sig_flushT5DeviceInfo();
}

void MeetingStator::slot_syncT5DeviceList(uint64_t id, T5::T5DeviceInfoList& deviceList) {
    // The push names its sender: another device's audio choice must not overwrite the
    // controlled device's.
    if (d->t5id == 0 || widen(d->t5id) != id) {
        qCDebug(T5::lcT5) << "MeetingStator ignores the device list of" << id << ", controlled:" << d->t5id;
        return;
    }
    takeDeviceList(deviceList);
    emit sig_flushT5DeviceInfo();
}
