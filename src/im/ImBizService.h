// The one entry of the rest of the client into the contact and messaging client: it owns
// the protocol client, signs in after every web sign-in, offers one operation per request and
// lets every result, push and request time-out leave as one signal. Every result signal
// carries `sucess` = (status == 0), except sgl_friendImport, which carries the status itself.
// A message parameter refers to a copy that lives only during the emission; receivers copy
// what they keep. Main thread only: created on first use there and never destroyed.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <string>

#include "Im.Base.pb.h"
#include "Im.User.pb.h"
#include "im/ImTypes.h"

class ImBizServicePrivate;
class ImMicroservice;

class ImBizService : public QObject {
    Q_OBJECT
public:
    static ImBizService* instance();

    // Reads the contact server's address from the login settings, connects and signs in
    // (with force when setForceLogin(true) came before; the flag is then cleared). An address
    // without ':' is reported in a box and the address the client already had is used.
    void init();
    // The sign-in token: the MD5 digest of the stored password as 32 lower-case hex digits,
    // or the stored digest itself when the settings hold one. Computed afresh on every call,
    // never logged.
    std::string md5EncodeLoginPsd();
    void setForceLogin(bool force);
    // Sends the sign-in; its answer (or time-out) comes as sgl_userLogin(.., false). When it
    // cannot be sent, sgl_userLogin(false, code 1, false) is emitted before false is returned.
    bool userLogin(QString token, Im::Base::DeviceType deviceType, bool force);
    // While set, the next friendImport with at least one entry is dropped (false, no signal)
    // and the flag cleared.
    void cancelFriendImportReq(bool cancel);

    // The requests. Each returns true when the request went out; its result signal follows
    // once, with the answer or, after the time-out, with false (status 3) and an empty reply.
    bool userLoginOut(Im::Base::DeviceType deviceType, uint32_t logoutType);
    bool queryUserIdByEmail(QList<QString>& emails);
    bool queryUserInfo();
    bool modifyUserInfo(QString& firstName, QString& lastName, QString& timeZone);
    bool getUserState(QList<uint64_t> userIds);
    bool setUserState(Im::ImUserStateType state);
    // `last` comes back unchanged in sgl_friendImport.
    bool friendImport(QList<Im::FriendImportInfo> infos, bool force, bool last);
    bool queryFriendRelation();
    // `state` comes back unchanged in sgl_modifyFriendRelation.
    bool modifyFriendRelation(QList<uint64_t> userIds, Im::Base::FriendStateType state);
    bool queryFriendInfo(QList<uint64_t> userIds);
    // Sets the header's to-user id to `userId` for this and every later packet.
    bool modifyFriendInfo(uint64_t userId, QString remarkName);
    bool getFriendList(uint64_t timestamp, uint32_t index, uint32_t num, uint32_t ftype);
    bool createGroup(QString& name, Im::Base::GroupType type, QList<uint64_t> memberIds);
    bool deleteGroup(uint64_t groupId);
    bool modifyGroupMember(uint64_t groupId, Im::Base::GroupStateType state, QList<uint64_t> memberIds);
    bool modifyGroupInfo(uint64_t groupId, QString& name, uint64_t timestamp);
    bool getGroupInfo(uint64_t groupId);
    bool getGroupMember(uint64_t groupId, uint64_t timestamp);
    bool getGroupList(uint64_t timestamp);
    // Sets the header's to-user id to the record's toid (0 too) for this and every later packet.
    bool sendChatMessage(Im::ChatMsgData& data);
    bool getUnreadMessage();
    bool setUnreadMsg2read(Im::ImMsgSource source, uint64_t fromId);
    bool getChatMessage(Im::ImMsgSource source, uint64_t fromId, uint64_t msgId, uint32_t count);
    bool getNotifyMessage(Im::ImMsgSource source, uint64_t timestamp, uint32_t index, uint32_t count);
    bool createMeetingNotify(uint64_t meetingId, QVector<uint64_t>& memberIds, uint32_t meetingType);
    bool deleteMeetingNotify(uint64_t meetingId);
    bool modifyMeetingMember(uint64_t meetingId, QVector<uint64_t>& memberIds, uint32_t state);

    // The protocol client, for its time constants (tests use short ones).
    ImMicroservice* microservice();

signals:
    void sgl_requestTimeout(uint32_t packageId, uint16_t commandId);
    void sgl_userLogin(bool sucess, Im::User::UserLoginRsp code, bool reconnect = false);
    void sgl_userLoginOut(bool sucess);
    void sgl_userKicked(bool sucess, Im::User::UserKickReq& rsp);
    void sgl_queryUserIdByEmail(bool sucess, Im::User::UserQueryIdRsp& rsp);
    void sgl_queryUserInfo(bool sucess, Im::User::UserGetInfoRsp& rsp);
    void sgl_modifyUserInfo(bool sucess);
    void sgl_userSetState(bool sucess);
    void sgl_getUserState(bool sucess, Im::User::UserStateInfos& rsp);
    void sgl_userSyncState(bool sucess, Im::User::UserStateInfos& rsp);
    void sgl_friendImport(Im::ImResponseStatus status, Im::User::FriendImportRsp& rsp, bool last);
    void sgl_queryFriendRelation(bool sucess, Im::User::FriendGetRelationRsp& rsp);
    void sgl_modifyFriendRelation(bool sucess, Im::User::FriendModRelationRsp& rsp,
                                  Im::Base::FriendStateType type);
    void sgl_queryFriendInfo(bool sucess, Im::User::FriendGetInfoRsp& rsp);
    void sgl_modifyFriendInfo(bool sucess);
    void sgl_getFriendList(bool sucess, Im::User::FriendGetListRsp& rsp);
    void sgl_createGroup(bool sucess, Im::User::GroupCreateRsp& rsp);
    void sgl_deleteGroup(bool sucess);
    void sgl_modifyGroupMember(bool sucess);
    void sgl_modifyGroupInfo(bool sucess);
    void sgl_getGroupInfo(bool sucess, Im::User::GroupGetInfoRsp& rsp);
    void sgl_getGroupMember(bool sucess, Im::User::GroupGetMemberRsp& rsp);
    void sgl_getGroupList(bool sucess, Im::User::GroupGetListRsp& rsp);
    void sgl_sendMeetingMessage(bool sucess, Im::User::IMMsgData& rsp);
    void sgl_sendChatMsg(bool sucess, Im::User::IMMsgData& rsp);
    void sgl_reciveChatMsg(bool sucess, Im::User::IMMsgData& rsp, uint16_t commandId);
    void sgl_getUnreadMsg(bool sucess, Im::User::MsgGetUnreadRsp& rsp);
    void sgl_setUnreadMsg2read(bool sucess);
    void sgl_getChatMsg(bool sucess, Im::User::IMMsgDataList& rsp);
    void sgl_getNotifyMsg(bool sucess, Im::User::IMMsgDataList& rsp);
    void sgl_createMeetingNotify(bool sucess);
    void sgl_deleteMeetingNotify(bool sucess);
    void sgl_modifyMeetingMember(bool sucess);

private:
    ImBizService();
    ~ImBizService() override;

    ImBizServicePrivate* d;
};

Q_DECLARE_METATYPE(Im::User::UserLoginRsp)
Q_DECLARE_METATYPE(Im::Base::FriendStateType)
