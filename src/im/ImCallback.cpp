/*
 * Keeps the callbacks of open requests in one table per reply type, and the push handlers in a
 * table of their own. An add function files a callback under answer command and packet id; the
 * matching call function takes it out, decodes the body into the table's message type and runs it
 * with the status. callMessage does this for every typed reply, so those public functions only
 * pick a table and its log name. The add must come before the answer is handed in, or the answer
 * finds nothing and is dropped. The tables have no lock.
 */
#include "im/ImCallback.h"

#include <QDebug>
#include <QHash>

#include <string>
#include <type_traits>
#include <utility>

#include "im/ImPkgHelper.h"

namespace {

// The callbacks waiting for answers of one kind: answer command -> packet id -> callback.
template <class Callback>
class Waiting {
public:
    // operator[] creates the command's inner table on first use. insert overwrites: a second
    // callback under the same pair discards the first, which then never runs, so a packet id must
    // not be reused for a command while its request is open.
    void add(uint16_t command, uint32_t packetId, Callback callback) {
        byCommand_[command].insert(packetId, std::move(callback));
    }

    // Moves the callback out of the table, so that it runs to its end whatever the table
    // meanwhile becomes; false when none waits under the pair.
    bool take(uint16_t command, uint32_t packetId, Callback& out) {
        // find, unlike operator[], creates nothing, so answers with unknown commands do not grow
        // the table. With callbacks under (10, 7) and (10, 8), take(10, 7) yields the first and
        // leaves the second; a repeated take(10, 7) returns false.
        auto c = byCommand_.find(command);
        if (c == byCommand_.end()) return false;
        auto p = c.value().find(packetId);
        if (p == c.value().end()) return false;
        out = std::move(p.value());
        // p points into the inner table, so the move has to come before this erase. An inner table
        // that becomes empty stays and serves the next add for its command.
        c.value().erase(p);
        return true;
    }

private:
    // Packet ids are looked up only within their command, so an answer with the right id but
    // another command does not match.
    QHash<uint16_t, QHash<uint32_t, Callback>> byCommand_;
};

// The table's name is logged because the same pair may be waiting in a different table.
void logNotWaiting(const char* mapName, uint16_t command, uint32_t packetId) {
    qDebug().nospace().noquote() << mapName << " cannot find status by commandId:" << command
                                 << " packetId:" << packetId;
}

// "Im.User.UserQueryIdRsp" -> "UserQueryIdRsp".
std::string shortName(const google::protobuf::MessageLite& message) {
    const std::string full = message.GetTypeName();
    // The last dot counts: it is at index 7 in the example, so the result starts at index 8. A
    // name without a package is returned whole.
    const size_t dot = full.rfind('.');
    return dot == std::string::npos ? full : full.substr(dot + 1);
}

// Message is deduced from the callback type of the table passed in, so the choice of table alone
// fixes how the body is decoded. The result tells whether the request was known, not whether it
// succeeded: it is true even if the body could not be read or the stored callback is empty.
template <class Message>
bool callMessage(Waiting<ImCallback::MessageCallback<Message>>& map, const char* mapName, uint16_t command,
                 uint32_t packetId, Im::ImResponseStatus status, const QByteArray& body) {
    ImCallback::MessageCallback<Message> callback;
    // Taking comes before decoding, so an unreadable body still uses up the request and its
    // callback still gets one result.
    if (!map.take(command, packetId, callback)) {
        logNotWaiting(mapName, command, packetId);
        return false;
    }
    Message message;
    if (!ImPkgHelper::parsePkgRspBody(message, body)) {
        // Both branches are compiled for every Message, so each must be valid for all reply types.
        // Only a sign-in reply is logged with its bytes; for the others the type name has to do.
        if (std::is_same<Message, Im::User::UserLoginRsp>::value)
            qDebug().noquote() << "parse UserLoginRsp failed" << body.toHex(' ');
        else
            qDebug().nospace().noquote() << "parse User::" << shortName(message).c_str() << " failed";
        // An answer the client cannot read is no success, whatever its header said; a
        // failure status the header gave (or the time-out's 3) stays as it is.
        if (status == Im::IM_RESPONSE_SUCCESS) status = Im::IM_RESPONSE_FAILURE;
    }
    // An empty std::function would throw when called, so it is skipped. The callback gets neither
    // command nor packet id; whatever it needs to recognise its request it must capture.
    if (callback) callback(status, std::move(message));
    return true;
}

}  // namespace

// Holds one table per reply type, because a callback's signature names its message. Commands
// answered by the same message type share a table and are kept apart by the command key. A new
// reply type needs a field here and an add and call pair that both use it.
class ImCallbackPrivate {
public:
    explicit ImCallbackPrivate(ImCallback* q) : q(q) {}

