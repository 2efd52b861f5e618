/*
 * Offers the instant-messaging requests as plain methods and reports their results as Qt signals.
 * Each request goes to the one ImMicroservice held by the private object, together with a callback
 * that emits the matching signal when the answer arrives. The constructor connects some of these
 * signals to the ImTblDevice store, so the store follows sign-in, friend and state changes without
 * the caller's help. init reads the login settings, sets the server, starts the microservice and
 * signs in, in that order; a forced sign-in has to be requested through setForceLogin beforehand.
 */
#include "im/ImBizService.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "core/config/ConfigRecords.h"
#include "im/ImMicroservice.h"
#include "im/ImShell.h"
#include "im/ImTblDevice.h"
#include "keystone/baselib/WIPHelper.h"
#include "keystone/baselib/WMD5.h"

// Keeps the microservice and the force flag out of the public class, and builds the callbacks that
// lead from a microservice answer back to a signal of the owning service.
class ImBizServicePrivate {
public:
    explicit ImBizServicePrivate(ImBizService* q) : q(q) {}

    // A result callback that emits `signal` with (status == 0[, the reply]).
    ImCallback::StatusCallback toSignal(void (ImBizService::*signal)(bool)) {
        // The callback can run after toSignal has returned, so it captures copies of the service
        // pointer and the signal pointer instead of references to locals. The service must outlive
        // every pending request.
        ImBizService* biz = q;
        return [biz, signal](Im::ImResponseStatus status) {
            emit(biz->*signal)(status == Im::IM_RESPONSE_SUCCESS);
        };
    }
    template <class Message>
    ImCallback::MessageCallback<Message> toSignal(void (ImBizService::*signal)(bool, Message&)) {
        // The reply arrives by value because the signal takes a non-const reference: it binds to
        // the callback's own object, which directly connected receivers then see one after
        // another. The reply is passed on even when the status is a failure, so receivers must
        // check the bool first.
        ImBizService* biz = q;
        return [biz, signal](Im::ImResponseStatus status, Message reply) {
            emit(biz->*signal)(status == Im::IM_RESPONSE_SUCCESS, reply);
        };
    }

    ImBizService* q;
    ImMicroservice m_microservice;
    bool m_forceLogin = false;
};

namespace {

// The contact server address of the settings as text: through UTF-8, at most 1023 bytes, cut
// before a character that would not fit whole.
QString addressText(const std::wstring& wide) {
    // The limit counts UTF-8 bytes, not characters, so the cut is made on the encoded form.
    constexpr int kMaxBytes = 1023;
    QByteArray utf8 = QString::fromStdWString(wide).toUtf8();
    if (utf8.size() > kMaxBytes) {
        // Index 1023 is the first byte to be dropped. If it is a continuation byte, the loop steps
        // back to the character's lead byte, and the cut removes that too: a three-byte character
        // at 1022 to 1024 gives end 1022, so 1022 bytes remain.
        int end = kMaxBytes;
        while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
        utf8.truncate(end);
    }
    return QString::fromUtf8(utf8);
}

// The bytes of `text` up to its first NUL, as the configuration's 8-bit texts are read.
std::string untilNul(const std::string& text) {
    return std::string(text.c_str());
}

}  // namespace

// Registers the signal types, then makes the private object, then connects the store, so that all
// of this is in place before the first request can be answered.
ImBizService::ImBizService() : QObject(nullptr), d(nullptr) {
    // The value types of the signals, by the names the signals declare them with, so that
    // queued connections and signal spies can carry them.
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint16_t>("uint16_t");
    qRegisterMetaType<Im::ImResponseStatus>("Im::ImResponseStatus");
    qRegisterMetaType<Im::User::UserLoginRsp>("Im::User::UserLoginRsp");
    qRegisterMetaType<Im::Base::FriendStateType>("Im::Base::FriendStateType");
    d = new ImBizServicePrivate(this);

    connect(this, &ImBizService::sgl_userLoginOut, this, [](bool sucess) {
        if (!sucess) qDebug() << "login out Im server failed.";
    });
    // This runs while instance() is still initialising its static, so creating the store must not
    // call ImBizService::instance() again. The connections use Qt's automatic type: the slot runs
    // at once if the signal is emitted on the store's thread, otherwise it is queued there.
    ImTblDevice* store = ImTblDevice::instance();
    connect(this, &ImBizService::sgl_userLogin, store, &ImTblDevice::slot_userLogin);
    connect(this, &ImBizService::sgl_getFriendList, store, &ImTblDevice::slot_getFriendList);
    connect(this, &ImBizService::sgl_getUserState, store, &ImTblDevice::slot_getUserState);
    connect(this, &ImBizService::sgl_userSyncState, store, &ImTblDevice::slot_userSyncState);
    connect(this, &ImBizService::sgl_modifyFriendRelation, store, &ImTblDevice::slot_modifyFriendRelation);
    connect(this, &ImBizService::sgl_userKicked, store, &ImTblDevice::slot_userKicked);
}

