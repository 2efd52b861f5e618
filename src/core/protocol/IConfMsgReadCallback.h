// One callback per received conference message: the message processor decodes a command
// and calls the matching operation on the main thread. Every operation has an empty body, so
// a receiver overrides only what it handles. Records passed by reference live only for the
// call; a receiver that keeps one copies it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/records/ConfParams.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"
#include "core/records/VideoChannelManager.h"
#include "core/records/VoteInfo.h"
#include "keystone/baselib/WGuid.h"

struct VideoOSDParam;

class IConfMsgReadCallback {
public:
    // Front server (30001 to 30013).
    virtual void OnFrontUserLoginRep(int /*result*/, LocalDoMainInfo& /*info*/) {}
    virtual void OnFrontRoomListRep(int /*result*/, std::list<RoomInfo>& /*rooms*/) {}
    virtual void OnFrontRoomLoginRep(int /*result*/, RoomInfo& /*room*/) {}
    virtual void OnFrontRoomLoginOutRep() {}
    virtual void OnFrontUserLoginOutRep() {}
    virtual void OnTransferRoomIDRep(int /*result*/, uint32_t /*roomId*/) {}

    // Room replies and notices (6504, 6601 to 6627) and peer data (6700).
    virtual void OnSilentNotify() {}
    virtual void OnMeetingCharNotify(std::wstring /*content*/, int /*rollTime*/, uint32_t /*fontColor*/) {}
    virtual void OnEnterRoomRep(int /*result*/, std::list<DeptNodeInfo>& /*nodes*/,
                                std::list<DeptNodeInfo>& /*depts*/, RoomInfo& /*room*/,
                                RoomConfig& /*config*/, RoomUserInfo& /*self*/, VideoParam& /*video*/,
                                RoomSrvInfo& /*servers*/) {}
    virtual void OnRoomLockedWaiting() {}
    virtual void OnUserEnter(std::vector<RoomUserInfo>& /*users*/) {}
    virtual void OnUserLeave(uint32_t /*user*/) {}
    virtual void OnUserKicked(uint32_t /*kickId*/, uint32_t /*user*/) {}
    virtual void OnCloseRoom(int /*reason*/) {}
    virtual void OnUserAVInfoState(uint32_t /*user*/, int8_t /*hasAudio*/, int8_t /*hasVideo*/,
                                   AudioChannel& /*audio*/, std::map<uint32_t, VideoChannel>& /*videos*/) {}
    virtual void OnUserAudioState(uint32_t /*user*/, uint8_t /*channelId*/, uint8_t /*state*/) {}
    virtual void OnUserDataState(uint32_t /*user*/, uint8_t /*state*/) {}
    virtual void OnUserVideoState(uint32_t /*user*/, std::map<uint32_t, VideoChannel>& /*channels*/) {}
    virtual void OnUserVNCState(uint32_t /*user*/, uint8_t /*state*/) {}
    virtual void OnUserMediaShare(uint32_t /*user*/, uint8_t /*audioShareId*/, uint8_t /*videoShareId*/) {}
    virtual void OnUserAudioOutMute(uint32_t /*user*/, uint8_t /*mute*/) {}
    virtual void OnUserPrivateTalkState(uint32_t /*optUser*/, uint32_t /*user*/, uint32_t /*dstUser*/,
                                        uint8_t /*state*/) {}
    virtual void OnUserUpdateInfo(const RoomUserInfo& /*info*/) {}
    virtual void OnUserWBMarkState(uint32_t /*user*/, uint8_t /*state*/) {}
    virtual void OnAllowAllWBMarkState(int /*allow*/) {}
    virtual void OnCloseShareMediaPage() {}
    virtual void OnSyncShareMediaPlayInfo(wchar_t* /*currTimer*/, wchar_t* /*totalTimer*/,
                                          int /*playState*/) {}
    virtual void OnSetRoomMode(uint8_t /*mode*/) {}
    virtual void OnSetRoomLock(uint8_t /*lock*/) {}
    virtual void OnSetRoomRecord(uint8_t /*record*/) {}
    // `font` is null when the message carries none.
    virtual void OnChatMsg(uint32_t /*src*/, uint32_t /*dst*/, uint32_t /*color*/, const wchar_t* /*text*/,
                           tagLOGFONTW* /*font*/, int /*pointSize*/) {}
    virtual void OnWndState(RoomWndState& /*state*/, const std::list<RECORD_VIDEOITEMPOS>& /*videos*/,
                            int8_t /*validFullMode*/) {}
    virtual void OnVNCControlState(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*state*/) {}
    virtual void OnControlCamera(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*cmd*/, uint8_t /*id*/) {}
    virtual void OnAudioParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnAudioParamRep(uint32_t /*src*/, uint32_t /*dst*/, RemoteAudioParam& /*param*/) {}
    virtual void OnSetAudioParam(uint32_t /*src*/, uint32_t /*dst*/, AudioParam& /*param*/) {}
    virtual void OnSetVVDev(uint32_t /*src*/, uint32_t /*dst*/, int /*vvDev*/) {}
    virtual void OnVideoParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnVideoParamRep(uint32_t /*src*/, uint32_t /*dst*/, RemoteVideoParam& /*param*/) {}
    virtual void OnSetVideoParam(uint32_t /*src*/, uint32_t /*dst*/, int8_t /*enableQos*/,
                                 VideoParam& /*param*/) {}
    virtual void OnCameraParamReq(uint32_t /*src*/, uint32_t /*dst*/) {}
    virtual void OnCameraParamRep(uint32_t /*src*/, uint32_t /*dst*/,
                                  std::list<RemoteCameraParam>& /*params*/) {}
    virtual void OnSetCameraParam(uint32_t /*src*/, uint32_t /*dst*/, RemoteCameraParam& /*param*/) {}
    virtual void OnKnockUserNotify(uint32_t /*user*/, const wchar_t* /*displayName*/, int8_t /*online*/) {}
    virtual void OnAllowKnockUserNotify(uint32_t /*user*/, int8_t /*allow*/) {}
    virtual void OnSendFileNotify(uint32_t /*src*/, _GUID& /*file*/, std::wstring& /*name*/,
                                  uint32_t /*size*/, uint32_t /*checkCode*/, uint16_t /*srvAppId*/,
                                  std::string& /*srvAddrLink*/) {}
    virtual void OnTransDataFileStatus(uint32_t /*src*/, uint32_t /*dst*/, _GUID& /*file*/,
                                       uint8_t /*recvState*/) {}
    virtual void OnAVMixParamRep(const AudioMixParam& /*audio*/, const VideoMixParam& /*video*/) {}
    virtual void OnOSDParamNoitfy(const VideoOSDParam& /*param*/) {}
    virtual void OnSysMsg(int /*type*/, const wchar_t* /*text*/) {}
    virtual void OnStartQuickRollCall(uint32_t /*src*/, const _GUID& /*rollCall*/, uint32_t /*duration*/) {}
    virtual void OnStopQuickRollCall(uint32_t /*src*/, const _GUID& /*rollCall*/) {}
    virtual void OnAckQuickRollCall(uint32_t /*src*/, uint32_t /*dst*/, const _GUID& /*rollCall*/) {}
    virtual void OnUserRight(uint32_t /*user*/, uint8_t /*right*/) {}
    virtual void OnReqChairRightRet(uint8_t /*chairRight*/, int /*result*/) {}
    virtual void OnRoomEnableChat(int8_t /*enable*/) {}
    virtual void OnRoomEnableP2PChat(int8_t /*enable*/) {}
    virtual void OnRoomEnablePubChat(int8_t /*enable*/) {}
    virtual void OnRoomEnableSendFile(int8_t /*enable*/) {}
    virtual void OnUserEnableChat(uint32_t /*user*/, int8_t /*enable*/) {}
    virtual void OnVideoPollPreNotify(uint32_t /*src*/, uint32_t /*user*/, uint8_t /*mediaId*/,
                                      uint32_t /*remainTime*/) {}
    virtual void OnStartVote(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnStopVote(uint32_t /*src*/, uint32_t /*voteId*/) {}
    virtual void OnCloseVote(uint32_t /*src*/, uint32_t /*voteId*/) {}
    virtual void OnBrdVoteResult(uint32_t /*src*/, const CVoteInfo& /*vote*/) {}
    virtual void OnVoteResult(uint32_t /*src*/, uint32_t /*voteId*/, int8_t /*giveUp*/,
                              const std::list<VoteItemResult>& /*results*/) {}
    virtual void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& /*rooms*/) {}
    virtual void OnUserGroupStateMsg(uint32_t /*user*/, uint8_t /*state*/) {}
    virtual void OnUserEnterGroupRoomRep(uint32_t /*src*/, const GroupRoomInfo& /*room*/, uint8_t /*right*/) {
    }
    virtual void OnUserEnterMainRoomRep(uint32_t /*src*/) {}
    virtual void OnCloseGroupRoomMsg(std::list<uint32_t>& /*roomIds*/) {}
    virtual void OnModifyMeetingName(const char* /*utf8Name*/) {}

protected:
    // Receivers are owned and destroyed through their own type.
    ~IConfMsgReadCallback() = default;
};
