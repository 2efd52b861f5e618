/*
 * Turns operations on meeting-room devices into requests through one shared microservice object,
 * and their answers into signals. The microservice holds a single target, so a request usually
 * sets the device id right before it is sent; the outcome then comes through a callback. Several
 * callbacks drop the answer when another device is controlled by that time. Granted control is
 * recorded in MeetingStator, and its session and server ids are kept for later control requests.
 * setShell has to come before init, which reads the server address from the shell.
 */
#include "t5/T5BizService.h"

#include "keystone/baselib/WIPHelper.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizServicePrivate.h"
#include "t5/T5Log.h"
#include "t5/T5Shell.h"
#include "t5/TblT5Device.h"

#include "T5.User.pb.h"

#include <QDebug>
#include <QEventLoop>

#include <algorithm>
#include <string>
#include <utility>

namespace T5 {

namespace {

bool ok(T5ResponeStatus status) {
    return status == kT5StatusOk;
}

// The table and the meeting state keep device ids as signed 32-bit numbers; an id that does
// not come back unchanged from that form would name another device there.
bool fitsTable(uint64_t id) {
    // 5 comes back as 5 and fits. 4294967295 turns into -1, which widens to 18446744073709551615,
    // so it is refused.
    return MeetingStator::widen(int(uint32_t(id))) == id;
}

QString currentUser(T5Shell* shell) {
    return shell ? shell->getCurUserName() : QString();
}

}  // namespace

T5BizServicePrivate::T5BizServicePrivate(T5BizService* q_) : q(q_) {}

bool T5BizServicePrivate::isOtherDevice(uint64_t id) {
    const int kept = MeetingStator::instance()->t5id();
    // With nothing controlled (0) no device counts as another one, so answers pass. With 5
    // controlled, an answer for 7 is dropped.
    return kept != 0 && MeetingStator::widen(kept) != id;
}

// Common path of the requests whose answer is only a status. It addresses the device, gives `send`
// the callback to pass on, and returns what `send` returns. The device check sits inside the
// callback because control may change between request and answer. `what` may be null, which turns
// the logging off.
template <class Send>
bool T5BizServicePrivate::filtered(uint64_t id, const char* what, Send send,
                                   std::function<void(bool)> report) {
    microservice.setT5Id(id);
    // `report` moves into the callback because it has to outlive this call. `send` is used only
    // during the call, which is why the callers' `send` lambdas can capture their arguments by
    // reference.
    return send([id, what, report = std::move(report)](T5ResponeStatus status) {
        if (what) qCDebug(lcT5) << what << status;
        if (isOtherDevice(id)) return;
        report(ok(status));
    });
}

bool T5BizServicePrivate::switchLayout(uint64_t id, T5::Base::LayoutType layout, const char* what) {
    return filtered(
        id, what,
        [&](T5MicroService::StatusCallback cb) { return microservice.setLayoutReq(layout, std::move(cb)); },
        [this](bool success) { emit q->signal_t5SwitchVideoLayout(success); });
}

// Reads the ids from the table, asks every device for its info, and emits one signal for the whole
// set. The result is false only when there are no ids; a request that could not be sent still
// gives true, and then no signal follows.
bool T5BizServicePrivate::getLocalT5Devices(LocalT5DeviceType type, bool filter, bool isStartMeeting,
                                            DropIf dropIf) {
    const QVector<int> ids = q->getLocalT5DevicesInDB();
    // Needed by the lookup as well: with no ids its loop would not run and `done` would never be
    // called.
    if (ids.isEmpty()) return false;
    getDeviceInfoFromServer(
        ids, [this, type, filter, isStartMeeting, dropIf](bool sent, QVector<T5DeviceInfo> devices) {
            if (!sent) return;
            // The meeting state learns every device that answered, free or not.
            MeetingStator::instance()->refreshT5Info(devices);
            if (filter) supplyWithFilterFunc(devices, dropIf);
            if (type == FreeDevices)
                emit q->signal_localFreeT5Device(devices, isStartMeeting);
            else
                emit q->signal_localT5Device(devices);
        });
    return true;
}

// Sends one request per id and reports through `done`: with the collected infos after the last
// answer, or with false as soon as one request cannot be sent. Infos are in order of arrival, not
// of `ids`. A failed answer counts but adds nothing, so 3 ids with 1 failure give `done` 2 infos.
bool T5BizServicePrivate::getDeviceInfoFromServer(const QVector<int>& ids, LookupDone done) {
    struct Lookup {
        int answered = 0;
        int total = 0;
        bool over = false;  // completed, or given up when a request could not be sent
        QVector<T5DeviceInfo> devices;
    };
    // Shared by the callbacks, which keep it alive after this function has returned.
    const auto lookup = std::make_shared<Lookup>();
    lookup->total = ids.size();
    for (const int id : ids) {
        const uint64_t wide = MeetingStator::widen(id);
        // Set again on every pass, since each request goes to the device addressed last.
        microservice.setT5Id(wide);
        const bool sent = microservice.getT5InfoReq([lookup, done, wide](T5ResponeStatus status,
                                                                         T5::User::GetT5InfoRsp&& rsp) {
            // Answers to requests sent before a give-up end here, because `done` has already been
            // called with false.
            if (lookup->over) return;
            // Counted before the status is looked at, so that a device answering with an error
            // does not keep the total from being reached.
            ++lookup->answered;
            if (ok(status)) {
                T5DeviceInfo info;
                info.parse(std::move(rsp));
                lookup->devices.push_back(std::move(info));
            } else {
                qCDebug(lcT5) << "t5 get info fail, " << rsp.t5id() << "asked" << wide << "status" << status;
            }
            if (lookup->answered == lookup->total) {
                lookup->over = true;
                done(true, std::move(lookup->devices));
            }
        });
        if (!sent) {
            // Marked before `done` runs, so that later answers find the lookup closed. One unsent
            // request gives up the whole set, including the infos already collected.
            lookup->over = true;
            lookup->devices.clear();
            done(false, QVector<T5DeviceInfo>());
            if (shell) shell->meetingEnd();
            // True here means that the outcome went through `done`, not that the lookup succeeded.
            return true;
        }
    }
    return true;
}

void T5BizServicePrivate::supplyWithFilterFunc(QVector<T5DeviceInfo>& devices, const DropIf& dropIf) {
    if (!dropIf) return;
    // remove_if keeps the remaining devices in their order.
    devices.erase(std::remove_if(devices.begin(), devices.end(), dropIf), devices.end());
}

void T5BizServicePrivate::onServerCall(const T5PkgHeader& header) {
    if (header.command == T5::Base::CMD_INVITE_T5_CONTROL_REQ) {
        emit q->signal_server_inviteT5Control(header.t5id);
    } else if (header.command == T5::Base::CMD_GET_T5_CONTROL_RSP) {
        const int kept = MeetingStator::instance()->t5id();
        // Counts as lost control only when the status is a failure and the message names the
        // device controlled now. A good status, another device, or no controlled device emits
        // nothing.
        if (header.status != kT5StatusOk && kept != 0 && MeetingStator::widen(kept) == header.t5id)
            emit q->signal_server_lostT5Control(header.t5id);
    }
}

T5BizService* T5BizService::instance() {
    static T5BizService service;
    return &service;
}

T5BizService::T5BizService() : d(std::make_unique<T5BizServicePrivate>(this)) {
    d->microservice.setConnectedHandler([this](bool connected) { setT5ConnectedState(connected); });
    // Asks for control again after a relogin during a meeting. If granted for the id already
    // controlled, MeetingStator::t5Control keeps the meeting flag, so the device still counts as
    // joined.
    d->microservice.setReloginInMeetingHandler([this](uint64_t id) { getT5Control(id, false); });
}

T5BizService::~T5BizService() = default;

void T5BizService::setConnectionSettings(const T5MicroServiceSettings& settings) {
    d->microservice.setSettings(settings);
}

void T5BizService::setShell(T5Shell* shell) {
    d->shell = shell;
    d->microservice.setShell(shell);
}

T5Shell* T5BizService::shell() const {
    return d->shell;
}

void T5BizService::init() {
    T5Shell* shell = d->shell;
    std::string host;
    int port = -1;
    if (WBASELIB::SplitHostPort(shell ? shell->t5ServiceAddr().toStdString() : std::string(), &host, &port)) {
        // A port outside 1-65535 goes on as it is written: the connection refuses it.
        d->microservice.setT5ServerInfo(QString::fromStdString(host), port);
    } else if (shell) {
        // An address that cannot be split is reported to the shell, and the start goes on without
        // setting a server.
        shell->infomation(4, tr("Korvani"), tr("设置Varlo服务信息失败"));
    }
    d->microservice.init(T5::Base::DEVICE_TYPE_PC);
    // The login answer is not used here; `connected` is changed by the handler installed in the
    // constructor.
    d->microservice.userLoginReq([](T5ResponeStatus) {});
    d->microservice.setServerCall([this](T5PkgHeader header, const QByteArray&) { d->onServerCall(header); });
}

bool T5BizService::isT5Connected() const {
    return d->connected;
}

void T5BizService::setT5ConnectedState(bool connected) {
    qCDebug(lcT5) << "T5BizService::setT5ConnectedState" << (connected ? "true" : "false");
    d->connected = connected;
}

QVector<int> T5BizService::getLocalT5DevicesInDB() {
    QVector<T5DeviceTblInfo> rows;
    QVector<int> ids;
    // A failed read also gives an empty list, so callers cannot tell it from a user without
    // devices.
    if (!TblT5Device::instance()->getDevicesOf(currentUser(d->shell), rows, false)) return ids;
    for (const T5DeviceTblInfo& row : rows) ids.push_back(row.t5id);
    return ids;
}

bool T5BizService::getLocalT5Devices() {
    return d->getLocalT5Devices(T5BizServicePrivate::AllDevices, false, false, nullptr);
}

bool T5BizService::getLocalFreeT5Device(bool isStartMeeting) {
    return d->getLocalT5Devices(
        T5BizServicePrivate::FreeDevices, true, isStartMeeting, [](T5DeviceInfo info) {
            // True means drop: a device is kept as free when it is in either of the two online
            // states.
            return info.state != T5::Base::T5_STATE_ONLINE && info.state != T5::Base::T5_STATE_ONLINE_2;
        });
}

// Works in two steps with a nested event loop between them. The answer to the state request is
// emitted as signal_deviceAdded; the loop then runs until signal_deviceAddedCheck is emitted, and
// only after that is the device info requested, to arrive in signal_deviceInfo. The caller is held
// until the check signal comes, while other events are still handled, so other methods of this
// service can run in the meantime.
bool T5BizService::addT5Device(uint64_t id) {
    if (!fitsTable(id)) {
        qCDebug(lcT5) << "T5BizService::addT5Device refused, the id does not fit 32 bits:" << id;
        return false;
    }
    d->microservice.setT5Id(id);
    const bool sent =
        d->microservice.getT5StateReq([this, id](T5ResponeStatus status, T5::User::GetT5StateRsp&& rsp) {
            emit signal_deviceAdded(id, ok(status), rsp.valid());
        });
    // With nothing sent no answer would come, and the loop below could wait forever.
    if (!sent) return false;
    QEventLoop loop;
    const QMetaObject::Connection quit =
        connect(this, &T5BizService::signal_deviceAddedCheck, &loop, &QEventLoop::quit);
    qCDebug(lcT5) << "T5BizService::addT5Device eventloop exec";
    loop.exec();
    disconnect(quit);
    // Other operations may have addressed other devices while the loop ran.
    d->microservice.setT5Id(id);
    return d->microservice.getT5InfoReq([this](T5ResponeStatus status, T5::User::GetT5InfoRsp&& rsp) {
        T5DeviceInfo info;
        info.parse(std::move(rsp));
        emit signal_deviceInfo(ok(status), info);
    });
}

bool T5BizService::deleteDevice(uint64_t id) {
    if (!fitsTable(id)) {
        qCDebug(lcT5) << "T5BizService::deleteDevice refused, the id does not fit 32 bits:" << id;
        return false;
    }
    // Only the table row is removed: no request goes to the device, and its info in MeetingStator
    // stays.
    return TblT5Device::instance()->removeDevice(currentUser(d->shell), int(uint32_t(id)));
}

bool T5BizService::setT5DeviceName(uint64_t id, const QString& name) {
    // The id travels as an argument here instead of through setT5Id, so the addressed device is
    // not changed by this method.
    return d->microservice.setT5NameReq(id, name, [this, id](T5ResponeStatus status) {
        qCDebug(lcT5) << "-----------setT5DeviceName::callbackFunc----------";
        if (T5BizServicePrivate::isOtherDevice(id)) return;
        emit signal_deviceNameSeted(id, ok(status));
    });
}

// Requests control of a device. Normally a grant is stored here and in MeetingStator, and
// signal_getT5Control reports either outcome. With `leaveAfter`, a grant only leads to
// t5exitMeeting: nothing is stored, and signal_getT5Control is not emitted whatever the status.
bool T5BizService::getT5Control(uint64_t id, bool leaveAfter) {
    qCDebug(lcT5) << "d->microservice.setT5Id:" << id;
    d->microservice.setT5Id(id);
    // These are the ids from the last grant that was stored; dropT5Control sends the same pair.
    d->microservice.setT5Server(d->serverId);
    d->microservice.setT5Session(d->sessionId);
    return d->microservice.getT5ControlReq([this, id, leaveAfter](T5ResponeStatus status,
                                                                  T5::User::GetT5ControlRsp&& rsp,
                                                                  uint32_t session, uint32_t server) {
        qCDebug(lcT5) << "getT5Control status:" << status;
        if (ok(status) && leaveAfter) {
            // Control taken back only to make the device leave.
            t5exitMeeting(id, 0);
            return;
        }
        if (ok(status)) {
            // Stored before the signal goes out, so that a receiver calling dropT5Control directly
            // from it already sends the new ids.
            d->serverId = server;
            d->sessionId = session;
            MeetingStator::instance()->t5Control(id);
        }
        // A refusal is reported too, but leaves the ids and the state in MeetingStator as they
        // were.
        if (!leaveAfter) emit signal_getT5Control(id, ok(status), rsp.state());
    });
}

// The answer is only logged. MeetingStator keeps the controlled id until something clears it, as
// t5exitMeeting does once the device has left.
bool T5BizService::dropT5Control(uint64_t id) {
    qCDebug(lcT5) << "d->microservice.setT5Id:" << id;
    d->microservice.setT5Id(id);
    d->microservice.setT5Server(d->serverId);
    d->microservice.setT5Session(d->sessionId);
    return d->microservice.dropT5ControlReq([this](T5ResponeStatus status) {
        qCDebug(lcT5) << "dropT5Control response: status:" << status << d->microservice.getT5Id();
    });
}

// Control of the same `id` has to be granted first: on success t5Meeting sets the meeting flag
// only for the controlled device. The signal is emitted for both outcomes.
bool T5BizService::t5joinMeeting(uint64_t id, uint64_t userId, uint meetingId) {
    qCDebug(lcT5) << "call t5joinMeeting";
    d->microservice.setT5Id(id);
    return d->microservice.joinMeetingReq(userId, meetingId, [this, id](T5ResponeStatus status) {
        qCDebug(lcT5) << "t5joinMeeting response: status:" << status;
        if (ok(status))
            MeetingStator::instance()->t5Meeting(id);
        else
            MeetingStator::instance()->clearT5();
        emit signal_t5joinMeeting(ok(status), id);
    });
}

// Sends two requests in a row: leave the meeting, then drop control, without waiting for the first
// answer. The state is cleared only when the leave is answered well; a refused leave keeps it and
// emits false. If the leave cannot be sent, control is not dropped either.
bool T5BizService::t5exitMeeting(uint64_t id, uint meetingId) {
    qCDebug(lcT5) << "call t5exitMeeting " << id << " " << meetingId;
    d->microservice.setT5Id(id);
    const bool sent =
        d->microservice.leaveMeetingReq(meetingId, [this, id, meetingId](T5ResponeStatus status) {
            qCDebug(lcT5).nospace() << "t5exitMeeting response: status:" << status << ",t5id:" << id
                                    << ",meetingid:" << meetingId;
            if (T5BizServicePrivate::isOtherDevice(id)) return;
            // Sets the controlled id back to 0, after which isOtherDevice no longer filters out
            // answers from any device.
            if (ok(status)) MeetingStator::instance()->clearT5();
            emit signal_t5exitMeeting(ok(status));
        });
    if (!sent) return false;
    // Its result is ignored: the return value speaks for the leave request alone.
    dropT5Control(id);
    return true;
}

bool T5BizService::openT5Camera(uint64_t id, bool on) {
    // No log text is passed, so `filtered` does not log this answer.
    return d->filtered(
        id, nullptr,
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.controlT5SoundVideoReq(on, T5::Base::T5_MEDIA_VIDEO, std::move(cb));
        },
        [this, id](bool success) { emit signal_openT5Camera(id, success); });
}