    ImCallback* q;
    // For answers of which only the status is passed on; no body is decoded.
    Waiting<ImCallback::StatusCallback> m_statusCallback;
    Waiting<ImCallback::UserLoginCallback> m_userLoginCallback;
    // Keyed by command alone, and read without being emptied, so a handler serves every later push
    // of its command.
    QHash<uint16_t, ImCallback::ServerCallback> m_serverCallback;
    Waiting<ImCallback::QueryUserIdCallback> m_queryUserCallback;
    Waiting<ImCallback::GetUserInfoCallback> m_queryUserInfoCallback;
    Waiting<ImCallback::GetUserStateCallback> m_queryUserStateCallback;
    Waiting<ImCallback::FriendImportCallback> m_friendImportCallback;
    Waiting<ImCallback::FriendRelationCallback> m_friendRelationCallback;
    Waiting<ImCallback::FriendModifyRelationCallback> m_friendModifyRelationCallback;
    Waiting<ImCallback::FriendGetInfoCallback> m_friendGetInfoCallback;
    Waiting<ImCallback::FriendGetListCallback> m_friendGetListCallback;
    Waiting<ImCallback::CreateGroupCallback> m_groupCreateCallback;
    Waiting<ImCallback::GetGroupInfoCallback> m_groupGetInfoCallback;
    Waiting<ImCallback::GetGroupMemberCallback> m_groupGetMemberCallback;
    Waiting<ImCallback::GetGroupListCallback> m_groupGetListCallback;
    Waiting<ImCallback::SendChatMsgCallback> m_imChatMsgCallback;
    Waiting<ImCallback::GetChatMsgUnreadCallback> m_imChatMsgUnreadCallback;
    Waiting<ImCallback::GetChatMsgDataListCallback> m_imChatMsgDataListCallback;
};

// Copies of an ImCallback share one set of tables, which lives until the last copy is gone.
// ImCallbackPrivate is complete here, which creating the shared pointer requires.
ImCallback::ImCallback() : d(new ImCallbackPrivate(this)) {}

void ImCallback::registerServerCallback(uint16_t command, ServerCallback callback) {
    d->m_serverCallback.insert(command, std::move(callback));
}

// The body goes on undecoded, so a handler parses it itself and decides what an unreadable one
// means; the status is not adjusted here as callMessage does.
bool ImCallback::callServerCallback(uint16_t command, Im::ImResponseStatus status, const QByteArray& body) {
    const auto it = d->m_serverCallback.constFind(command);
    if (it == d->m_serverCallback.constEnd()) {
        qDebug().nospace() << "m_serverCallback cannot find commandId :" << command;
        return false;
    }
    // A copy: the handler may replace itself while it runs.
    const ServerCallback callback = it.value();
    // The command is passed on so that one handler can be registered for several commands and tell
    // them apart. An empty handler counts as found: nothing runs and the result is true.
    if (callback) callback(command, status, body);
    return true;
}

void ImCallback::addStatusCallback(uint16_t command, uint32_t packetId, StatusCallback callback) {
    d->m_statusCallback.add(command, packetId, std::move(callback));
}

// The callback leaves the table before it runs, so a second answer, or a time-out reported after
// the answer, finds nothing and returns false. The status reaches the callback exactly as given.
bool ImCallback::callStatusCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status) {
    StatusCallback callback;
    if (!d->m_statusCallback.take(command, packetId, callback)) {
        logNotWaiting("m_statusCallback", command, packetId);
        return false;
    }
    if (callback) callback(status);
    return true;
}

void ImCallback::addUserLoginCallback(uint16_t command, uint32_t packetId, UserLoginCallback callback) {
    d->m_userLoginCallback.add(command, packetId, std::move(callback));
}
// The reply is decoded whatever the status is, so the callback can also read fields that came with
// a failed sign-in.
bool ImCallback::callUserLoginCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                       const QByteArray& body) {
    return callMessage(d->m_userLoginCallback, "m_userLoginCallback", command, packetId, status, body);
}

void ImCallback::addQueryUserIdCallback(uint16_t command, uint32_t packetId, QueryUserIdCallback callback) {
    d->m_queryUserCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callQueryUserIdCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                         const QByteArray& body) {
    return callMessage(d->m_queryUserCallback, "m_queryUserCallback", command, packetId, status, body);
}

// Its counterpart is callQueryUserInfoCallback; the names differ, but both use the same table.
void ImCallback::addGetUserInfoCallback(uint16_t command, uint32_t packetId, GetUserInfoCallback callback) {
    d->m_queryUserInfoCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callQueryUserInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                           const QByteArray& body) {
    return callMessage(d->m_queryUserInfoCallback, "m_queryUserInfoCallback", command, packetId, status,
                       body);
}

// Its counterpart is callQueryUserStateCallback, on the same table.
void ImCallback::addGetUserStateCallback(uint16_t command, uint32_t packetId, GetUserStateCallback callback) {
    d->m_queryUserStateCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callQueryUserStateCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                            const QByteArray& body) {
    return callMessage(d->m_queryUserStateCallback, "m_queryUserStateCallback", command, packetId, status,
                       body);
}

void ImCallback::addFriendImportCallback(uint16_t command, uint32_t packetId, FriendImportCallback callback) {
    d->m_friendImportCallback.add(command, packetId, std::move(callback));
}
// The callback sees the status itself: a time-out's 3 stays 3 whether or not the body can be read,
// while 0 with an unreadable body becomes 1.
bool ImCallback::callFriendImportCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                          const QByteArray& body) {
    return callMessage(d->m_friendImportCallback, "m_friendImportCallback", command, packetId, status, body);
}

