// A conference message writer that records its video-state writes instead of sending them, and a data
// container that hands it out. Shared by the tests of the conference core.
#pragma once

#include <cstdint>
#include <vector>

#include "core/NullConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"

namespace kvtest {

struct VideoStateWrite {
    uint32_t user;
    uint8_t channel;
    uint8_t state;
    bool operator==(const VideoStateWrite& o) const {
        return user == o.user && channel == o.channel && state == o.state;
    }
};

// Only the 6509 video-state writes are recorded; every other write does nothing.
class RecordingMsgWriter : public IConfMsgWriter {
public:
    void WriteUserVideoState(uint32_t user, uint8_t channelId, uint8_t state) override {
        videoStates.push_back({user, channelId, state});
    }
    void WriteFrontUserLoginReq(ClientConfig& /*client*/, LoginParam& /*login*/) override {}
    void WriteFrontUserLogoutReq() override {}
    void WriteFrontRoomListReq(MCUROOMLISTTYPE /*type*/) override {}
    void WriteFrontRoomLoginReq(const char* /*roomNodeId*/, uint32_t /*roomId*/, int /*roomAppId*/) override {
    }
    void WriteFrontRoomLoginOutReq(const char* /*roomNodeId*/, uint32_t /*roomId*/) override {}
    void WriteTransferRoomIDReq(int /*loginRoomId*/) override {}
    void WriteSendFileInfo(std::list<uint32_t>& /*users*/, const _GUID& /*file*/, const wchar_t* /*name*/,
                           uint32_t /*size*/, uint32_t /*checkCode*/, uint16_t /*srvAppId*/,
                           const char* /*srvAddrLink*/) override {}
    void WriteTransDataReceiveInfo(uint32_t /*src*/, uint32_t /*dst*/, const _GUID& /*file*/,
                                   uint8_t /*recvState*/) override {}
    void WriteCmdMeetingChar(uint32_t /*duration*/, const wchar_t* /*content*/, int /*rollTime*/,
                             uint32_t /*fontColor*/) override {}
    void WriteCmdSilent() override {}
    void WriteAllowKnockNotify(uint32_t /*user*/, int8_t /*allow*/) override {}
    void WriteVNCControlState(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*state*/) override {}
    void WriteControlCamera(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*cmd*/, uint8_t /*id*/) override {}
    void WriteAudioParamReq(uint32_t /*src*/, uint32_t /*dst*/) override {}
    void WriteAudioParamRep(uint32_t /*src*/, uint32_t /*dst*/, RemoteAudioParam& /*param*/) override {}
    void WriteSetAudioParam(uint32_t /*src*/, uint32_t /*dst*/, AudioParam& /*param*/) override {}
    void WriteVideoParamReq(uint32_t /*src*/, uint32_t /*dst*/) override {}
    void WriteVideoParamRep(uint32_t /*src*/, uint32_t /*dst*/, RemoteVideoParam& /*param*/) override {}
    void WriteSetVideoParam(uint32_t /*src*/, uint32_t /*dst*/, VideoParam& /*param*/,
                            int8_t /*enableQos*/) override {}
    void WriteSetVVDev(uint32_t /*src*/, uint32_t /*dst*/, int /*vvDev*/) override {}
    void WriteCameraParamReq(uint32_t /*src*/, uint32_t /*dst*/) override {}
    void WriteCameraParamRep(uint32_t /*src*/, uint32_t /*dst*/,
                             std::list<RemoteCameraParam>& /*params*/) override {}
    void WriteSetCameraParam(uint32_t /*src*/, uint32_t /*dst*/, RemoteCameraParam& /*param*/) override {}
    void WriteWndState(const RoomWndState& /*state*/, const std::list<RECORD_VIDEOITEMPOS>& /*videos*/,
                       int8_t /*validFullMode*/) override {}
    void WriteChatMsg(uint32_t /*src*/, uint32_t /*dst*/, uint32_t /*color*/, const wchar_t* /*text*/,
                      const tagLOGFONTW& /*font*/, int /*pointSize*/) override {}
    void WriteRoomLock(uint8_t /*lock*/) override {}
    void WriteRoomMode(uint8_t /*mode*/) override {}
    void WriteRoomRecord(uint8_t /*record*/) override {}
    void WriteUserDataState(uint32_t /*user*/, uint8_t /*state*/) override {}
    void WriteUserVNCState(uint32_t /*user*/, uint8_t /*state*/) override {}
    void WriteUserMediaShare(uint32_t /*user*/, uint8_t /*audioShareId*/, uint8_t /*videoShareId*/) override {
    }
    void WriteUserAudioOutMute(uint32_t /*user*/, uint8_t /*mute*/) override {}
    void WriteUserPrivateTalkState(uint32_t /*user*/, uint32_t /*dstUser*/, uint8_t /*state*/) override {}
    void WriteUserAudioState(uint32_t /*user*/, uint8_t /*channelId*/, uint8_t /*state*/) override {}
    void WriteUserAvInfo(uint32_t /*user*/, AudioChannel& /*audio*/,
                         std::map<uint32_t, VideoChannel>& /*videos*/) override {}
    void WriteUserUpdateInfo(const RoomUserInfo& /*info*/) override {}
    void WriteUserWBMarkState(uint32_t /*user*/, uint8_t /*state*/) override {}
    void WriteAllowAllWBMarkState(int /*allow*/) override {}
    void WriteCloseShareMediaPage() override {}
    void WriteShareMediaPlayInfo(wchar_t* /*currTimer*/, wchar_t* /*totalTimer*/,
                                 int /*playState*/) override {}
    void WriteKickUser(uint32_t /*unused*/, uint32_t /*user*/) override {}
    void WriteReqOfflines() override {}
    void WriteLoginReq(CLIENTTYPE /*clientType*/, TERMINALTYPE /*terminalType*/,
                       const char* /*roomSrvNodeId*/, uint32_t /*roomId*/, uint32_t /*userId*/,
                       const wchar_t* /*userName*/, uint8_t /*userType*/, const char* /*token*/,
                       int /*verifyMode*/, std::string /*roomPassword*/, ClientCapability& /*capability*/,
                       int /*lanCode*/, const std::string& /*productId*/,
                       const std::string& /*clientVersion*/, const std::string& /*userEmail*/) override {}
    void WriteLogoutReq(uint32_t /*userId*/, uint32_t /*roomId*/, const char* /*roomSrvNodeId*/) override {}
    void WriteInitComplete() override {}
    void WriteAVMixParamReq() override {}
    void WriteSetAVMixParam(int8_t /*enableDefault*/, const AudioMixParam& /*audio*/,
                            const VideoMixParam& /*video*/) override {}
    void WriteSetOSDParam(const VideoOSDParam& /*param*/) override {}
    void WriteCloseRoom(int /*reason*/, const char* /*description*/) override {}
    void WriteStartQuickRollCall(uint32_t /*src*/, const std::list<uint32_t>& /*users*/,
                                 const _GUID& /*rollCall*/, uint32_t /*duration*/) override {}
    void WriteStopQuickRollCall(uint32_t /*src*/, const std::list<uint32_t>& /*users*/,
                                const _GUID& /*rollCall*/) override {}
    void WriteAckQuickRollCall(uint32_t /*src*/, uint32_t /*dst*/, const _GUID& /*rollCall*/) override {}
    void WriteReqChairRight(uint8_t /*chairRight*/, const wchar_t* /*chairPassword*/) override {}
    void WriteRoomEnableChat(uint8_t /*enable*/) override {}
    void WriteRoomEnableP2PChat(uint8_t /*enable*/) override {}
    void WriteRoomEnablePubChat(uint8_t /*enable*/) override {}
    void WriteRoomEnableSendFile(uint8_t /*enable*/) override {}
    void WriteUserEnableChat(uint32_t /*user*/, uint8_t /*enable*/) override {}
    void WriteVideoPollPreNotify(uint32_t /*src*/, uint32_t /*user*/, uint8_t /*mediaId*/,
                                 uint32_t /*remainTime*/) override {}
    void WriteStartVote(uint32_t /*src*/, std::list<uint32_t>& /*users*/,
                        const CVoteInfo& /*vote*/) override {}
    void WriteStopVote(uint32_t /*src*/, uint32_t /*voteId*/) override {}
    void WriteCloseVote(uint32_t /*src*/, uint32_t /*voteId*/) override {}
    void WriteBrdVoteResult(uint32_t /*src*/, std::list<uint32_t>& /*users*/,
                            const CVoteInfo& /*vote*/) override {}
    void WriteVoteResult(uint32_t /*src*/, uint32_t /*dst*/, uint32_t /*voteId*/, int8_t /*giveUp*/,
                         const std::list<VoteItemResult>& /*results*/) override {}
    void WriteCreateGroupRoom(std::list<GroupRoomInfo>& /*rooms*/) override {}
    void WriteEnterGroupRoomReq(uint32_t /*roomId*/,
                                const std::map<uint32_t, GroupRoomUser>& /*users*/) override {}
    void WriteEnterMainRoomReq(const std::list<uint32_t>& /*users*/) override {}
    void WriteUserGroupState(uint32_t /*user*/, uint8_t /*state*/) override {}
    void WriteCloseGroupRoom(std::list<uint32_t>& /*roomIds*/, uint16_t /*sessionId*/) override {}
    void WriteModifyMeetingName(const char* /*utf8Name*/) override {}
    void SetSessionID(uint16_t /*sessionId*/) override {}
    int ProcessMsg(uint8_t* /*data*/, uint32_t /*length*/, IConfMsgReadCallback* /*callback*/) override {
        return 0;
    }
    std::vector<VideoStateWrite> videoStates;  // 6509 video-state writes, in order
};

class RecordingContainer : public NullConfDataContainer {
public:
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    RecordingMsgWriter writer;
};

}  // namespace kvtest
