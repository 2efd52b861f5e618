/*
 * Turns typed calls into protobuf requests to a messaging server and brings answers, pushes and
 * connection losses back as callbacks and signals. A request method fills a message and hands it
 * to send(), which has it written and then files the callback under the answer's command and
 * packet id. Incoming packets and timeouts enter through call(), where the command number picks
 * the kind of callback. Address and token have to be set before init(), which otherwise starts no
 * connection. A heartbeat timeout or a disconnect while signed in starts a repeating timer, whose
 * ticks connect and then log in again with the kept token.
 */
#include "im/ImMicroservice.h"

#include <QDebug>
#include <QTimer>

#include <utility>

#include "Im.User.pb.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImPkgHeader.h"
#include "im/ImPkgHelper.h"
#include "im/ImShell.h"

namespace {

// Commands of the protocol, by what they do.
enum : uint16_t {
    // These numbers go over the wire as they stand. The answer to a request carries the request's
    // number plus one, so kLogin (256) is answered by 257. The three pushes have no request and
    // arrive under their own numbers.
    kHeartbeat = 2,
    kLogin = 256,
    kLogout = 258,
    kKickPush = 260,
    kQueryUserId = 262,
    kQueryUserInfo = 264,
    kModifyUserInfo = 266,
    kSetUserState = 268,
    kGetUserState = 270,
    kUserStatePush = 272,
    kFriendImport = 512,
    kFriendRelation = 514,
    kModifyFriendRelation = 516,
    kFriendInfo = 518,
    kModifyFriendInfo = 520,
    kFriendList = 522,
    kCreateGroup = 768,
    kDeleteGroup = 770,
    kModifyGroup = 772,
    kModifyGroupInfo = 774,
    kGroupInfo = 776,
    kGroupMember = 778,
    kGroupList = 780,
    kSendChatMsg = 1024,
    kChatMsgPush = 1026,
    kUnreadMsg = 1032,
    kSetUnreadRead = 1034,
    kChatMsg = 1036,
    kNotifyMsg = 1038,
    kMeetingCreate = 1536,
    kMeetingDelete = 1538,
    kMeetingModify = 1540,
};

// Protobuf string fields hold UTF-8 while QString holds UTF-16, so text is converted here before
// it goes into a message.
std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

}  // namespace

// State shared by the request methods and the reconnect cycle. It is kept out of the header, and
// its methods run as callbacks of the transport, the callback table and the timer.
class ImMicroservicePrivate {
public:
    // Only stores `q`: the owner is still being constructed here and its `d` is not set yet, so
    // nothing may be called through it at this point.
    explicit ImMicroservicePrivate(ImMicroservice* q) : q(q) {
        qDebug() << "ImMicroservicePrivate::ImMicroservicePrivate()------";
        // Chosen once for the lifetime of the object, so every login, the automatic ones included,
        // sends the same identifier.
        identifier = Im::chooseClientIdentifier(Im::listNetworkInterfaces());
    }

    // Sends the request and, once it is on its way, leaves `callback` waiting for its answer
    // under (command + 1, packet id) in the table through `add`.
    template <class Callback>
    bool send(uint16_t command, google::protobuf::MessageLite* message,
              void (ImCallback::*add)(uint16_t, uint32_t, Callback), Callback callback) {
        // Filled in by request(). The callback can therefore be filed only afterwards, because the
        // id is half of its key.
        uint32_t packetId = 0;
        // On failure the callback is dropped without being called, so a caller has to act on the
        // false result itself.
        if (!q->request(command, message, &packetId)) return false;
        (callbacks.*add)(uint16_t(command + 1), packetId, std::move(callback));
        // True means that the request was handed over, not that the server accepted it; the
        // outcome comes later through the callback.
        return true;
    }

    void onPush(uint16_t command, Im::ImResponseStatus status, const QByteArray& body);
    void onHeartbeatAnswer(Im::ImResponseStatus status);
    void onReconnectTick();
    void onReloginAnswer(Im::ImResponseStatus status, Im::User::UserLoginRsp reply);

