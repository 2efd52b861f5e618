/*
 * Keeps the TCP connection to the relay and turns method calls into request packets. A request
 * method calls send(), which registers the callback; request() writes the packet and starts its
 * time-out. Incoming bytes go through readAvailable() into `pending`, and dispatchPending() hands
 * whole packets to handlePacket(), which routes them to the server-call handler or the callback
 * container. `timeOuts` and `packets` describe the same requests from two sides and must change
 * together. Timers drive the heartbeat, the reconnect, the lost notice and the wait for an
 * incomplete packet.
 */
#include "t5/T5MicroService.h"

#include "keystone/baselib/WIPHelper.h"
#include "t5/MeetingStator.h"
#include "t5/T5Log.h"
#include "t5/T5MicroServicePrivate.h"
#include "t5/T5Shell.h"

#include "T5.User.pb.h"

#include <QDebug>
#include <QTimerEvent>

#include <utility>

namespace T5 {

namespace {

// Bytes taken from the socket per read. Qt's own read buffer is held to the same size, so
// one readyRead handles at most this much: a flood cannot stall the main thread.
constexpr int kReadChunkBytes = 64 * 1024;

// Message texts travel as UTF-8 bytes; a null QString gives an empty string.
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace

T5MicroServicePrivate::T5MicroServicePrivate(T5MicroService* owner_)
    : owner(owner_), socket(new QTcpSocket(owner_)), scratch(kReadChunkBytes, Qt::Uninitialized) {
    socket->setReadBufferSize(kReadChunkBytes);
    // Precise, so that a reconnect tick and the notice due at the same moment run in the
    // order they were started: the tick first.
    reconnectTimer.setTimerType(Qt::PreciseTimer);
    lostTimer.setTimerType(Qt::PreciseTimer);
    // One notice per lost link, not one per interval.
    lostTimer.setSingleShot(true);
    bodyTimer.setSingleShot(true);
    reader.setMaxBodyBytes(settings.maxBodyBytes);
}

// Restarts the full interval. Received data calls this too, so a heartbeat goes out only after
// that long without incoming bytes: with 30000 ms and data arriving at 20000, the next one is due
// at 50000.
void T5MicroServicePrivate::resetHeartBeatTime() {
    heartBeatTimer.start(settings.heartBeatIntervalMs);
}

void T5MicroServicePrivate::tellConnected(bool connected) {
    if (connectedHandler) connectedHandler(connected);
}

// The way out for every request. `add` is a callable rather than a ready id, so a request refused
// for want of a device registers nothing. A null `msg` sends a bare header. False means that the
// callback will not run.
template <class Add>
bool T5MicroServicePrivate::send(uint16_t command, const google::protobuf::MessageLite* msg, Add add,
                                 bool needsDevice) {
    if (needsDevice && !haveSetT5()) {
        qCDebug(lcT5) << "t5 request" << command << "refused: no device set";
        return false;
    }
    T5PkgHeader header;
    QByteArray body;
    if (msg)
        T5PkgHeaderHelper::init(&header, msg, deviceId, &body);
    else
        T5PkgHeaderHelper::init(&header, deviceId);
    header.command = command;
    // Registered before the write, because the id travels in the header; request() takes it back
    // if the write fails.
    const int64_t packetId = add();
    header.packetid = uint32_t(packetId);
    return request(header, body, packetId);
}

bool T5MicroServicePrivate::requestByCommand(uint16_t command, T5MicroService::StatusCallback callback) {
    return send(command, nullptr, [&] { return callbacks.addStatusCallback(std::move(callback)); });
}

bool T5MicroServicePrivate::requestByCommnadAndBody(uint16_t command,
                                                    const google::protobuf::MessageLite& msg,
                                                    T5MicroService::StatusCallback callback) {
    return send(command, &msg, [&] { return callbacks.addStatusCallback(std::move(callback)); });
}

// Writes header and body in one piece and, once the socket has taken all of it, starts the
// time-out. True means accepted by the socket, not received by the relay.
bool T5MicroServicePrivate::request(const T5PkgHeader& header, const QByteArray& body, int64_t packetId) {
    QByteArray packet;
    packet.reserve(kT5PkgHeaderSize + body.size());
    T5PkgHeaderHelper::serialize(header, &packet);
    packet.append(body);
    // A socket that is not even connecting holds nothing: the write fails here, without the
    // warning Qt prints for a write on a closed device.
    const qint64 written = socket->state() == QAbstractSocket::UnconnectedState ? -1 : socket->write(packet);
    qCDebug(lcT5) << "request data length ==" << written;
    // A failed write gives -1, which never equals the packet size; a short count is treated the
    // same way.
    if (written != packet.size()) {
        qCDebug(lcT5) << " ----ERROR: --- request data length == -1";
        // No time-out was started for this id, so its callable would otherwise stay in the table.
        callbacks.remove(packetId);
        return false;
    }
    const int timerId = owner->startTimer(settings.requestTimeoutMs, Qt::CoarseTimer);
    // The answer's command is taken to be the request's plus 1, so a request with command 20 waits
    // for 21. handlePacket() compares with this value, and expire() puts it into the header it
    // makes up.
    timeOuts.insert(timerId, InFlight{header.packetid, uint16_t(header.command + 1)});
    // Leads from an answer's packet id back to its timer.
    packets.insert(header.packetid, timerId);
    return true;
}

// Logs in with the device type given to init(). The device check is off, since a login does not
// depend on a device. The result of send() is ignored: if the write fails, onRelogin() does not
// run.
void T5MicroServicePrivate::reconnect2server() {
    T5::User::UserLoginReq login;
    login.set_devicetype(deviceType);
    send(
        T5::Base::CMD_USER_LOGIN_REQ, &login,
        [&] { return callbacks.addStatusCallback([this](T5ResponeStatus s) { onRelogin(s); }); }, false);
}

// A time-out arrives here as a plain failure, so a relay that does not answer the login ends in
// the last branch. Only a successful login stops the reconnect timer here.
void T5MicroServicePrivate::onRelogin(T5ResponeStatus status) {
    if (status == kT5StatusKicked) {
        emit owner->error(QObject::tr("Varlo用户被踢"));
    } else if (status == kT5StatusOk) {
        reconnectTimer.stop();
        if (MeetingStator::instance()->isT5Meeting()) {
            qCDebug(lcT5) << "start get T5 control";
            if (reloginInMeetingHandler) reloginInMeetingHandler(deviceId);
        }
    } else {
        emit owner->error(QObject::tr("Varlo登录失败"));
    }
}

// Cuts the socket's bytes into packets and only queues them; no callable runs here, so none can
// disturb the reader halfway through a chunk.
void T5MicroServicePrivate::readAvailable() {
    while (!broken && socket->bytesAvailable() > 0) {
        const qint64 n = socket->read(scratch.data(), scratch.size());
        if (n <= 0) break;
        // Packets completed before the oversized one are already in `pending` and are still
        // delivered.
        if (reader.feed(scratch.constData(), n, &pending) == T5PacketReader::Result::TooLong) {
            qCWarning(lcT5) << "t5 packet refused, body of" << reader.header().length
                            << "bytes above the limit of" << reader.maxBodyBytes() << "; connection dropped"
                            << reader.header();
            // Only marked here: dispatchPending() drops the connection after it has emptied the
            // queue.
            broken = true;
        }
    }
    // The wait restarts with every byte of a packet that is still incomplete.
    if (!broken && reader.midPacket())
        bodyTimer.start(settings.bodyWaitMs);
    else
        bodyTimer.stop();
}

void T5MicroServicePrivate::dispatchPending() {
    while (!pending.empty()) {
        // Moved out and popped before it is handled, so whatever the handler runs sees a queue
        // without this packet and cannot deliver it twice.
        const T5PacketReader::Packet packet = std::move(pending.front());
        pending.pop_front();
        handlePacket(packet.header, packet.body);
    }
    if (broken) {
        // Cleared before the drop, because readAvailable() reads nothing while it is set and the
        // next connection would go unread.
        broken = false;
        dropConnection();
    }
}

// Settles the request's time-out first, then offers the packet to the server-call handler and, if
// it is not such a call, to the callback container.
void T5MicroServicePrivate::handlePacket(const T5PkgHeader& header, const QByteArray& body) {
    // Only the answer a request waits for ends its time-out: a push or a wrong answer that
    // happens to carry its packet id must not leave it waiting for ever.
    const auto it = packets.find(header.packetid);
    if (it != packets.end()) {
        const auto t = timeOuts.find(it.value());
        // For a request with command 20 and packet id 7, only command 21 with id 7 passes; a push
        // that carries id 7 leaves the timer running.
        if (t != timeOuts.end() && t->command == header.command) {
            // Stopped before the callable runs, so one that spins an event loop is not timed out
            // meanwhile.
            owner->killTimer(it.value());
            timeOuts.erase(t);
            packets.erase(it);
        }
    }
    if (filterIfServerCall(header, body)) return;
    if (!callbacks.call(header, body)) qCDebug(lcT5) << "call response callback fail, header is " << header;
}

// Own requests are numbered from 1, so id 0 marks a call the server started itself. Only the two
// control commands go to the handler; another packet with id 0 goes on to the container. Without a
// handler the packet is still used up.
bool T5MicroServicePrivate::filterIfServerCall(const T5PkgHeader& header, const QByteArray& body) {
    if (header.packetid != 0 || (header.command != T5::Base::CMD_GET_T5_CONTROL_RSP &&
                                 header.command != T5::Base::CMD_INVITE_T5_CONTROL_REQ))
        return false;
    qCDebug(lcT5) << "filterIfServerCall " << header.packetid << header.command;
    if (serverCall) serverCall(header, body);
    return true;
}

// Ends a waiting request as failed by making up the answer it waited for: status 1, its packet id,
// its answer command and no body. The container then finds the table as it would for a real
// answer.
void T5MicroServicePrivate::expire(int timerId, const char* why) {
    owner->killTimer(timerId);
    const auto it = timeOuts.find(timerId);
    if (it == timeOuts.end()) return;
    // Copied, because erasing the entry invalidates the iterator.
    const InFlight entry = it.value();
    timeOuts.erase(it);
    packets.remove(entry.packetId);
    T5PkgHeader header;
    header.status = kT5StatusFailed;
    header.packetid = entry.packetId;
    header.command = entry.command;
    qCDebug(lcT5).nospace() << why << ",pkgHeader.packetid=" << entry.packetId
                            << " pkgHeader.command=" << entry.command << " pkgHeader.status=" << 1;
    callbacks.call(header, QByteArray());
}

// The rest of a packet did not come in time. Where the next packet starts is known only once this
// one is complete, so the connection is given up.
void T5MicroServicePrivate::onBodyWaitExpired() {
    qCWarning(lcT5) << "ERROR: --- t5 packet incomplete after" << settings.bodyWaitMs
                    << "ms, connection dropped ---";
    // Both are read before the drop, which resets the reader.
    const bool inBody = reader.inBody();
    const T5PkgHeader header = reader.header();
    // Dropped first: whatever the settled callback sends next fails at once instead of
    // going into a socket about to be reset.
    dropConnection();
    // In the body the header is complete and names the request, which therefore fails now instead
    // of at its own time-out. In mid-header there is no id to look up.
    if (inBody) {
        const auto it = packets.constFind(header.packetid);
        if (it != packets.constEnd() && timeOuts.value(it.value()).command == header.command)
            expire(it.value(), "T5 response body incomplete");
    }
    emit owner->error(QAbstractSocket::tr("Socket operation timed out"));
}

void T5MicroServicePrivate::dropConnection() {
    // Packets already complete stay pending: they are whole answers, dispatched in order.
    reader.reset();
    bodyTimer.stop();
    // On a connected socket this runs slot_disConnected() at once, and that slot starts the
    // reconnect timer itself.
    socket->abort();
    // Starts the retries only where the disconnect slot has not already done so, and not while the
    // service is being destroyed.
    if (!closing && !reconnectTimer.isActive()) reconnectTimer.start(settings.reconnectIntervalMs);
}

// Also guards the cast to 16 bits in connectIfUnconnected(), where 65536 would become port 0.
bool T5MicroServicePrivate::hasAddress() const {
    return !host.isEmpty() && WBASELIB::IsPortNumber(port);
}

void T5MicroServicePrivate::connectIfUnconnected() {
    // Asking a socket that is looking up, connecting or connected would only be refused.
    if (socket->state() != QAbstractSocket::UnconnectedState || !hasAddress()) return;
    reader.reset();
    // Returns before the connection stands; the outcome arrives in slot_connected() or
    // slot_error(). IPv4 and IPv6 are both allowed.
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Runs one reconnect interval after a disconnect and tells the shell only if the link is still
// down. During an attempt the decision is put off: slot_connected() cancels the notice,
// slot_error() sends it.
void T5MicroServicePrivate::onLostTimer() {
    switch (socket->state()) {
        case QAbstractSocket::ConnectedState:
            return;
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            lostPending = true;
            return;
        default:
            tellLost();
    }
}

void T5MicroServicePrivate::tellLost() {
    // Cleared first, so a later error does not report the same outage again.
    lostPending = false;
    if (shell) shell->t5lostConnect();
}

// Connecting is asynchronous, so this usually takes two ticks: the first starts the attempt, a
// later one finds the socket connected, sends the login and stops the timer.
void T5MicroServicePrivate::reconnectTick() {
    qCDebug(lcT5) << "reconnect t5 server";
    connectIfUnconnected();
    if (socket->state() == QAbstractSocket::ConnectedState) {
        reconnect2server();
        reconnectTimer.stop();
    }
}

// The private part gets this object as owner, for its signals and request timers. The lambdas have
// `this` as context, so their connections end with the object.
T5MicroService::T5MicroService() : d(std::make_shared<T5MicroServicePrivate>(this)) {
    connect(d->socket, &QTcpSocket::connected, this, &T5MicroService::slot_connected);
    connect(d->socket, &QTcpSocket::disconnected, this, &T5MicroService::slot_disConnected);
    connect(d->socket, &QTcpSocket::readyRead, this, &T5MicroService::slot_readyRead);
    connect(d->socket, &QAbstractSocket::errorOccurred, this, &T5MicroService::slot_error);
    connect(d->socket, &QAbstractSocket::stateChanged, this,
            [](QAbstractSocket::SocketState state) { qCDebug(lcT5) << "T5 serve state change: " << state; });
    connect(&d->heartBeatTimer, &QTimer::timeout, this, &T5MicroService::slot_heartBeat);
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] { d->reconnectTick(); });
    connect(&d->lostTimer, &QTimer::timeout, this, [this] { d->onLostTimer(); });
    connect(&d->bodyTimer, &QTimer::timeout, this, [this] { d->onBodyWaitExpired(); });
}

T5MicroService::~T5MicroService() {
    // Set before the disconnect, which can run slot_disConnected() at once; that slot then closes
    // the socket and starts no timer.
    d->closing = true;
    d->socket->disconnectFromHost();
    // Nothing the socket does from here on reaches this object.
    d->socket->disconnect(this);
    // Deleted by hand although it is this object's child: a deleted child leaves its parent's
    // list, so the QObject destructor does not delete it again.
    delete d->socket;
    d->socket = nullptr;
}

// Both places need it: the lost notice goes out from here, the device pushes from the container.
void T5MicroService::setShell(T5Shell* shell) {
    d->shell = shell;
    d->callbacks.setShell(shell);
}

// A running heartbeat or reconnect timer starts over with the new interval. Requests already sent
// keep the time-out they started with.
void T5MicroService::setSettings(const T5MicroServiceSettings& settings) {
    d->settings = settings;
    d->reader.setMaxBodyBytes(settings.maxBodyBytes);
    if (d->heartBeatTimer.isActive()) d->heartBeatTimer.start(settings.heartBeatIntervalMs);
    if (d->reconnectTimer.isActive()) d->reconnectTimer.start(settings.reconnectIntervalMs);
}

// Only stored: a connection that is up stays as it is, and the next attempt uses the new address.
void T5MicroService::setT5ServerInfo(const QString& host, int port) {
    d->host = host;
    d->port = port;
}

// The type is kept even when nothing else is done, as the next login sends it. The call starts an
// attempt but does not log in.
void T5MicroService::init(T5::Base::DeviceType type) {
    d->deviceType = type;
    if (d->socket->state() == QAbstractSocket::ConnectedState) return;
    // Without an address nothing is tried, now or on a reconnect tick: an attempt could only
    // fail, every reconnect interval for ever.
    if (!d->hasAddress()) {
        // An empty host with a negative port counts as no address given; anything else is reported
        // with its values.
        if (d->host.isEmpty() && d->port < 0)
            qCWarning(lcT5) << "t5 not connecting: no relay address (host:port) is set";
        else
            qCWarning(lcT5).noquote() << QStringLiteral(
                                             "t5 not connecting: the relay address (host \"%1\", port %2) "
                                             "needs a host and a port from 1 to 65535")
                                             .arg(d->host)
                                             .arg(d->port);
        return;
    }
    qCDebug(lcT5) << "t5 connecting...";
    // Cancels an attempt under way, perhaps to an earlier address, which connectIfUnconnected()
    // would leave running.
    d->socket->abort();
    d->connectIfUnconnected();
}

// Goes into the header of the requests that follow; those already sent are not affected.
void T5MicroService::setT5Id(uint64_t id) {
    d->deviceId = id;
}

uint64_t T5MicroService::getT5Id() const {
    return d->deviceId;
}

// getT5ControlReq() sends this and the session below as the previous control.
void T5MicroService::setT5Server(uint32_t server) {
    d->server = server;
}

uint32_t T5MicroService::getT5Server() const {
    return d->server;
}

void T5MicroService::setT5Session(uint32_t session) {
    d->session = session;
}

uint32_t T5MicroService::getT5Session() const {
    return d->session;
}

void T5MicroService::setServerCall(ServerCall handler) {
    d->serverCall = std::move(handler);
}

// The handler hears true on connecting and again whenever data arrives, so it must accept repeats.
void T5MicroService::setConnectedHandler(std::function<void(bool)> handler) {
    d->connectedHandler = std::move(handler);
}

// Called after a successful login sent by reconnect2server(), not after one sent by
// userLoginReq().
void T5MicroService::setReloginInMeetingHandler(std::function<void(uint64_t)> handler) {
    d->reloginInMeetingHandler = std::move(handler);
}

// Sends the same message as reconnect2server(), but the outcome goes to the caller and the
// reconnect timer is left alone.
bool T5MicroService::userLoginReq(StatusCallback callback) {
    T5::User::UserLoginReq login;
    login.set_devicetype(d->deviceType);
    return d->send(
        T5::Base::CMD_USER_LOGIN_REQ, &login,
        [&] { return d->callbacks.addStatusCallback(std::move(callback)); }, false);
}

// Like the request methods below, returns false without running the callback when no device is set
// or the write fails. After true, the callback gets the answer's status, or a failure when the
// time-out ends first.
bool T5MicroService::setT5NotifyReq(StatusCallback callback) {
    return d->requestByCommand(T5::Base::CMD_SET_T5_NOTIFY_REQ, std::move(callback));
}

bool T5MicroService::getT5NotifyReq(StatusCallback callback) {
    return d->requestByCommand(T5::Base::CMD_GET_T5_NOTIFY_REQ, std::move(callback));
}

// The new session and server reach the callback; they are not stored here, so the caller has to
// set them for the next request to name them.
bool T5MicroService::getT5ControlReq(GetT5ControlCallback callback) {
    T5::User::GetT5ControlReq msg;
    msg.set_t5id(d->deviceId);
    msg.set_pre_session(d->session);
    msg.set_pre_server(d->server);
    return d->send(T5::Base::CMD_GET_T5_CONTROL_REQ, &msg,
                   [&] { return d->callbacks.addGetT5ControlCallback(std::move(callback)); });
}

// The device id travels twice, in the header and in the message.
bool T5MicroService::dropT5ControlReq(StatusCallback callback) {
    T5::User::DropT5ControlReq msg;
    msg.set_t5id(d->deviceId);
    return d->requestByCommnadAndBody(T5::Base::CMD_DROP_T5_CONTROL_REQ, msg, std::move(callback));
}

bool T5MicroService::inviteT5ControlReq(StatusCallback callback) {
    T5::User::InviteT5ControlReq msg;
    msg.set_t5id(d->deviceId);
    // Sends 0 for both, not the stored values that getT5ControlReq() uses.
    msg.set_session(0);
    msg.set_server(0);
    return d->requestByCommnadAndBody(T5::Base::CMD_INVITE_T5_CONTROL_REQ, msg, std::move(callback));
}

bool T5MicroService::joinMeetingReq(uint64_t userId, uint32_t meetingId, StatusCallback callback) {
    T5::User::JoinMeetingReq msg;
    msg.set_userid(userId);
    msg.set_meetingid(meetingId);
    return d->requestByCommnadAndBody(T5::Base::CMD_JOIN_MEETING_REQ, msg, std::move(callback));
}

bool T5MicroService::leaveMeetingReq(uint32_t meetingId, StatusCallback callback) {
    T5::User::LeaveMeetingReq msg;
    msg.set_meetingid(meetingId);
    return d->requestByCommnadAndBody(T5::Base::CMD_LEAVE_MEETING_REQ, msg, std::move(callback));
}

bool T5MicroService::resetSystemReq(StatusCallback callback) {
    return d->requestByCommand(T5::Base::CMD_RESET_SYSTEM_REQ, std::move(callback));
}

bool T5MicroService::setVolumnReq(uint32_t volume, StatusCallback callback) {
    T5::User::SetVolumeReq msg;
    // The cast makes the value signed; volumes up to 2147483647 pass unchanged.
    msg.set_volume(int32_t(volume));
    return d->requestByCommnadAndBody(T5::Base::CMD_SET_VOLUME_REQ, msg, std::move(callback));
}

bool T5MicroService::setLayoutReq(T5::Base::LayoutType layout, StatusCallback callback) {
    T5::User::SetLayoutReq msg;
    msg.set_layouttype(layout);
    return d->requestByCommnadAndBody(T5::Base::CMD_SET_LAYOUT_REQ, msg, std::move(callback));
}

bool T5MicroService::switchWindowReq(T5::Base::WindowType window, StatusCallback callback) {
    T5::User::SwitchWindowReq msg;
    msg.set_windowtype(window);
    return d->requestByCommnadAndBody(T5::Base::CMD_SWITCH_WINDOW_REQ, msg, std::move(callback));
}

// `time` is passed on without conversion; the three texts are sent as UTF-8.
bool T5MicroService::syncChatMessageReq(int64_t time, const QString& content, const QString& fromUser,
                                        const QString& toUser, StatusCallback callback) {
    T5::User::SyncChatMessageReq msg;
    msg.set_time(time);
    msg.set_content(utf8(content));
    msg.set_fromuser(utf8(fromUser));
    msg.set_touser(utf8(toUser));
    return d->requestByCommnadAndBody(T5::Base::CMD_SYNC_CHAT_MESSAGE_REQ, msg, std::move(callback));
}

bool T5MicroService::syncChatWindownReq(int64_t time, StatusCallback callback) {
    T5::User::SyncChatWindowReq msg;
    msg.set_time(time);
    return d->requestByCommnadAndBody(T5::Base::CMD_SYNC_CHAT_WINDOW_REQ, msg, std::move(callback));
}

bool T5MicroService::syncWhiteBoardDisplayReq(int zoom, int x, int y, StatusCallback callback) {
    T5::User::SyncWhiteBoardWindowReq msg;
    msg.set_zoom(zoom);
    msg.set_x(x);
    msg.set_y(y);
    return d->requestByCommnadAndBody(T5::Base::CMD_SYNC_WHITEBOARD_WINDOW_REQ, msg, std::move(callback));
}

// Has no body: the device asked is the one in the header, so setT5Id() has to come first.
bool T5MicroService::getT5InfoReq(GetT5InfoCallback callback) {
    return d->send(T5::Base::CMD_GET_T5_INFO_REQ, nullptr,
                   [&] { return d->callbacks.addGetT5InfoCallback(std::move(callback)); });
}

bool T5MicroService::syncT5StateReq(T5::Base::T5StateType state, StatusCallback callback) {
    T5::User::SyncT5StateReq msg;
    msg.set_state(state);
    return d->requestByCommnadAndBody(T5::Base::CMD_SYNC_T5_STATE_REQ, msg, std::move(callback));
}

bool T5MicroService::toT5TipsReq(int type, int status, const QString& content, StatusCallback callback) {
    T5::User::ToT5TipsReq msg;
    msg.set_type(type);
    msg.set_status(status);
    msg.set_content(utf8(content));
    return d->requestByCommnadAndBody(T5::Base::CMD_TO_T5_TIPS_REQ, msg, std::move(callback));
}

// `type` is the protocol's choice of camera or microphone, not the audio code of the same name
// directly in namespace T5.
bool T5MicroService::controlT5SoundVideoReq(bool on, T5::Base::T5MediaType type, StatusCallback callback) {
    T5::User::ControlT5SoundVideo msg;
    msg.set_on(on);
    msg.set_type(type);
    return d->requestByCommnadAndBody(T5::Base::CMD_CONTROL_T5_SOUND_VIDEO_REQ, msg, std::move(callback));
}

bool T5MicroService::getT5StateReq(GetT5StateCallback callback) {
    return d->send(T5::Base::CMD_GET_T5_STATE_REQ, nullptr,
                   [&] { return d->callbacks.addGetT5StateCallback(std::move(callback)); });
}

// The message names `id`, while the header carries the device set by setT5Id(); the two are not
// compared here.
bool T5MicroService::setT5NameReq(uint64_t id, const QString& name, StatusCallback callback) {
    T5::User::SetT5NameReq msg;
    msg.set_t5id(id);
    msg.set_name(utf8(name));
    return d->requestByCommnadAndBody(T5::Base::CMD_SET_T5_NAME_REQ, msg, std::move(callback));
}

bool T5MicroService::getT5NameReq(GetT5NameCallback callback) {
    return d->send(T5::Base::CMD_GET_T5_NAME_REQ, nullptr,
                   [&] { return d->callbacks.addGetT5NameCallback(std::move(callback)); });
}

// The answer has a message of its own, so this registers in the matching table instead of using
// the status-only helper.
bool T5MicroService::setT5ResolutionReq(const QString& resolution, SetT5ResolutionCallback callback) {
    T5::User::SetT5ResolutionReq msg;
    msg.set_resolution(utf8(resolution));
    return d->send(T5::Base::CMD_SET_T5_RESOLUTION_REQ, &msg,
                   [&] { return d->callbacks.addSetT5ResolutionCallback(std::move(callback)); });
}

bool T5MicroService::syncTimezone(const QString& timezone, StatusCallback callback) {
    T5::User::SetT5TimezoneReq msg;
    msg.set_timezone(utf8(timezone));
    return d->requestByCommnadAndBody(T5::Base::CMD_SET_T5_TIME_ZONE_REQ, msg, std::move(callback));
}

bool T5MicroService::setT5ZoomCamera(int scaling, int x, int y, int width, int height,
                                     StatusCallback callback) {
    T5::User::SetT5ZoomCameraReq msg;
    msg.set_scaling(scaling);
    msg.set_x(x);
    msg.set_y(y);
    msg.set_width(width);
    msg.set_height(height);
    return d->requestByCommnadAndBody(T5::Base::CMD_SET_T5_ZOOM_CAMERA_REQ, msg, std::move(callback));
}

bool T5MicroService::testT5deviceAudio(int device, StatusCallback callback) {
    T5::User::TestT5DeviceReq msg;
    msg.set_device(device);
    return d->requestByCommnadAndBody(T5::Base::CMD_TEST_T5_DEVICE_REQ, msg, std::move(callback));
}

bool T5MicroService::setT5audioDevice(int audioinput, int audiooutput, T5DeviceInfoListCallback callback) {
    T5::User::SetT5DeviceReq msg;
    msg.set_audioinput(audioinput);
    msg.set_audiooutput(audiooutput);
    return d->send(T5::Base::CMD_SET_T5_DEVICE_REQ, &msg,
                   [&] { return d->callbacks.addSetT5DeviceInfoListCallback(std::move(callback)); });
}

bool T5MicroService::getT5DeviceInfoList(T5DeviceInfoListCallback callback) {
    return d->send(T5::Base::CMD_GET_T5_DEVICE_INFO_LIST_REQ, nullptr,
                   [&] { return d->callbacks.addGetT5deviceInfoListCallback(std::move(callback)); });
}

// Request time-outs are plain QObject timers of this object, told apart by id; the QTimer members
// do not come through here. Such a timer repeats until killed, which expire() does first.
void T5MicroService::timerEvent(QTimerEvent* event) {
    if (d->timeOuts.contains(event->timerId())) d->expire(event->timerId(), "T5 request timeout");
    QObject::timerEvent(event);
}

// Reports the link and starts the heartbeat but sends no login; that is left to the reconnect tick
// or to a userLoginReq() call.
void T5MicroService::slot_connected() {
    qCDebug(lcT5) << "t5 connected...";
    // The attempt that a put-off notice was waiting for has succeeded.
    d->lostPending = false;
    d->tellConnected(true);
    d->resetHeartBeatTime();
}

// Requests in flight are not failed here; they end by their own time-outs.
void T5MicroService::slot_disConnected() {
    qCDebug(lcT5) << "t5 disconnected...";
    // Bytes of the old connection never join those of the next one.
    d->reader.reset();
    d->bodyTimer.stop();
    if (d->closing) {
        d->socket->close();
        return;
    }
    d->tellConnected(false);
    d->reconnectTimer.start(d->settings.reconnectIntervalMs);
    // The notice follows only when the link is still down then (started after the reconnect
    // timer: the tick due at the same moment runs first).
    d->lostPending = false;
    d->lostTimer.start(d->settings.reconnectIntervalMs);
}

// Goes out without a device, like the login.
void T5MicroService::slot_heartBeat() {
    d->send(
        T5::Base::SYS_CMD_HEARTBEAT_REQ, nullptr,
        [&] {
            return d->callbacks.addStatusCallback([this](T5ResponeStatus status) {
                // A time-out gets past this line too: a silent relay leads to a new attempt if the
                // socket is down, and to a new login.
                if (status == kT5StatusOk) return;
                d->connectIfUnconnected();
                d->reconnect2server();
            });
        },
        false);
}

// Received bytes show that the link is up, so the heartbeat is put off before they are read.
// Callables run only after reading has finished.
void T5MicroService::slot_readyRead() {
    qCDebug(lcT5) << "t5 reading...";
    d->resetHeartBeatTime();
    d->tellConnected(true);
    d->readAvailable();
    d->dispatchPending();
}

void T5MicroService::slot_error(QAbstractSocket::SocketError code) {
    qCDebug(lcT5).nospace() << "T5 serve error: " << code << "," << d->socket->errorString();
    emit error(d->socket->errorString());
    // Needed for a first attempt that fails: it gives an error but no disconnected signal, so the
    // retries start here.
    d->reconnectTimer.start(d->settings.reconnectIntervalMs);
    // Keeps the notice behind the tick, whichever of error and disconnect came first.
    if (d->lostTimer.isActive()) d->lostTimer.start(d->settings.reconnectIntervalMs);
    // The attempt that the notice was waiting for has failed, so the shell is told now.
    if (d->lostPending) d->tellLost();
}

}  // namespace T5
