// The client of the contact and messaging server. It gives the transport the 38-byte header
// and the protobuf bodies, offers one operation per protocol request, routes every answer to
// the callback of the request it answers, turns the three server pushes into signals of
// ImBizService, sends a heartbeat after a silent period and, while the application is signed
// in, reconnects and logs in again after a loss. Main thread only.
#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <cstdint>

#include "Im.Base.pb.h"
#include "im/ImCallback.h"
#include "im/ImTypes.h"
#include "im/NetworkService.h"

class ImMicroservicePrivate;

class ImMicroservice : public NetworkService {
    Q_OBJECT
public:
    static constexpr int kDefaultReconnectMs = 3000;

    ImMicroservice();
    ~ImMicroservice() override;

    // The transport hooks: the response dispatcher, the request writer and the header reader.
    bool call(uint32_t packetId, uint16_t command, QByteArray& header, QByteArray& body,
              bool timedOut) override;
    bool serialize(uint32_t& packetId, uint16_t& command, google::protobuf::MessageLite* message,
                   QByteArray& out) override;
    bool deserialize(uint32_t& packetId, uint16_t& command, uint32_t& bodyLength,
                     QByteArray& header) override;

    // Keeps the login token (in memory only) and the server address for the connection and
    // every later automatic log-in.
    void setImServerInfo(const QString& token, const QString& host, int port);
    // Keeps the device type; unless connected, drops any connection and starts a new one that
    // already accepts requests, so a log-in sent right after is written once it is up. Before
    // any server address was given nothing is started.
    void init(Im::Base::DeviceType deviceType);
    void cancelFriendImportReq(bool cancel);
    // The interval of the reconnect timer (default 3000 ms).
    void setReconnectTime(int ms);
    // Lets the reconnect timer's ticks run the reconnect step (one step per tick however often
    // this is called).
    void reConnectRules();

    // Request operations. Each returns true when the request went to the socket; the callback
    // then answers it once, with the answer or with status 3 when none came in time. A request
    // not sent leaves nothing behind.
    bool userLoginReq(const QString& token, Im::Base::DeviceType deviceType, bool force,
                      ImCallback::UserLoginCallback callback);
    bool userLoginOutReq(Im::Base::DeviceType deviceType, unsigned logoutType,
                         ImCallback::StatusCallback callback);
    bool queryUserIdByEmail(const QList<QString>& emails, ImCallback::QueryUserIdCallback callback);
    bool queryUserInfo(ImCallback::GetUserInfoCallback callback);
    bool modifyUserInfo(const QString& firstName, const QString& lastName, const QString& timezone,
                        ImCallback::StatusCallback callback);
    bool setUserState(Im::ImUserStateType state, ImCallback::StatusCallback callback);
    bool getUserState(const QList<uint64_t>& userIds, ImCallback::GetUserStateCallback callback);
    // While the cancel flag is set, an import with at least one entry is not sent: the flag is
    // cleared and false returned.
    bool friendImportReq(const QList<Im::FriendImportInfo>& infos, bool force,
                         ImCallback::FriendImportCallback callback);
    bool queryFriendRelation(ImCallback::FriendRelationCallback callback);
    bool modifyFriendRelation(const QList<uint64_t>& userIds, Im::Base::FriendStateType state,
                              ImCallback::FriendModifyRelationCallback callback);
    bool queryFriendInfo(const QList<uint64_t>& userIds, ImCallback::FriendGetInfoCallback callback);
    // Sets the header's to-user id to `userId` for this and every later packet.
    bool modifyFriendInfo(uint64_t userId, const QString& remarkName, ImCallback::StatusCallback callback);
    bool getFriendList(uint64_t timestamp, unsigned index, unsigned num, unsigned ftype,
                       ImCallback::FriendGetListCallback callback);
    bool createGroupReq(const QString& name, Im::Base::GroupType type, const QList<uint64_t>& memberIds,
                        ImCallback::CreateGroupCallback callback);
    bool deleteGroupReq(uint64_t groupId, ImCallback::StatusCallback callback);
    bool modifyGroupReq(uint64_t groupId, Im::Base::GroupStateType state, const QList<uint64_t>& memberIds,
                        ImCallback::StatusCallback callback);
    bool modifyGroupInfo(uint64_t groupId, const QString& name, uint64_t timestamp,
                         ImCallback::StatusCallback callback);
    bool getGroupInfo(uint64_t groupId, ImCallback::GetGroupInfoCallback callback);
    bool getGroupMember(uint64_t groupId, uint64_t timestamp, ImCallback::GetGroupMemberCallback callback);
    bool getGroupList(uint64_t timestamp, ImCallback::GetGroupListCallback callback);
    // Sets the header's to-user id to the record's toid (0 too) for this and every later packet.
    bool sendChatMessage(const Im::ChatMsgData& data, ImCallback::SendChatMsgCallback callback);
    bool getUnreadMessage(ImCallback::GetChatMsgUnreadCallback callback);
    bool setUnreadMsg2read(Im::ImMsgSource source, uint64_t fromId, ImCallback::StatusCallback callback);
    bool getChatMessage(Im::ImMsgSource source, uint64_t fromId, uint64_t msgId, unsigned num,
                        ImCallback::GetChatMsgDataListCallback callback);
    bool getNotifyMessage(Im::ImMsgSource source, uint64_t timestamp, unsigned index, unsigned num,
                          ImCallback::GetChatMsgDataListCallback callback);
    bool createMeetingNotify(uint64_t meetingId, const QVector<uint64_t>& memberIds, unsigned meetingType,
                             ImCallback::StatusCallback callback);
    bool deleteMeetingNotify(uint64_t meetingId, ImCallback::StatusCallback callback);
    bool modifyMeetingMember(uint64_t meetingId, const QVector<uint64_t>& memberIds, unsigned state,
                             ImCallback::StatusCallback callback);

public slots:
    // Sends the heartbeat (command 2); no answer in time while signed in starts reconnecting.
    void slt_loseHeartbeat();
    void slt_requestTimeout(uint32_t packageId, uint16_t commandId);
    void slt_hostDisconnected();
    void slt_socketError(QAbstractSocket::SocketError sockError);

private:
    friend class ImMicroservicePrivate;
    QSharedPointer<ImMicroservicePrivate> d;
};