void ImCallback::addFriendRelationCallback(uint16_t command, uint32_t packetId,
                                           FriendRelationCallback callback) {
    d->m_friendRelationCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callFriendRelationCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                            const QByteArray& body) {
    return callMessage(d->m_friendRelationCallback, "m_friendRelationCallback", command, packetId, status,
                       body);
}

void ImCallback::addFriendModifyRelationCallback(uint16_t command, uint32_t packetId,
                                                 FriendModifyRelationCallback callback) {
    d->m_friendModifyRelationCallback.add(command, packetId, std::move(callback));
}
// Separate from the relation query, whose reply is another message type: a callback added through
// one pair is not found through the other, even under the same command and packet id.
bool ImCallback::callFriendModifyRelationCallback(uint16_t command, uint32_t packetId,
                                                  Im::ImResponseStatus status, const QByteArray& body) {
    return callMessage(d->m_friendModifyRelationCallback, "m_friendModifyRelationCallback", command, packetId,
                       status, body);
}

void ImCallback::addFriendGetInfoCallback(uint16_t command, uint32_t packetId,
                                          FriendGetInfoCallback callback) {
    d->m_friendGetInfoCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callFriendGetInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                           const QByteArray& body) {
    return callMessage(d->m_friendGetInfoCallback, "m_friendGetInfoCallback", command, packetId, status,
                       body);
}

void ImCallback::addFriendGetListCallback(uint16_t command, uint32_t packetId,
                                          FriendGetListCallback callback) {
    d->m_friendGetListCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callFriendGetListCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                           const QByteArray& body) {
    return callMessage(d->m_friendGetListCallback, "m_friendGetListCallback", command, packetId, status,
                       body);
}

void ImCallback::addCreateGroupCallback(uint16_t command, uint32_t packetId, CreateGroupCallback callback) {
    d->m_groupCreateCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callCreateGroupCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                         const QByteArray& body) {
    return callMessage(d->m_groupCreateCallback, "m_groupCreateCallback", command, packetId, status, body);
}

void ImCallback::addGetGroupInfoCallback(uint16_t command, uint32_t packetId, GetGroupInfoCallback callback) {
    d->m_groupGetInfoCallback.add(command, packetId, std::move(callback));
}
// Group creation, info, members and list each have their own table, so equal packet ids among them
// cannot collide.
bool ImCallback::callGetGroupInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                          const QByteArray& body) {
    return callMessage(d->m_groupGetInfoCallback, "m_groupGetInfoCallback", command, packetId, status, body);
}

void ImCallback::addGetGroupMemberCallback(uint16_t command, uint32_t packetId,
                                           GetGroupMemberCallback callback) {
    d->m_groupGetMemberCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callGetGroupMemberCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                            const QByteArray& body) {
    return callMessage(d->m_groupGetMemberCallback, "m_groupGetMemberCallback", command, packetId, status,
                       body);
}

void ImCallback::addGetGroupListCallback(uint16_t command, uint32_t packetId, GetGroupListCallback callback) {
    d->m_groupGetListCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callGetGroupListCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                          const QByteArray& body) {
    return callMessage(d->m_groupGetListCallback, "m_groupGetListCallback", command, packetId, status, body);
}

void ImCallback::addSendChatMsgCallback(uint16_t command, uint32_t packetId, SendChatMsgCallback callback) {
    d->m_imChatMsgCallback.add(command, packetId, std::move(callback));
}
// A true result only says that a callback waited for this answer; whether the sending succeeded is
// in the status the callback gets.
bool ImCallback::callSendChatMsgCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                         const QByteArray& body) {
    return callMessage(d->m_imChatMsgCallback, "m_imChatMsgCallback", command, packetId, status, body);
}

void ImCallback::addGetChatMsgUnreadCallback(uint16_t command, uint32_t packetId,
                                             GetChatMsgUnreadCallback callback) {
    d->m_imChatMsgUnreadCallback.add(command, packetId, std::move(callback));
}
bool ImCallback::callGetChatMsgUnreadCallback(uint16_t command, uint32_t packetId,
                                              Im::ImResponseStatus status, const QByteArray& body) {
    return callMessage(d->m_imChatMsgUnreadCallback, "m_imChatMsgUnreadCallback", command, packetId, status,
                       body);
}

void ImCallback::addGetChatMsgDataListCallback(uint16_t command, uint32_t packetId,
                                               GetChatMsgDataListCallback callback) {
    d->m_imChatMsgDataListCallback.add(command, packetId, std::move(callback));
}
// Replies that carry a message list share this table whatever the request was, so the command must
// be the one the callback was stored under; a matching packet id alone is not enough.
bool ImCallback::callGetChatMsgDataListCallback(uint16_t command, uint32_t packetId,
                                                Im::ImResponseStatus status, const QByteArray& body) {
    return callMessage(d->m_imChatMsgDataListCallback, "m_imChatMsgDataListCallback", command, packetId,
                       status, body);
}