    // Back pointer to the owner, not owned.
    ImMicroservice* q;
    // Requests waiting for an answer, plus the three push handlers registered by the constructor.
    ImCallback callbacks;
    // Set by setImServerInfo() alone. A token passed to userLoginReq() is sent but not kept, so
    // automatic logins use this one.
    QString loginToken;
    QString host;
    // A negative value means that no server was given yet; init() tests for it before connecting.
    int port = -1;
    // Updated by init() and by every userLoginReq(), and reused by the automatic login. A logout
    // request leaves it unchanged.
    Im::Base::DeviceType deviceType = Im::Base::DEVICE_TYPE_3;
    // Repeats until a login answer stops it. Starting it while it runs begins a new full interval.
    QTimer reconnectTimer;
    int reconnectMs = ImMicroservice::kDefaultReconnectMs;
    // One-shot flag: the first import with at least one entry that finds it set uses it up.
    bool cancelImport = false;
    QString identifier;
    // Whether ticks of the reconnect timer run the reconnect step; one binding, however many
    // losses asked for it.
    bool reconnectBound = false;
};

namespace {

// Decodes a push body as `Message` and hands it to `emitIt`; a body that does not decode is
// logged and nothing is emitted.
template <class Message, class Emit>
void deliverPush(const QByteArray& body, const char* failure, Emit emitIt) {
    // Lives only for this call. `emitIt` gets a reference to it and must not keep that reference.
    Message message;
    if (ImPkgHelper::parsePkgRspBody(message, body))
        emitIt(message);
    else
        qDebug() << failure;
}

}  // namespace

// The body is decoded whatever the status is. A push with another status than success is still
// emitted if it decodes, with false as the first argument. Only the commands registered in the
// constructor get here.
void ImMicroservicePrivate::onPush(uint16_t command, Im::ImResponseStatus status, const QByteArray& body) {
    ImBizService* biz = ImBizService::instance();
    const bool ok = status == Im::IM_RESPONSE_SUCCESS;
    if (command == kChatMsgPush)
        deliverPush<Im::User::IMMsgData>(body, "parse User::IMMsgData failed", [&](Im::User::IMMsgData& m) {
            emit biz->sgl_reciveChatMsg(ok, m, kChatMsgPush);
        });
    else if (command == kUserStatePush)
        deliverPush<Im::User::UserStateInfos>(
            body, "parse User::UserStateInfos failed",
            [&](Im::User::UserStateInfos& m) { emit biz->sgl_userSyncState(ok, m); });
    else if (command == kKickPush)
        deliverPush<Im::User::UserKickReq>(
            body, "parse User::UserKickReq failed",
            [&](Im::User::UserKickReq& m) { emit biz->sgl_userKicked(ok, m); });
}

// Receives the result of the heartbeat sent by slt_loseHeartbeat(). Any status other than a
// timeout means that the server replied, so the connection is kept. When nobody is signed in there
// is no session to restore and a timeout is ignored.
void ImMicroservicePrivate::onHeartbeatAnswer(Im::ImResponseStatus status) {
    if (status != Im::IM_RESPONSE_TIMEOUT || !Im::ImShell::appIsLogin()) return;
    qDebug() << "Im lost heart beat ...";
    reconnectTimer.start(reconnectMs);
    q->reConnectRules();
}

// One step of the cycle. The timer can also be started by a socket error before any loss while
// signed in; until reconnectBound is set such ticks do nothing.
void ImMicroservicePrivate::onReconnectTick() {
    if (!reconnectBound) return;
    qDebug() << "Reconnect to Im server...";
    // After a lost heartbeat the socket may still report itself connected. The step then skips the
    // connect and logs in over the existing connection.
    QAbstractSocket* socket = q->getTcpSock();
    // A connect is asked only of a socket that is neither connected nor on its way there.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // connectToHost() only begins the attempt, so the tick that starts it normally ends here and a
    // later one logs in. With the default 3000 ms, a tick at 3 s connects and the one at 6 s sends
    // the login if the connection is up by then.
    if (socket->state() == QAbstractSocket::ConnectedState)
        q->userLoginReq(
            loginToken, deviceType, false,
            [this](Im::ImResponseStatus s, Im::User::UserLoginRsp r) { onReloginAnswer(s, std::move(r)); });
}

void ImMicroservicePrivate::onReloginAnswer(Im::ImResponseStatus status, Im::User::UserLoginRsp reply) {
    // Success and refusal are both real answers and end the cycle. After a timeout the timer keeps
    // running and the next tick tries again.
    if (status == Im::IM_RESPONSE_SUCCESS || status == Im::IM_RESPONSE_FAILURE) reconnectTimer.stop();
    // Emitted for every outcome, a timeout included. The last argument is true for these automatic
    // logins; a login requested through userLoginReq() reports to its own callback instead.
    emit ImBizService::instance()->sgl_userLogin(status == Im::IM_RESPONSE_SUCCESS, reply, true);
}

