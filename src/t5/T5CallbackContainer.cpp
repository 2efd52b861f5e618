/*
 * Finds the waiting callable for a received packet and runs it, or passes a device push on to the
 * shell. call() settles the status, then the packet's command picks a forwarder, which names the
 * message type and the log lines for deliverTyped() or deliverPush(). A response is taken from its
 * table, its body parsed and the callable run with both; a push reaches the shell only when body
 * and status are good. The tables, the id counter and the shell pointer sit in one state object
 * that copies of the container share.
 */
#include "t5/T5CallbackContainer.h"

#include "t5/T5CallbackContainerPrivate.h"
#include "t5/T5DeviceInfo.h"
#include "t5/T5Log.h"
#include "t5/T5Shell.h"

#include "keystone/framework/FrameLog.h"

#include <QByteArray>
#include <QDebug>

#include <utility>

namespace T5 {

namespace {

// A body parses when its bytes are well formed and every required field is present; when it
// does not, the fields read up to the fault stay in the message.
bool parseBody(google::protobuf::MessageLite* msg, const QByteArray& body) {
    return msg->ParsePartialFromArray(body.constData(), body.size()) && msg->IsInitialized();
}

// The debug lines of one typed table; `delivered` may be null.
struct TypedLines {
    // Logged with the packet id when no callable waits, as for an answer that comes after its
    // time-out was delivered.
    const char* notFound;
    // Logged with the raw body; the callable still runs afterwards.
    const char* parseError;
    // Logged once the callable has returned, so lines the callable writes come before it.
    const char* delivered;
};

// Moves the entry of `packetId` out of its table into `out`: taken out before it is called,
// a second copy of the response, or one dispatched from inside the callable, finds nothing.
template <class Callback>
bool take(std::unordered_map<int64_t, Callback>& table, int64_t packetId, Callback* out) {
    const auto it = table.find(packetId);
    if (it == table.end()) return false;
    *out = std::move(it->second);
    table.erase(it);
    return true;
}

// A body that does not parse never reaches the callable as a success: status 0 becomes 1,
// a failure status stays.
template <class Message, class Callback, class... Extra>
bool deliverTyped(std::unordered_map<int64_t, Callback>& table, const TypedLines& lines, int64_t packetId,
                  T5ResponeStatus status, const QByteArray& body, Extra... extra) {
    // Holds the callable while it runs, so it stays alive even when it adds requests that make the
    // table rehash.
    Callback callback;
    if (!take(table, packetId, &callback)) {
        qCDebug(lcT5) << lines.notFound << packetId;
        return false;
    }
    // Stays empty or partly filled when parsing fails, so its fields can be relied on only with
    // status 0.
    Message msg;
    if (!parseBody(&msg, body)) {
        qCDebug(lcT5) << lines.parseError << body;
        // Example: status 0 with a truncated body reaches the callable as 1, while a time-out's
        // status 1 stays 1 whether or not its empty body parses.
        if (status == kT5StatusOk) status = kT5StatusFailed;
    }
    // The extra values follow the message; for a control answer they are the session and the
    // server id.
    callback(status, std::move(msg), extra...);
    if (lines.delivered) qCDebug(lcT5) << lines.delivered << packetId;
    return true;
}

// Debug lines of one kind of push: for a bad body, and for a well-formed body under a failure
// status.
struct PushLines {
    const char* parseError;
    const char* failed;
};

// Passes one push to the shell through `tell`. Unlike a response it has no callable waiting, so a
// bad body, a failure status or a missing shell just drops it with a log line and false. The body
// is checked before the status, so a push with both faults is logged as a parse error.
template <class Message, class Tell>
bool deliverPush(T5Shell* shell, const PushLines& lines, T5ResponeStatus status, const QByteArray& body,
                 Tell tell) {
    Message msg;
    if (!parseBody(&msg, body)) {
        qCDebug(lcT5) << lines.parseError << body;
        return false;
    }
    if (status != kT5StatusOk) {
        qCDebug(lcT5) << lines.failed;
        return false;
    }
    if (!shell) {
        qCDebug(lcT5) << "t5 push dropped, no shell installed";
        return false;
    }
    tell(shell, msg);
    return true;
}

}  // namespace

// Shared by the add methods below. The template's body is here and not in the header, so code in
// other source files cannot instantiate it.
template <class Callback>
int64_t T5CallbackContainerPrivate::add(std::unordered_map<int64_t, Callback>& table, Callback callback,
                                        const char* kind) {
    // The first id is 1, so the counter does not start at 0; T5MicroService relies on that to tell
    // a call started by the server from an answer.
    const int64_t id = nextPacketId++;
    table[id] = std::move(callback);
    qCDebug(lcT5) << "add" << kind << "callback, packetId:" << id;
    return id;
}

// Delivers an answer that consists of its status alone: the body is not looked at, so nothing in
// it can turn a success into a failure.
bool T5CallbackContainerPrivate::callStatusCallback(int64_t packetId, T5ResponeStatus status) {
    C::StatusCallback callback;
    if (!take(statusCallbacks, packetId, &callback)) {
        qCDebug(lcT5)
            << "T5CallbackContainerPrivate::callStatusCallback t5 could not find status callback by packetId:"
            << packetId;
        return false;
    }
    callback(status);
    return true;
}

// The session and server ids come from the packet header, not the body, and reach the callable in
// that order, on a failure status too.
bool T5CallbackContainerPrivate::callGetT5ControlCallback(int64_t packetId, T5ResponeStatus status,
                                                          const QByteArray& body, uint32_t sessionId,
                                                          uint32_t serverId) {
    static const TypedLines lines{
        "t5 could not find get t5 control callback by ",
        "t5 parse get t5 control callback body data error: ", "t5 call t5 control callback of "};
    return deliverTyped<T5::User::GetT5ControlRsp>(getT5ControlCallbacks, lines, packetId, status, body,
                                                   sessionId, serverId);
}

// This forwarder and its neighbours differ only in message type, table and log lines; the lines
// are static, so they are set up once, on the first call.
bool T5CallbackContainerPrivate::callGetT5StateCallback(int64_t packetId, T5ResponeStatus status,
                                                        const QByteArray& body) {
    static const TypedLines lines{
        "t5 could not find get t5 state callback by ",
        "t5 parse get t5 state callback body data error: ", "t5 call t5 state callback of "};
    return deliverTyped<T5::User::GetT5StateRsp>(getT5StateCallbacks, lines, packetId, status, body);
}

bool T5CallbackContainerPrivate::callGetT5InfoCallback(int64_t packetId, T5ResponeStatus status,
                                                       const QByteArray& body) {
    static const TypedLines lines{
        "t5 could not find get t5 info callback by ",
        "t5 parse get t5 info callback body data error: ", "t5 call t5 info callback of "};
    return deliverTyped<T5::User::GetT5InfoRsp>(getT5InfoCallbacks, lines, packetId, status, body);
}

bool T5CallbackContainerPrivate::callGetT5NameCallback(int64_t packetId, T5ResponeStatus status,
                                                       const QByteArray& body) {
    static const TypedLines lines{
        "t5 could not find get t5 name callback by ",
        "t5 parse get t5 name callback body data error: ", "t5 call t5 name callback of "};
    return deliverTyped<T5::User::GetT5NameRsp>(getT5NameCallbacks, lines, packetId, status, body);
}

bool T5CallbackContainerPrivate::callSetT5ResolutionCallback(int64_t packetId, T5ResponeStatus status,
                                                             const QByteArray& body) {
    static const TypedLines lines{
        "t5 could not find get t5 resolution callback by ",
        "t5 parse get t5 resolution callback body data error: ", "t5 call t5 resolution callback of "};
    return deliverTyped<T5::User::SetT5ResolutionRsp>(setT5ResolutionCallbacks, lines, packetId, status,
                                                      body);
}

// The answer has the same message type as the one to the list request, but its callables sit in a
// separate table, so the command decides which of the two is searched.
bool T5CallbackContainerPrivate::callSetT5DeviceInfoCallback(int64_t packetId, T5ResponeStatus status,
                                                             const QByteArray& body) {
    static const TypedLines lines{"SetT5DeviceInfoListCallbacks not contains callback by ",
                                  "parse T5DeviceInfoList failed",
                                  "SetT5DeviceInfoListCallbacks callback by"};
    return deliverTyped<T5::User::T5DeviceInfoList>(setT5DeviceInfoListCallbacks, lines, packetId, status,
                                                    body);
}

bool T5CallbackContainerPrivate::callGetT5DeviceInfoListCallback(int64_t packetId, T5ResponeStatus status,
                                                                 const QByteArray& body) {
    // The null third line makes deliverTyped() log nothing after a delivery.
    static const TypedLines lines{"GetT5DeviceInfoListCallbacks not contains callback by ",
                                  "parse T5DeviceInfoList failed", nullptr};
    return deliverTyped<T5::User::T5DeviceInfoList>(getT5DeviceInfoListCallbacks, lines, packetId, status,
                                                    body);
}

// The device id is captured from the header; the message supplies only the new state.
bool T5CallbackContainerPrivate::syncT5state(uint64_t t5id, T5ResponeStatus status, const QByteArray& body) {
    static const PushLines lines{"parse t5 state body data error: ", "synchronise T5 state fail!"};
    return deliverPush<T5::User::SyncT5StateReq>(shell, lines, status, body,
                                                 [t5id](T5Shell* shell, const T5::User::SyncT5StateReq& msg) {
                                                     shell->t5StateChanged(t5id, msg.state());
                                                 });
}

bool T5CallbackContainerPrivate::syncT5DeviceList(uint64_t t5id, T5ResponeStatus status,
                                                  const QByteArray& body) {
    static const PushLines lines{"parse T5DeviceInfoList failed:", "syncT5DeviceList failed"};
    return deliverPush<T5::User::T5DeviceInfoList>(
        shell, lines, status, body, [t5id](T5Shell* shell, const T5::User::T5DeviceInfoList& msg) {
            // A fresh record for each push, because parse() appends to the lists it finds.
            T5::T5DeviceInfoList record;
            record.parse(msg);
            shell->syncT5DeviceList(t5id, record);
        });
}

// Passes on the sound value a device reports, converted to 32 bits unsigned.
bool T5CallbackContainerPrivate::sendT5SoundDigital(uint64_t t5id, T5ResponeStatus status,
                                                    const QByteArray& body) {
    static const PushLines lines{"parse T5SoundDigitalReq failed:", "T5SoundDigitalReq failed"};
    return deliverPush<T5::User::T5SoundDigitalReq>(
        shell, lines, status, body, [t5id](T5Shell* shell, const T5::User::T5SoundDigitalReq& msg) {
            shell->microphoneSoundDigital(t5id, uint32_t(msg.digital()));
        });
}

// A newly built container gets its own state; a copied one points to the same state, so a callable
// added through one copy can be delivered through another.
T5CallbackContainer::T5CallbackContainer() : d(std::make_shared<T5CallbackContainerPrivate>()) {}

// Takes effect with the next push, through whichever copy it arrives; responses do not need a
// shell.
void T5CallbackContainer::setShell(T5Shell* shell) {
    d->shell = shell;
}

// The add methods differ in the table and the log word alone. The table must be the one that
// call() searches for the answer's command, or the answer finds nothing.
int64_t T5CallbackContainer::addStatusCallback(StatusCallback callback) {
    return d->add(d->statusCallbacks, std::move(callback), "status");
}

int64_t T5CallbackContainer::addGetT5ControlCallback(GetT5ControlCallback callback) {
    return d->add(d->getT5ControlCallbacks, std::move(callback), "get t5 control");
}

int64_t T5CallbackContainer::addGetT5StateCallback(GetT5StateCallback callback) {
    return d->add(d->getT5StateCallbacks, std::move(callback), "get t5 state");
}

int64_t T5CallbackContainer::addGetT5InfoCallback(GetT5InfoCallback callback) {
    return d->add(d->getT5InfoCallbacks, std::move(callback), "get t5 info");
}

int64_t T5CallbackContainer::addGetT5NameCallback(GetT5NameCallback callback) {
    return d->add(d->getT5NameCallbacks, std::move(callback), "get t5 name");
}

int64_t T5CallbackContainer::addSetT5ResolutionCallback(SetT5ResolutionCallback callback) {
    return d->add(d->setT5ResolutionCallbacks, std::move(callback), "set t5 resolution");
}

// Kept apart from the table of the next method although both take the same callable type: mixing
// them up would compile but lose the answers.
int64_t T5CallbackContainer::addSetT5DeviceInfoListCallback(T5DeviceInfoListCallback callback) {
    return d->add(d->setT5DeviceInfoListCallbacks, std::move(callback), "set t5 device info list");
}

int64_t T5CallbackContainer::addGetT5deviceInfoListCallback(T5DeviceInfoListCallback callback) {
    return d->add(d->getT5DeviceInfoListCallbacks, std::move(callback), "get t5 device info list");
}

// The caller knows only the id, so all eight tables are tried. Each erase gives 0 or 1: for an id
// waiting in the state table the sum is 1 and the result true, for an unknown id it is 0 and
// false. A new table has to join this sum, or its unsent requests would stay registered.
bool T5CallbackContainer::remove(int64_t packetId) {
    // A packet id lives in at most one table.
    return d->statusCallbacks.erase(packetId) + d->getT5ControlCallbacks.erase(packetId) +
               d->getT5StateCallbacks.erase(packetId) + d->getT5InfoCallbacks.erase(packetId) +
               d->getT5NameCallbacks.erase(packetId) + d->setT5ResolutionCallbacks.erase(packetId) +
               d->setT5DeviceInfoListCallbacks.erase(packetId) +
               d->getT5DeviceInfoListCallbacks.erase(packetId) >
           0;
}

// The status is brought into the known range first, then logged, and only then does the command
// pick the table. A time-out comes the same way as an answer, with a made-up header and an empty
// body.
bool T5CallbackContainer::call(const T5PkgHeader& header, const QByteArray& body) {
    // A callable may drop the container that runs it; the state lives until the call ends.
    const std::shared_ptr<T5CallbackContainerPrivate> p = d;
    // A working copy: the header keeps the received value, which both log lines print.
    T5ResponeStatus status = header.status;
    // Statuses above kT5StatusKicked are folded into the plain failure, so a callable never sees
    // them.
    if (status > kT5StatusKicked) {
        // Loaded once into a local, so the null test and the call use the same pointer.
        if (IWLog* log = g_pFrameLog.load())
            log->RealPrintA("T5CallbackContainer::call t5 response's header package's status error:%d\n",
                            int(header.status));
        status = kT5StatusFailed;
    }
    // Runs for a folded status too, so an out-of-range one leaves two log lines.
    if (status != kT5StatusOk) {
        if (IWLog* log = g_pFrameLog.load())
            log->RealPrintA("T5CallbackContainer::call pkgHeader.command=%d and pkgHeader.status = %d.\n",
                            int(header.command), int(header.status));
    }
    const int64_t id = header.packetid;
    using namespace T5::Base;
    // An id sits in one table, so the right id under a wrong typed command finds nothing. The
    // entry then stays until the right answer or the time-out arrives.
    switch (header.command) {
        // Commands whose answer is judged by its status alone; another one of this kind needs only
        // its label here.
        case SYS_CMD_HEARTBEAT_RSP:
        case CMD_USER_LOGIN_RSP:
        case CMD_SET_T5_NOTIFY_RSP:
        case CMD_GET_T5_NOTIFY_RSP:
        case CMD_DROP_T5_CONTROL_RSP:
        case CMD_INVITE_T5_CONTROL_RSP:
        case CMD_JOIN_MEETING_RSP:
        case CMD_LEAVE_MEETING_RSP:
        case CMD_RESET_SYSTEM_RSP:
        case CMD_SET_VOLUME_RSP:
        case CMD_SET_LAYOUT_RSP:
        case CMD_SWITCH_WINDOW_RSP:
        case CMD_SYNC_CHAT_MESSAGE_RSP:
        case CMD_SYNC_CHAT_WINDOW_RSP:
        case CMD_SYNC_WHITEBOARD_WINDOW_RSP:
        case CMD_SYNC_T5_STATE_RSP:
        case CMD_TO_T5_TIPS_RSP:
        case CMD_CONTROL_T5_SOUND_VIDEO_RSP:
        case CMD_SET_T5_NAME_RSP:
        case CMD_SET_T5_TIME_ZONE_RSP:
        case CMD_SET_T5_ZOOM_CAMERA_RSP:
        case CMD_TEST_T5_DEVICE_RSP:
            return p->callStatusCallback(id, status);
        case CMD_GET_T5_CONTROL_RSP:
            return p->callGetT5ControlCallback(id, status, body, header.sessionid, header.serverid);
        case CMD_GET_T5_INFO_RSP:
            return p->callGetT5InfoCallback(id, status, body);
        case CMD_GET_T5_STATE_RSP:
            return p->callGetT5StateCallback(id, status, body);
        case CMD_GET_T5_NAME_RSP:
            return p->callGetT5NameCallback(id, status, body);
        case CMD_SET_T5_RESOLUTION_RSP:
            return p->callSetT5ResolutionCallback(id, status, body);
        case CMD_SET_T5_DEVICE_RSP:
            return p->callSetT5DeviceInfoCallback(id, status, body);
        case CMD_GET_T5_DEVICE_INFO_LIST_RSP:
            return p->callGetT5DeviceInfoListCallback(id, status, body);
        // From here on come requests sent by the device: they are handled by the header's device
        // id, and their packet id is not used.
        case CMD_SYNC_T5_STATE_REQ:
            return p->syncT5state(header.t5id, status, body);
        case CMD_SYNC_T5_DEVICE_LIST_REQ:
            return p->syncT5DeviceList(header.t5id, status, body);
        case CMD_T5_SOUND_DIGITAL_REQ:
            return p->sendT5SoundDigital(header.t5id, status, body);
        // A command without a case leaves the tables untouched, whatever packet id it carries.
        default:
            qCDebug(lcT5) << "t5 reponse is skip!! : " << header;
            return false;
    }
}

}  // namespace T5