ImBizService::~ImBizService() {
    delete d;
}

// The first call constructs the service, and the thread making it becomes the service's QObject
// thread. Later calls return the same pointer.
ImBizService* ImBizService::instance() {
    // Never destroyed: receivers may still be connected when the process ends.
    static ImBizService* const service = new ImBizService;
    return service;
}

// The pointer refers into the private object and stays valid as long as the service. Requests made
// through it directly use the caller's own callbacks, so the signals here are not emitted for
// them.
ImMicroservice* ImBizService::microservice() {
    return &d->m_microservice;
}

// Neither unreadable settings nor an address that cannot be split ends the sequence: the first is
// logged, the second shown in a message box if a shell exists, and the sign-in is still attempted.
void ImBizService::init() {
    LoginParam login;
    if (!Im::ImShell::readLoginParam(login)) qDebug() << "ImBizService::init: no login settings";
    const QString address = addressText(login.ImServiceAddr);
    std::string host;
    int port = -1;
    // A parsed port of 70000, for example, is handed on as 0; cut to 16 bits it would have become
    // 4464.
    if (WBASELIB::SplitHostPort(address.toStdString(), &host, &port)) {
        // What is no port goes on as 0, never cut to 16 bits into another port.
        d->m_microservice.setImServerInfo(QString::fromLatin1(md5EncodeLoginPsd().c_str()),
                                          QString::fromStdString(host),
                                          WBASELIB::IsPortNumber(port) ? port : 0);
    } else if (Im::ImShell* shell = Im::ImShell::instance()) {
        shell->messageBoxInfomation(QCoreApplication::translate("ImBizService", "Korvani"),
                                    QCoreApplication::translate("ImBizService", "设置IM服务信息失败"),
                                    QCoreApplication::translate("QObject", "确定"));
    }
    d->m_microservice.init(Im::Base::DEVICE_TYPE_3);
    userLogin(QString::fromLatin1(md5EncodeLoginPsd().c_str()), Im::Base::DEVICE_TYPE_3, d->m_forceLogin);
    // The force flag serves one sign-in only. Without this reset, every later init would force its
    // way in as well.
    d->m_forceLogin = false;
}