ImMicroservice::ImMicroservice() : NetworkService(this), d(new ImMicroservicePrivate(this)) {
    // Has to equal the number of bytes that serialize() puts before the body and deserialize()
    // reads, which is 38.
    setPkgHeaderSize(Im::ImPkgHeader::kSize);
    qDebug() << "ImMicroservice::ImMicroservice()------";
    // One handler serves all three pushes; onPush() tells them apart by command. It reads `d` when
    // a push arrives, not when it is registered.
    const auto push = [this](uint16_t command, Im::ImResponseStatus status, const QByteArray& body) {
        d->onPush(command, status, body);
    };
    d->callbacks.registerServerCallback(kKickPush, push);
    d->callbacks.registerServerCallback(kUserStatePush, push);
    d->callbacks.registerServerCallback(kChatMsgPush, push);
    connect(this, &NetworkService::sig_loseHeartbeatTimeout, this, &ImMicroservice::slt_loseHeartbeat);
    connect(this, &NetworkService::sig_requestTimeout, this, &ImMicroservice::slt_requestTimeout);
    connect(this, &NetworkService::sig_hostDisconnected, this, &ImMicroservice::slt_hostDisconnected);
    connect(this, &NetworkService::sig_socketError, this, &ImMicroservice::slt_socketError);
    // `this` is the context object, so the connection ends with the service and the lambda cannot
    // run on a destroyed one.
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] { d->onReconnectTick(); });
}

ImMicroservice::~ImMicroservice() = default;

// Finds the callback for one incoming packet or one expired request and returns what the callback
// table reports. A new kind of request needs its answer number in the switch, or its answers end
// in the default branch and its callback is not called.
bool ImMicroservice::call(uint32_t packetId, uint16_t command, QByteArray& header, QByteArray& body,
                          bool timedOut) {
    Im::ImPkgHeader h;
    Im::ImPkgHeaderHelper::instance()->deserialize(h, header);
    // An expired request has no valid status from the server, so the header's value is ignored for
    // it.
    int status = timedOut ? int(Im::IM_RESPONSE_TIMEOUT) : int(h.status);
    // Codes from 4 up are logged and reduced to a plain failure, so callbacks never see them. A
    // status of 7, for example, arrives as IM_RESPONSE_FAILURE, while 3 passes unchanged.
    if (status >= 4) {
        qDebug() << "ImMicroservice call pakage's status ERROR----" << status;
        status = Im::IM_RESPONSE_FAILURE;
    }
    const Im::ImResponseStatus s = Im::ImResponseStatus(status);
    ImCallback& c = d->callbacks;
    switch (command) {
        // Answers of which only the status is passed on; the body is not used. Each number is a
        // request plus one: 3 answers kHeartbeat, 259 kLogout and 521 kModifyFriendInfo.
        case 3:
        case 259:
        case 267:
        case 269:
        case 521:
        case 771:
        case 773:
        case 775:
        case 1035:
        case 1537:
        case 1539:
        case 1541:
            return c.callStatusCallback(command, packetId, s);
        case 257:
            return c.callUserLoginCallback(command, packetId, s, body);
        // Pushes answer no request, so they are looked up by command alone, without a packet id.
        case kKickPush:
        case kUserStatePush:
        case kChatMsgPush:
            return c.callServerCallback(command, s, body);
        case 263:
            return c.callQueryUserIdCallback(command, packetId, s, body);
        case 265:
            return c.callQueryUserInfoCallback(command, packetId, s, body);
        case 271:
            return c.callQueryUserStateCallback(command, packetId, s, body);
        case 513:
            return c.callFriendImportCallback(command, packetId, s, body);
        case 515:
            return c.callFriendRelationCallback(command, packetId, s, body);
        case 517:
            return c.callFriendModifyRelationCallback(command, packetId, s, body);
        case 519:
            return c.callFriendGetInfoCallback(command, packetId, s, body);
        case 523:
            return c.callFriendGetListCallback(command, packetId, s, body);
        case 769:
            return c.callCreateGroupCallback(command, packetId, s, body);
        case 777:
            return c.callGetGroupInfoCallback(command, packetId, s, body);
        case 779:
            return c.callGetGroupMemberCallback(command, packetId, s, body);
        case 781:
            return c.callGetGroupListCallback(command, packetId, s, body);
        case 1025:
            return c.callSendChatMsgCallback(command, packetId, s, body);
        case 1033:
            return c.callGetChatMsgUnreadCallback(command, packetId, s, body);
        // Both carry a list of chat messages and share a callback type. The command is part of the
        // key, so answers to kChatMsg and kNotifyMsg stay apart.
        case 1037:
        case 1039:
            return c.callGetChatMsgDataListCallback(command, packetId, s, body);
        default:
            qDebug() << "cannot resolve the command:" << command;
            return false;
    }
}

