// The one process-wide object through which every result, push and request time-out of the
// contact client leaves the subsystem, each as one signal. Every result signal carries
// `sucess` = (status == 0), except sgl_friendImport, which carries the status itself. A
// message parameter refers to a copy that lives only during the emission; receivers copy what
// they keep. Main thread only: created on first use there and never destroyed.
#pragma once

#include <QObject>

#include <cstdint>

#include "Im.Base.pb.h"
#include "Im.User.pb.h"
#include "im/ImTypes.h"

class ImBizService : public QObject {
    Q_OBJECT
public:
    static ImBizService* instance();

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
};

Q_DECLARE_METATYPE(Im::User::UserLoginRsp)
Q_DECLARE_METATYPE(Im::Base::FriendStateType)