// Reads the settings afresh on each call and returns the sign-in token, so callers need not keep
// the password themselves.
std::string ImBizService::md5EncodeLoginPsd() {
    LoginParam login;
    Im::ImShell::readLoginParam(login);
    std::string token;
    if (login.IsNeedMD5Encode) {
        token = WBASELIB::MD5Encode(login.UserPwd.c_str());
    } else {
        // The setting already holds the password's digest (a sign-in from a web link stores
        // it so); hashing it again would give a token the server never accepts.
        token = untilNul(login.UserPwd);
        // Lower-casing makes a digest stored as "A1B2" give the same token as "a1b2". The unsigned
        // char parameter matters, because tolower is undefined for negative char values.
        std::transform(token.begin(), token.end(), token.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
    }
    // The copy of the password goes no further than this call.
    std::fill(login.UserPwd.begin(), login.UserPwd.end(), '\0');
    return token;
}

void ImBizService::setForceLogin(bool force) {
    d->m_forceLogin = force;
}

// A request the microservice does not take is still reported through sgl_userLogin, with a made-up
// reply of code 1, before the method returns false. Callers therefore get both the signal and the
// return value for one refusal, and should act on only one of them. The other requests here emit
// nothing themselves in that case.
bool ImBizService::userLogin(QString token, Im::Base::DeviceType deviceType, bool force) {
    const auto answered = [this](Im::ImResponseStatus status, Im::User::UserLoginRsp reply) {
        // The bool reflects only the response status; the code inside the reply is passed along
        // unread.
        emit sgl_userLogin(status == Im::IM_RESPONSE_SUCCESS, reply, false);
    };
    if (d->m_microservice.userLoginReq(token, deviceType, force, answered)) return true;
    Im::User::UserLoginRsp refused;
    refused.set_code(1);
    emit sgl_userLogin(false, refused, false);
    return false;
}

void ImBizService::cancelFriendImportReq(bool cancel) {
    d->m_microservice.cancelFriendImportReq(cancel);
}

// As with the requests below, the return value is the microservice's own, and the outcome comes
// separately through the signal. For this one, the constructor's handler logs a failure.
bool ImBizService::userLoginOut(Im::Base::DeviceType deviceType, uint32_t logoutType) {
    return d->m_microservice.userLoginOutReq(deviceType, logoutType,
                                             d->toSignal(&ImBizService::sgl_userLoginOut));
}

bool ImBizService::queryUserIdByEmail(QList<QString>& emails) {
    return d->m_microservice.queryUserIdByEmail(emails, d->toSignal(&ImBizService::sgl_queryUserIdByEmail));
}

bool ImBizService::queryUserInfo() {
    return d->m_microservice.queryUserInfo(d->toSignal(&ImBizService::sgl_queryUserInfo));
}

bool ImBizService::modifyUserInfo(QString& firstName, QString& lastName, QString& timeZone) {
    return d->m_microservice.modifyUserInfo(firstName, lastName, timeZone,
                                            d->toSignal(&ImBizService::sgl_modifyUserInfo));
}

bool ImBizService::getUserState(QList<uint64_t> userIds) {
    return d->m_microservice.getUserState(userIds, d->toSignal(&ImBizService::sgl_getUserState));
}

bool ImBizService::setUserState(Im::ImUserStateType state) {
    return d->m_microservice.setUserState(state, d->toSignal(&ImBizService::sgl_userSetState));
}

// Unlike most results here, the signal carries the full status instead of a bool. `last` is not
// sent to the microservice; it is only echoed to the receivers, so they can recognise the answer
// to the final batch.
bool ImBizService::friendImport(QList<Im::FriendImportInfo> infos, bool force, bool last) {
    return d->m_microservice.friendImportReq(
        infos, force, [this, last](Im::ImResponseStatus status, Im::User::FriendImportRsp reply) {
            emit sgl_friendImport(status, reply, last);
        });
}

bool ImBizService::queryFriendRelation() {
    return d->m_microservice.queryFriendRelation(d->toSignal(&ImBizService::sgl_queryFriendRelation));
}

// The requested state is captured and emitted with the reply, which lets the store's slot know
// which change was answered. One state applies to the whole list, so different states need
// separate calls.
bool ImBizService::modifyFriendRelation(QList<uint64_t> userIds, Im::Base::FriendStateType state) {
    return d->m_microservice.modifyFriendRelation(
        userIds, state, [this, state](Im::ImResponseStatus status, Im::User::FriendModRelationRsp reply) {
            emit sgl_modifyFriendRelation(status == Im::IM_RESPONSE_SUCCESS, reply, state);
        });
}

bool ImBizService::queryFriendInfo(QList<uint64_t> userIds) {
    return d->m_microservice.queryFriendInfo(userIds, d->toSignal(&ImBizService::sgl_queryFriendInfo));
}

bool ImBizService::modifyFriendInfo(uint64_t userId, QString remarkName) {
    return d->m_microservice.modifyFriendInfo(userId, remarkName,
                                              d->toSignal(&ImBizService::sgl_modifyFriendInfo));
}

// Makes a single request; fetching further pages by `index` and `num` is up to the caller. The
// answer also reaches the store through the constructor's connection.
bool ImBizService::getFriendList(uint64_t timestamp, uint32_t index, uint32_t num, uint32_t ftype) {
    return d->m_microservice.getFriendList(timestamp, index, num, ftype,
                                           d->toSignal(&ImBizService::sgl_getFriendList));
}

// The constructor connects none of the group signals to the store, so whoever needs a group result
// has to connect to its signal before making the request.
bool ImBizService::createGroup(QString& name, Im::Base::GroupType type, QList<uint64_t> memberIds) {
    return d->m_microservice.createGroupReq(name, type, memberIds,
                                            d->toSignal(&ImBizService::sgl_createGroup));
}

bool ImBizService::deleteGroup(uint64_t groupId) {
    return d->m_microservice.deleteGroupReq(groupId, d->toSignal(&ImBizService::sgl_deleteGroup));
}

// The single `state` covers all of memberIds, and it is not repeated in the signal.
bool ImBizService::modifyGroupMember(uint64_t groupId, Im::Base::GroupStateType state,
                                     QList<uint64_t> memberIds) {
    return d->m_microservice.modifyGroupReq(groupId, state, memberIds,
                                            d->toSignal(&ImBizService::sgl_modifyGroupMember));
}

bool ImBizService::modifyGroupInfo(uint64_t groupId, QString& name, uint64_t timestamp) {
    return d->m_microservice.modifyGroupInfo(groupId, name, timestamp,
                                             d->toSignal(&ImBizService::sgl_modifyGroupInfo));
}

bool ImBizService::getGroupInfo(uint64_t groupId) {
    return d->m_microservice.getGroupInfo(groupId, d->toSignal(&ImBizService::sgl_getGroupInfo));
}

bool ImBizService::getGroupMember(uint64_t groupId, uint64_t timestamp) {
    return d->m_microservice.getGroupMember(groupId, timestamp,
                                            d->toSignal(&ImBizService::sgl_getGroupMember));
}

bool ImBizService::getGroupList(uint64_t timestamp) {
    return d->m_microservice.getGroupList(timestamp, d->toSignal(&ImBizService::sgl_getGroupList));
}

bool ImBizService::sendChatMessage(Im::ChatMsgData& data) {
    return d->m_microservice.sendChatMessage(data, d->toSignal(&ImBizService::sgl_sendChatMsg));
}

bool ImBizService::getUnreadMessage() {
    return d->m_microservice.getUnreadMessage(d->toSignal(&ImBizService::sgl_getUnreadMsg));
}

bool ImBizService::setUnreadMsg2read(Im::ImMsgSource source, uint64_t fromId) {
    return d->m_microservice.setUnreadMsg2read(source, fromId,
                                               d->toSignal(&ImBizService::sgl_setUnreadMsg2read));
}

// The signal adds neither `source` nor `fromId`, so a receiver with several requests open has only
// the reply to tell the answers apart.
bool ImBizService::getChatMessage(Im::ImMsgSource source, uint64_t fromId, uint64_t msgId, uint32_t count) {
    return d->m_microservice.getChatMessage(source, fromId, msgId, count,
                                            d->toSignal(&ImBizService::sgl_getChatMsg));
}

bool ImBizService::getNotifyMessage(Im::ImMsgSource source, uint64_t timestamp, uint32_t index,
                                    uint32_t count) {
    return d->m_microservice.getNotifyMessage(source, timestamp, index, count,
                                              d->toSignal(&ImBizService::sgl_getNotifyMsg));
}

// The member list is a QVector taken by non-const reference, whereas the friend and group calls
// take a QList by value; a caller needs a named vector here, not a temporary.
bool ImBizService::createMeetingNotify(uint64_t meetingId, QVector<uint64_t>& memberIds,
                                       uint32_t meetingType) {
    return d->m_microservice.createMeetingNotify(meetingId, memberIds, meetingType,
                                                 d->toSignal(&ImBizService::sgl_createMeetingNotify));
}

bool ImBizService::deleteMeetingNotify(uint64_t meetingId) {
    return d->m_microservice.deleteMeetingNotify(meetingId,
                                                 d->toSignal(&ImBizService::sgl_deleteMeetingNotify));
}

// `state` applies to every listed member, so members who need different states take one call per
// state.
bool ImBizService::modifyMeetingMember(uint64_t meetingId, QVector<uint64_t>& memberIds, uint32_t state) {
    return d->m_microservice.modifyMeetingMember(meetingId, memberIds, state,
                                                 d->toSignal(&ImBizService::sgl_modifyMeetingMember));
}