// Builds header and body as one packet. `out` is assigned only at the end, so a failure leaves it
// untouched.
bool ImMicroservice::serialize(uint32_t& packetId, uint16_t& command, google::protobuf::MessageLite* message,
                               QByteArray& out) {
    QByteArray body;
    // A null message is valid and gives an empty body, as for the heartbeat and the requests
    // without parameters.
    if (message && !ImPkgHelper::serializePkgReqBody(message, body)) {
        qWarning() << "serialize failed...";
        return false;
    }
    const Im::ImPkgHeaderHelper* helper = Im::ImPkgHeaderHelper::instance();
    QByteArray packet;
    packet.reserve(Im::ImPkgHeader::kSize + body.size());
    // The body has to be serialized first because the header carries its length. A body of 10
    // bytes gives a length field of 10 and a packet of 48 bytes.
    helper->serialize(helper->init(packetId, command, body), packet);
    packet.append(body);
    out = std::move(packet);
    return true;
}

bool ImMicroservice::deserialize(uint32_t& packetId, uint16_t& command, uint32_t& bodyLength,
                                 QByteArray& header) {
    Im::ImPkgHeader h;
    Im::ImPkgHeaderHelper::instance()->deserialize(h, header);
    // The header struct holds these fields signed; the casts restore the unsigned values. Packet
    // id 4294967295 is held as -1 and comes out as 4294967295 again.
    packetId = uint32_t(h.packetId);
    command = uint16_t(h.command);
    bodyLength = uint32_t(h.length);
    return true;
}

// Only stores the values. An open connection is not touched; the address is used by the next
// init() or reconnect tick.
void ImMicroservice::setImServerInfo(const QString& token, const QString& host, int port) {
    d->loginToken = token;
    d->host = host;
    d->port = port;
}

void ImMicroservice::init(Im::Base::DeviceType deviceType) {
    // Stored before the early return, so the new type reaches later automatic logins even when the
    // connection is already up.
    d->deviceType = deviceType;
    if (getTcpSock()->state() == QAbstractSocket::ConnectedState) return;
    // Never given a server: there is nothing to connect to, and a log-in sent now is refused
    // at once rather than left to time out on a socket that looks up an empty name.
    if (d->port < 0) {
        qDebug() << "Connect to Im server: no server address";
        return;
    }
    qDebug() << "Connect to Im server...";
    startConnection(d->host, quint16(d->port));
}

// The flag stays set until an import uses it up or false is passed. After
// cancelFriendImportReq(true), an import of three entries returns false and the same call repeated
// is sent.
void ImMicroservice::cancelFriendImportReq(bool cancel) {
    d->cancelImport = cancel;
}

void ImMicroservice::setReconnectTime(int ms) {
    // Read when the timer is started, so a cycle already running keeps its old interval until the
    // next loss or socket error restarts it.
    d->reconnectMs = ms;
}

void ImMicroservice::reConnectRules() {
    // Nothing resets this flag: after the first call, every later tick runs the reconnect step.
    d->reconnectBound = true;
}

bool ImMicroservice::userLoginReq(const QString& token, Im::Base::DeviceType deviceType, bool force,
                                  ImCallback::UserLoginCallback callback) {
    // Kept even if the request cannot be sent, so that an automatic login uses the type asked for
    // last.
    d->deviceType = deviceType;
    Im::User::UserLoginReq m;
    m.set_token(utf8(token));
    m.set_devicetype(deviceType);
    m.set_force(force);
    m.set_identifier(utf8(d->identifier));
    return d->send(kLogin, &m, &ImCallback::addUserLoginCallback, std::move(callback));
}