bool T5BizService::openT5Microphone(uint64_t id, bool on) {
    return d->filtered(
        id, "openT5Microphone response: status:",
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.controlT5SoundVideoReq(on, T5::Base::T5_MEDIA_SOUND, std::move(cb));
        },
        [this](bool success) { emit signal_openT5Microphone(success); });
}

bool T5BizService::t5SyncChatMesssage(uint64_t id, int64_t time, QString content, QString fromUser,
                                      QString toUser) {
    return d->filtered(
        id, "t5SyncChatMesssage response: status:",
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.syncChatMessageReq(time, content, fromUser, toUser, std::move(cb));
        },
        [this](bool success) { emit signal_t5SyncMessage(success); });
}

bool T5BizService::t5SyncChatWindow(uint64_t id, int64_t time) {
    return d->filtered(
        id, "t5SyncChatWindow response: status:",
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.syncChatWindownReq(time, std::move(cb));
        },
        [this](bool success) { emit signal_t5SyncWindow(success); });
}

// Both layout methods end in signal_t5SwitchVideoLayout, which carries only success, so a receiver
// cannot tell from it which layout was requested.
bool T5BizService::t5SwitchVideoNormalLayout(uint64_t id) {
    return d->switchLayout(id, T5::Base::LAYOUT_TYPE_NORMAL, "t5SwitchVideoNormalLayout response: status:");
}

