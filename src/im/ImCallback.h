// The table through which the contact protocol's results reach whoever asked for them. A
// request's callback waits under its answer command and its packet id, answers exactly that
// request once (its answer, or status 3 when it timed out) and is then gone; an answer that no
// request waits for is logged and dropped. The handlers of the server's pushes are kept by
// command alone and stay. Main thread only.
#pragma once

#include <QByteArray>
#include <QSharedPointer>

#include <cstdint>
#include <functional>

#include "Im.User.pb.h"
#include "im/ImTypes.h"

class ImCallbackPrivate;

class ImCallback {
public:
    using StatusCallback = std::function<void(Im::ImResponseStatus)>;
    using ServerCallback = std::function<void(uint16_t, Im::ImResponseStatus, const QByteArray&)>;
    template <class Message>
    using MessageCallback = std::function<void(Im::ImResponseStatus, Message)>;

    using UserLoginCallback = MessageCallback<Im::User::UserLoginRsp>;
    using QueryUserIdCallback = MessageCallback<Im::User::UserQueryIdRsp>;
    using GetUserInfoCallback = MessageCallback<Im::User::UserGetInfoRsp>;
    using GetUserStateCallback = MessageCallback<Im::User::UserStateInfos>;
    using FriendImportCallback = MessageCallback<Im::User::FriendImportRsp>;
    using FriendRelationCallback = MessageCallback<Im::User::FriendGetRelationRsp>;
    using FriendModifyRelationCallback = MessageCallback<Im::User::FriendModRelationRsp>;
    using FriendGetInfoCallback = MessageCallback<Im::User::FriendGetInfoRsp>;
    using FriendGetListCallback = MessageCallback<Im::User::FriendGetListRsp>;
    using CreateGroupCallback = MessageCallback<Im::User::GroupCreateRsp>;
    using GetGroupInfoCallback = MessageCallback<Im::User::GroupGetInfoRsp>;
    using GetGroupMemberCallback = MessageCallback<Im::User::GroupGetMemberRsp>;
    using GetGroupListCallback = MessageCallback<Im::User::GroupGetListRsp>;
    using SendChatMsgCallback = MessageCallback<Im::User::IMMsgData>;
    using GetChatMsgUnreadCallback = MessageCallback<Im::User::MsgGetUnreadRsp>;
    using GetChatMsgDataListCallback = MessageCallback<Im::User::IMMsgDataList>;

    ImCallback();

    // Pushes: one handler per command, replaced by a later registration, never removed.
    void registerServerCallback(uint16_t command, ServerCallback callback);
    // Hands (command, status, body) unchanged to the push handler; false when there is none.
    bool callServerCallback(uint16_t command, Im::ImResponseStatus status, const QByteArray& body);

    // Every add stores the callback of the request with `packetId` under its answer command,
    // replacing one stored under the same pair. Every call takes the callback waiting under
    // (command, packetId) out of the table and invokes it, and answers false, with a log
    // line, when none waits. The typed calls decode `body` first: a body that does not decode
    // reaches the callback with what was decoded and, in place of success, status 1.
    // A callback may add callbacks, including for its own command, while it runs.
    void addStatusCallback(uint16_t command, uint32_t packetId, StatusCallback callback);
    bool callStatusCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status);

    void addUserLoginCallback(uint16_t command, uint32_t packetId, UserLoginCallback callback);
    bool callUserLoginCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                               const QByteArray& body);
    void addQueryUserIdCallback(uint16_t command, uint32_t packetId, QueryUserIdCallback callback);
    bool callQueryUserIdCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                 const QByteArray& body);
    void addGetUserInfoCallback(uint16_t command, uint32_t packetId, GetUserInfoCallback callback);
    bool callQueryUserInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                   const QByteArray& body);
    void addGetUserStateCallback(uint16_t command, uint32_t packetId, GetUserStateCallback callback);
    bool callQueryUserStateCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                    const QByteArray& body);
    void addFriendImportCallback(uint16_t command, uint32_t packetId, FriendImportCallback callback);
    bool callFriendImportCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                  const QByteArray& body);
    void addFriendRelationCallback(uint16_t command, uint32_t packetId, FriendRelationCallback callback);
    bool callFriendRelationCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                    const QByteArray& body);
    void addFriendModifyRelationCallback(uint16_t command, uint32_t packetId,
                                         FriendModifyRelationCallback callback);
    bool callFriendModifyRelationCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                          const QByteArray& body);
    void addFriendGetInfoCallback(uint16_t command, uint32_t packetId, FriendGetInfoCallback callback);
    bool callFriendGetInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                   const QByteArray& body);
    void addFriendGetListCallback(uint16_t command, uint32_t packetId, FriendGetListCallback callback);
    bool callFriendGetListCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                   const QByteArray& body);
    void addCreateGroupCallback(uint16_t command, uint32_t packetId, CreateGroupCallback callback);
    bool callCreateGroupCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                 const QByteArray& body);
    void addGetGroupInfoCallback(uint16_t command, uint32_t packetId, GetGroupInfoCallback callback);
    bool callGetGroupInfoCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                  const QByteArray& body);
    void addGetGroupMemberCallback(uint16_t command, uint32_t packetId, GetGroupMemberCallback callback);
    bool callGetGroupMemberCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                    const QByteArray& body);
    void addGetGroupListCallback(uint16_t command, uint32_t packetId, GetGroupListCallback callback);
    bool callGetGroupListCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                  const QByteArray& body);
    void addSendChatMsgCallback(uint16_t command, uint32_t packetId, SendChatMsgCallback callback);
    bool callSendChatMsgCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                 const QByteArray& body);
    void addGetChatMsgUnreadCallback(uint16_t command, uint32_t packetId, GetChatMsgUnreadCallback callback);
    bool callGetChatMsgUnreadCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                      const QByteArray& body);
    void addGetChatMsgDataListCallback(uint16_t command, uint32_t packetId,
                                       GetChatMsgDataListCallback callback);
    bool callGetChatMsgDataListCallback(uint16_t command, uint32_t packetId, Im::ImResponseStatus status,
                                        const QByteArray& body);

private:
    QSharedPointer<ImCallbackPrivate> d;
};