// Sends the request and nothing more: the kept token and the reconnect timer stay as they are.
bool ImMicroservice::userLoginOutReq(Im::Base::DeviceType deviceType, unsigned logoutType,
                                     ImCallback::StatusCallback callback) {
    Im::User::UserLogoutReq m;
    m.set_devicetype(deviceType);
    m.set_logouttype(logoutType);
    return d->send(kLogout, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::queryUserIdByEmail(const QList<QString>& emails,
                                        ImCallback::QueryUserIdCallback callback) {
    Im::User::UserQueryIdReq m;
    // Addresses go in list order with duplicates kept, and an empty list still sends a request.
    // The id lists of the other requests are handled the same way.
    for (const QString& e : emails) m.add_email(utf8(e));
    return d->send(kQueryUserId, &m, &ImCallback::addQueryUserIdCallback, std::move(callback));
}

bool ImMicroservice::queryUserInfo(ImCallback::GetUserInfoCallback callback) {
    // No body is needed: the header already carries the signed-in account as its from-user id.
    return d->send(kQueryUserInfo, nullptr, &ImCallback::addGetUserInfoCallback, std::move(callback));
}

bool ImMicroservice::modifyUserInfo(const QString& firstName, const QString& lastName,
                                    const QString& timezone, ImCallback::StatusCallback callback) {
    Im::User::UserModInfoReq m;
    m.set_firstname(utf8(firstName));
    m.set_lastname(utf8(lastName));
    m.set_timezone(utf8(timezone));
    return d->send(kModifyUserInfo, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::setUserState(Im::ImUserStateType state, ImCallback::StatusCallback callback) {
    Im::User::UserSetStateReq m;
    m.set_ustate(state);
    return d->send(kSetUserState, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::getUserState(const QList<uint64_t>& userIds, ImCallback::GetUserStateCallback callback) {
    Im::User::UserGetStateReq m;
    for (uint64_t id : userIds) m.add_userid(id);
    return d->send(kGetUserState, &m, &ImCallback::addGetUserStateCallback, std::move(callback));
}

bool ImMicroservice::friendImportReq(const QList<Im::FriendImportInfo>& infos, bool force,
                                     ImCallback::FriendImportCallback callback) {
    Im::User::FriendImportReq m;
    for (const Im::FriendImportInfo& i : infos) {
        // Tested inside the loop, so an empty import neither sees nor clears the flag. The partly
        // filled message is local and is simply dropped.
        if (d->cancelImport) {
            d->cancelImport = false;
            return false;
        }
        Im::User::FriendImportReqInfo* info = m.add_info();
        info->set_email(utf8(i.email));
        info->set_remarkname(utf8(i.remarkName));
        info->set_mobilephone(utf8(i.mobilePhone));
        info->set_workphone(utf8(i.workPhone));
        info->set_homephone(utf8(i.homePhone));
        info->set_mainphone(utf8(i.mainPhone));
        info->set_company(utf8(i.company));
        info->set_duties(utf8(i.duties));
        info->set_birthday(utf8(i.birthday));
    }
    m.set_force(force);
    return d->send(kFriendImport, &m, &ImCallback::addFriendImportCallback, std::move(callback));
}

bool ImMicroservice::queryFriendRelation(ImCallback::FriendRelationCallback callback) {
    return d->send(kFriendRelation, nullptr, &ImCallback::addFriendRelationCallback, std::move(callback));
}

bool ImMicroservice::modifyFriendRelation(const QList<uint64_t>& userIds, Im::Base::FriendStateType state,
                                          ImCallback::FriendModifyRelationCallback callback) {
    Im::User::FriendModRelationReq m;
    for (uint64_t id : userIds) m.add_userid(id);
    m.set_fstate(state);
    return d->send(kModifyFriendRelation, &m, &ImCallback::addFriendModifyRelationCallback,
                   std::move(callback));
}

bool ImMicroservice::queryFriendInfo(const QList<uint64_t>& userIds,
                                     ImCallback::FriendGetInfoCallback callback) {
    Im::User::FriendGetInfoReq m;
    for (uint64_t id : userIds) m.add_userid(id);
    return d->send(kFriendInfo, &m, &ImCallback::addFriendGetInfoCallback, std::move(callback));
}

bool ImMicroservice::modifyFriendInfo(uint64_t userId, const QString& remarkName,
                                      ImCallback::StatusCallback callback) {
    Im::User::FriendModInfoReq m;
    m.set_remarkname(utf8(remarkName));
    // The body does not name the friend; the id travels in the header. It has to be set before
    // send(), because the header is built while the request is written.
    Im::ImPkgHeaderHelper::instance()->setToUserId(userId);
    return d->send(kModifyFriendInfo, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::getFriendList(uint64_t timestamp, unsigned index, unsigned num, unsigned ftype,
                                   ImCallback::FriendGetListCallback callback) {
    Im::User::FriendGetListReq m;
    m.set_timestamp(timestamp);
    m.set_index(index);
    m.set_num(num);
    // The message field is signed; values up to 2147483647 keep their value in the cast.
    m.set_ftype(int32_t(ftype));
    return d->send(kFriendList, &m, &ImCallback::addFriendGetListCallback, std::move(callback));
}

bool ImMicroservice::createGroupReq(const QString& name, Im::Base::GroupType type,
                                    const QList<uint64_t>& memberIds,
                                    ImCallback::CreateGroupCallback callback) {
    Im::User::GroupCreateReq m;
    m.set_groupname(utf8(name));
    m.set_grouptype(type);
    for (uint64_t id : memberIds) m.add_memberids(id);
    return d->send(kCreateGroup, &m, &ImCallback::addCreateGroupCallback, std::move(callback));
}

bool ImMicroservice::deleteGroupReq(uint64_t groupId, ImCallback::StatusCallback callback) {
    Im::User::GroupDeleteReq m;
    m.set_groupid(groupId);
    return d->send(kDeleteGroup, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::modifyGroupReq(uint64_t groupId, Im::Base::GroupStateType state,
                                    const QList<uint64_t>& memberIds, ImCallback::StatusCallback callback) {
    Im::User::GroupModUserReq m;
    m.set_groupid(groupId);
    // One state covers the whole member list, so members that need different states take separate
    // calls.
    m.set_gstate(state);
    for (uint64_t id : memberIds) m.add_memberids(id);
    return d->send(kModifyGroup, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::modifyGroupInfo(uint64_t groupId, const QString& name, uint64_t timestamp,
                                     ImCallback::StatusCallback callback) {
    Im::User::GroupModInfoReq m;
    m.set_groupid(groupId);
    m.set_groupname(utf8(name));
    m.set_timestamp(timestamp);
    return d->send(kModifyGroupInfo, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::getGroupInfo(uint64_t groupId, ImCallback::GetGroupInfoCallback callback) {
    Im::User::GroupGetInfoReq m;
    m.set_groupid(groupId);
    return d->send(kGroupInfo, &m, &ImCallback::addGetGroupInfoCallback, std::move(callback));
}

bool ImMicroservice::getGroupMember(uint64_t groupId, uint64_t timestamp,
                                    ImCallback::GetGroupMemberCallback callback) {
    Im::User::GroupGetMemberReq m;
    m.set_groupid(groupId);
    m.set_timestamp(timestamp);
    return d->send(kGroupMember, &m, &ImCallback::addGetGroupMemberCallback, std::move(callback));
}

bool ImMicroservice::getGroupList(uint64_t timestamp, ImCallback::GetGroupListCallback callback) {
    Im::User::GroupGetListReq m;
    m.set_timestamp(timestamp);
    return d->send(kGroupList, &m, &ImCallback::addGetGroupListCallback, std::move(callback));
}

bool ImMicroservice::sendChatMessage(const Im::ChatMsgData& data, ImCallback::SendChatMsgCallback callback) {
    Im::User::IMMsgData m;
    m.set_msgtype(data.msgtype);
    m.set_content(data.content.toStdString());
    m.set_msgid(data.msgid);
    m.set_fromid(data.fromid);
    // Zero stands for "none" in the receiver, group and meeting ids, and such a field is left out
    // of the body.
    if (data.toid != 0) m.set_toid(data.toid);
    if (data.groupid != 0) m.set_groupid(data.groupid);
    m.set_devicetype(data.devicetype);
    m.set_source(data.source);
    if (data.meetingid != 0) m.set_meetingid(data.meetingid);
    // Set even when it is 0, because the helper keeps the last value. After a message to user 42,
    // a group message with toid 0 would otherwise still carry 42 in its header.
    Im::ImPkgHeaderHelper::instance()->setToUserId(data.toid);
    return d->send(kSendChatMsg, &m, &ImCallback::addSendChatMsgCallback, std::move(callback));
}

bool ImMicroservice::getUnreadMessage(ImCallback::GetChatMsgUnreadCallback callback) {
    return d->send(kUnreadMsg, nullptr, &ImCallback::addGetChatMsgUnreadCallback, std::move(callback));
}

bool ImMicroservice::setUnreadMsg2read(Im::ImMsgSource source, uint64_t fromId,
                                       ImCallback::StatusCallback callback) {
    Im::User::MsgSetUnreadReq m;
    m.set_source(source);
    m.set_fromid(fromId);
    return d->send(kSetUnreadRead, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::getChatMessage(Im::ImMsgSource source, uint64_t fromId, uint64_t msgId, unsigned num,
                                    ImCallback::GetChatMsgDataListCallback callback) {
    Im::User::MsgGetMsgReq m;
    m.set_source(source);
    m.set_fromid(fromId);
    m.set_msgid(msgId);
    m.set_num(num);
    return d->send(kChatMsg, &m, &ImCallback::addGetChatMsgDataListCallback, std::move(callback));
}

// Selects by timestamp, index and count, where getChatMessage() starts from a sender and a message
// id; the answers have the same form.
bool ImMicroservice::getNotifyMessage(Im::ImMsgSource source, uint64_t timestamp, unsigned index,
                                      unsigned num, ImCallback::GetChatMsgDataListCallback callback) {
    Im::User::MsgGetNotifyReq m;
    m.set_source(source);
    m.set_timestamp(timestamp);
    m.set_index(index);
    m.set_num(num);
    return d->send(kNotifyMsg, &m, &ImCallback::addGetChatMsgDataListCallback, std::move(callback));
}

bool ImMicroservice::createMeetingNotify(uint64_t meetingId, const QVector<uint64_t>& memberIds,
                                         unsigned meetingType, ImCallback::StatusCallback callback) {
    Im::User::MeetingCreateReq m;
    m.set_meetingid(meetingId);
    for (uint64_t id : memberIds) m.add_memberids(id);
    m.set_meetingtype(int32_t(meetingType));
    return d->send(kMeetingCreate, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::deleteMeetingNotify(uint64_t meetingId, ImCallback::StatusCallback callback) {
    Im::User::MeetingDeleteReq m;
    m.set_meetingid(meetingId);
    return d->send(kMeetingDelete, &m, &ImCallback::addStatusCallback, std::move(callback));
}

bool ImMicroservice::modifyMeetingMember(uint64_t meetingId, const QVector<uint64_t>& memberIds,
                                         unsigned state, ImCallback::StatusCallback callback) {
    Im::User::MeetingModUserReq m;
    m.set_meetingid(meetingId);
    m.set_mstate(int32_t(state));
    for (uint64_t id : memberIds) m.add_memberids(id);
    return d->send(kMeetingModify, &m, &ImCallback::addStatusCallback, std::move(callback));
}

// The heartbeat is an ordinary request with its own packet id and timeout. If it cannot be sent,
// no callback is filed and this path starts no reconnect.
void ImMicroservice::slt_loseHeartbeat() {
    // The lambda is wrapped explicitly because send() deduces the callback type from both
    // arguments, and a bare lambda would not match the type taken by addStatusCallback.
    d->send(kHeartbeat, nullptr, &ImCallback::addStatusCallback,
            ImCallback::StatusCallback([this](Im::ImResponseStatus s) { d->onHeartbeatAnswer(s); }));
}

void ImMicroservice::slt_requestTimeout(uint32_t packageId, uint16_t commandId) {
    // Tells the rest of the application only; the request's own callback gets its timeout status
    // through call().
    emit ImBizService::instance()->sgl_requestTimeout(packageId, commandId);
}

void ImMicroservice::slt_hostDisconnected() {
    // Without a signed-in user the connection is left down, since there is no session to log in
    // again.
    if (!Im::ImShell::appIsLogin()) return;
    // The timer may start before the flag is set, because its ticks come from the event loop after
    // this slot has returned.
    d->reconnectTimer.start(d->reconnectMs);
    reConnectRules();
}

// Starts the timer without a sign-in check and without setting reconnectBound. The ticks therefore
// have an effect only if reConnectRules() has been called, for instance by an earlier loss.
void ImMicroservice::slt_socketError(QAbstractSocket::SocketError) {
    d->reconnectTimer.start(d->reconnectMs);
}