bool T5BizService::t5SwitchVideoTileLayout(uint64_t id) {
    return d->switchLayout(id, T5::Base::LAYOUT_TYPE_TILE, "t5SwitchVideoTileLayout response: status:");
}

bool T5BizService::t5SyncTimeZone(QString timezone, uint64_t id) {
    return d->filtered(
        id, "t5SyncTimeZone response: status:",
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.syncTimezone(timezone, std::move(cb));
        },
        [this](bool success) { emit signal_t5SyncTimeZoon(success); });
}

bool T5BizService::setT5Resolution(uint64_t id, QString resolution) {
    // Written out instead of using `filtered`, whose callback takes a status only, while this
    // request's callback also receives a response. Addressing and the check for another device
    // follow the same order.
    d->microservice.setT5Id(id);
    return d->microservice.setT5ResolutionReq(
        resolution, [this, id](T5ResponeStatus status, T5::User::SetT5ResolutionRsp&&) {
            qCDebug(lcT5) << "setT5Resolution response: status:" << status;
            if (T5BizServicePrivate::isOtherDevice(id)) return;
            emit signal_setT5Resolution(ok(status));
        });
}

bool T5BizService::setT5ZoomCamera(uint64_t id, int scaling, int x, int y, int width, int height) {
    return d->filtered(
        id, "setT5ZoomCamera response: status:",
        [&](T5MicroService::StatusCallback cb) {
            // The values are passed on as given, without a range check here.
            return d->microservice.setT5ZoomCamera(scaling, x, y, width, height, std::move(cb));
        },
        [this](bool success) { emit signal_setT5ZoomCamera(success); });
}

// The answer holds only a status, so `type` is kept in the report callback to let the signal say
// which kind of device was tested.
bool T5BizService::testT5deviceAudio(uint64_t id, T5::T5MediaType type) {
    return d->filtered(
        id, "testT5deviceAudio response: status:",
        [&](T5MicroService::StatusCallback cb) {
            return d->microservice.testT5deviceAudio(int(type), std::move(cb));
        },
        [this, type](bool success) { emit signal_testT5deviceAudio(success, type); });
}

bool T5BizService::setT5audioDevice(uint64_t id, T5::T5MediaType input, T5::T5MediaType output) {
    d->microservice.setT5Id(id);
    return d->microservice.setT5audioDevice(
        int(input), int(output), [this, id](T5ResponeStatus status, T5::User::T5DeviceInfoList&& msg) {
            qCDebug(lcT5) << "setT5audioDevice response: status:" << status;
            if (T5BizServicePrivate::isOtherDevice(id)) return;
            T5::T5DeviceInfoList list;
            list.parse(std::move(msg));
            // Emitted after a failure too, with the list as parsed. The list only goes to the
            // signal; MeetingStator is not updated here.
            emit signal_setT5audioDevice(ok(status), list);
        });
}

// Takes no id and does not call setT5Id, so the request goes to the device addressed last; the
// caller has to make sure that it is the wanted one. The status is only logged, and the signal
// carries just the list.
bool T5BizService::getT5DeviceInfoList() {
    return d->microservice.getT5DeviceInfoList(
        [this](T5ResponeStatus status, T5::User::T5DeviceInfoList&& msg) {
            qCDebug(lcT5) << "getT5DeviceInfoList response: status:" << status;
            T5::T5DeviceInfoList list;
            list.parse(std::move(msg));
            emit signal_getT5DeviceInfoList(list);
        });
}

bool T5BizService::setVolumn(uint64_t id, uint volume) {
    return d->filtered(
        id, "setVolumn response: status:",
        [&](T5MicroService::StatusCallback cb) {
            // The signal repeats the volume that was requested, since the answer brings back only
            // a status.
            return d->microservice.setVolumnReq(volume, std::move(cb));
        },
        [this, volume](bool success) { emit signal_setVolumn(success, int(volume)); });
}

}  // namespace T5
