// The one writer of conference messages (front server, room and peer data) and the reader
// of received ones. Each write builds one command and sends it on the processor's current
// session; none reports a result. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/records/ConfParams.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"
#include "core/records/VideoChannelManager.h"
#include "core/records/VoteInfo.h"
#include "keystone/baselib/WGuid.h"

// These types appear below only as pointers or references, so a declaration is enough here. Code
// that fills or reads one must include its definition.
class IConfMsgReadCallback;
struct ClientConfig;
struct LoginParam;
struct VideoOSDParam;

// Which rooms the front server lists: 1 = all of them.
enum MCUROOMLISTTYPE : int32_t {
    MCUROOMLIST_ALL = 1,
};

// The client's kind as the configuration gives it ("ClientType"); sent as its number.
enum CLIENTTYPE : int32_t {};

// The terminal's kind as the configuration gives it ("TerminalType"; 2 = a hardware client).
enum TERMINALTYPE : int32_t {};

// Requests go out through the Write operations, and whatever comes back arrives later through
// ProcessMsg as a call on IConfMsgReadCallback; no write returns an answer. SetSessionID has to
// name the session before the writes that depend on it. The operations are virtual, so adding or
// moving one changes the table layout, and every user of the interface must be rebuilt with it.
class IConfMsgWriter {
public:
    // Front server.
    virtual void WriteFrontUserLoginReq(ClientConfig& client, LoginParam& login) = 0;
    virtual void WriteFrontUserLogoutReq() = 0;
    // Answered by OnFrontRoomListRep, whose list is empty when the result is not 0.
    virtual void WriteFrontRoomListReq(MCUROOMLISTTYPE type) = 0;
    // Answered by OnFrontRoomLoginRep. On success its RoomInfo carries the room server's node ID,
    // the token, the verify mode and the user ID, which have counterparts among the parameters of
    // WriteLoginReq.
    virtual void WriteFrontRoomLoginReq(const char* roomNodeId, uint32_t roomId, int roomAppId) = 0;
    // The answer, OnFrontRoomLoginOutRep, names no room and no result, so a caller that needs to
    // know which room it concerns must remember it.
    virtual void WriteFrontRoomLoginOutReq(const char* roomNodeId, uint32_t roomId) = 0;
    // The ID is signed here, while OnTransferRoomIDRep gives an unsigned one, with 0xFFFFFFFF when
    // the request failed.
    virtual void WriteTransferRoomIDReq(int loginRoomId) = 0;

    // Room requests and peer data, in the order of the interface table.
    virtual void WriteSendFileInfo(std::list<uint32_t>& users, const _GUID& file, const wchar_t* name,
                                   uint32_t size, uint32_t checkCode, uint16_t srvAppId,
                                   const char* srvAddrLink) = 0;
    virtual void WriteTransDataReceiveInfo(uint32_t src, uint32_t dst, const _GUID& file,
                                           uint8_t recvState) = 0;
    // The matching callback, OnMeetingCharNotify, receives the content, roll time and color but
    // not the duration.
    virtual void WriteCmdMeetingChar(uint32_t duration, const wchar_t* content, int rollTime,
                                     uint32_t fontColor) = 0;
    virtual void WriteCmdSilent() = 0;
    virtual void WriteAllowKnockNotify(uint32_t user, int8_t allow) = 0;
    virtual void WriteVNCControlState(uint32_t src, uint32_t dst, uint8_t state) = 0;
    virtual void WriteControlCamera(uint32_t src, uint32_t dst, uint8_t cmd, uint8_t id) = 0;
    // Audio, video and camera parameters share one pattern: a Req reaches the other side as the
    // On...Req callback, a Rep carries the values back, and a Set changes them. The callback
    // interface has no separate answer to a Set.
    virtual void WriteAudioParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void WriteAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& param) = 0;
    virtual void WriteSetAudioParam(uint32_t src, uint32_t dst, AudioParam& param) = 0;
    virtual void WriteVideoParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void WriteVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& param) = 0;
    // The parameter record comes before enableQos here, but after it in OnSetVideoParam.
    virtual void WriteSetVideoParam(uint32_t src, uint32_t dst, VideoParam& param, int8_t enableQos) = 0;
    virtual void WriteSetVVDev(uint32_t src, uint32_t dst, int vvDev) = 0;
    virtual void WriteCameraParamReq(uint32_t src, uint32_t dst) = 0;
    virtual void WriteCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) = 0;
    // Takes a single camera's record, whereas WriteCameraParamRep takes a list; setting several
    // cameras needs one call for each.
    virtual void WriteSetCameraParam(uint32_t src, uint32_t dst, RemoteCameraParam& param) = 0;
    virtual void WriteWndState(const RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                               int8_t validFullMode) = 0;
    // A font must be given here, while OnChatMsg may receive a null one.
    virtual void WriteChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text,
                              const tagLOGFONTW& font, int pointSize) = 0;
    virtual void WriteRoomLock(uint8_t lock) = 0;
    virtual void WriteRoomMode(uint8_t mode) = 0;
    virtual void WriteRoomRecord(uint8_t record) = 0;
    virtual void WriteUserDataState(uint32_t user, uint8_t state) = 0;
    virtual void WriteUserVNCState(uint32_t user, uint8_t state) = 0;
    virtual void WriteUserMediaShare(uint32_t user, uint8_t audioShareId, uint8_t videoShareId) = 0;
    virtual void WriteUserAudioOutMute(uint32_t user, uint8_t mute) = 0;
    // Takes two user IDs; OnUserPrivateTalkState reports three, with the operating user first.
    virtual void WriteUserPrivateTalkState(uint32_t user, uint32_t dstUser, uint8_t state) = 0;
    // 6509: the state of one of the user's video channels.
    virtual void WriteUserVideoState(uint32_t user, uint8_t channelId, uint8_t state) = 0;
    virtual void WriteUserAudioState(uint32_t user, uint8_t channelId, uint8_t state) = 0;
    // Covers the audio channel and the whole map of video channels in one message, where
    // WriteUserVideoState and WriteUserAudioState each report one channel's state.
    virtual void WriteUserAvInfo(uint32_t user, AudioChannel& audio,
                                 std::map<uint32_t, VideoChannel>& videos) = 0;
    virtual void WriteUserUpdateInfo(const RoomUserInfo& info) = 0;
    virtual void WriteUserWBMarkState(uint32_t user, uint8_t state) = 0;
    virtual void WriteAllowAllWBMarkState(int allow) = 0;
    virtual void WriteCloseShareMediaPage() = 0;
    // Both times are pointers to writable text, so a string literal or a const buffer cannot be
    // passed directly.
    virtual void WriteShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) = 0;
    // The first argument is not used.
    virtual void WriteKickUser(uint32_t unused, uint32_t user) = 0;
    virtual void WriteReqOfflines() = 0;
    // The room ID comes before the user ID here, the reverse of WriteLogoutReq. Both are uint32_t,
    // so the compiler does not notice a swap.
    virtual void WriteLoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType, const char* roomSrvNodeId,
                               uint32_t roomId, uint32_t userId, const wchar_t* userName, uint8_t userType,
                               const char* token, int verifyMode, std::string roomPassword,
                               ClientCapability& capability, int lanCode, const std::string& productId,
                               const std::string& clientVersion, const std::string& userEmail) = 0;
    virtual void WriteLogoutReq(uint32_t userId, uint32_t roomId, const char* roomSrvNodeId) = 0;
    virtual void WriteInitComplete() = 0;
    // Answered by OnAVMixParamRep, which delivers the audio and video mix records together.
    virtual void WriteAVMixParamReq() = 0;
    virtual void WriteSetAVMixParam(int8_t enableDefault, const AudioMixParam& audio,
                                    const VideoMixParam& video) = 0;
    virtual void WriteSetOSDParam(const VideoOSDParam& param) = 0;
    // Only the reason reaches OnCloseRoom; the callback has no parameter for the description.
    virtual void WriteCloseRoom(int reason, const char* description) = 0;
    // The GUID ties the roll call together: stopping and acknowledging it pass the GUID again. The
    // user list is not handed to the receiving callbacks.
    virtual void WriteStartQuickRollCall(uint32_t src, const std::list<uint32_t>& users,
                                         const _GUID& rollCall, uint32_t duration) = 0;
    virtual void WriteStopQuickRollCall(uint32_t src, const std::list<uint32_t>& users,
                                        const _GUID& rollCall) = 0;
    virtual void WriteAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) = 0;
    // The outcome comes back through OnReqChairRightRet with the requested right and a result.
    virtual void WriteReqChairRight(uint8_t chairRight, const wchar_t* chairPassword) = 0;
    // The chat and file switches are unsigned here but int8_t in the callbacks. 0 and 1 read the
    // same on both sides; a value such as 255 would be -1 there.
    virtual void WriteRoomEnableChat(uint8_t enable) = 0;
    virtual void WriteRoomEnableP2PChat(uint8_t enable) = 0;
    virtual void WriteRoomEnablePubChat(uint8_t enable) = 0;
    virtual void WriteRoomEnableSendFile(uint8_t enable) = 0;
    virtual void WriteUserEnableChat(uint32_t user, uint8_t enable) = 0;
    virtual void WriteVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId,
                                         uint32_t remainTime) = 0;
    // Starting a vote and broadcasting its result pass the whole CVoteInfo, while stopping,
    // closing and WriteVoteResult refer to the vote by voteId alone.
    virtual void WriteStartVote(uint32_t src, std::list<uint32_t>& users, const CVoteInfo& vote) = 0;
    virtual void WriteStopVote(uint32_t src, uint32_t voteId) = 0;
    virtual void WriteCloseVote(uint32_t src, uint32_t voteId) = 0;
    virtual void WriteBrdVoteResult(uint32_t src, std::list<uint32_t>& users, const CVoteInfo& vote) = 0;
    // OnVoteResult receives the source, the vote ID, giveUp and the results, but not dst.
    virtual void WriteVoteResult(uint32_t src, uint32_t dst, uint32_t voteId, int8_t giveUp,
                                 const std::list<VoteItemResult>& results) = 0;
    virtual void WriteCreateGroupRoom(std::list<GroupRoomInfo>& rooms) = 0;
    // The answer, OnUserEnterGroupRoomRep, brings a whole GroupRoomInfo and a right, not just the
    // room ID given here.
    virtual void WriteEnterGroupRoomReq(uint32_t roomId, const std::map<uint32_t, GroupRoomUser>& users) = 0;
    virtual void WriteEnterMainRoomReq(const std::list<uint32_t>& users) = 0;
    virtual void WriteUserGroupState(uint32_t user, uint8_t state) = 0;
    // Sent on `sessionId`, whatever SetSessionID named.
    virtual void WriteCloseGroupRoom(std::list<uint32_t>& roomIds, uint16_t sessionId) = 0;
    // Takes narrow UTF-8 text, unlike the wide text of the chat and notice writes, so a wide name
    // has to be converted by the caller.
    virtual void WriteModifyMeetingName(const char* utf8Name) = 0;

    // The session every later write is sent on.
    virtual void SetSessionID(uint16_t sessionId) = 0;
    // Reads one received payload and calls the matching operation of `callback`; a null
    // callback makes it do nothing. Always answers 0.
    virtual int ProcessMsg(uint8_t* data, uint32_t length, IConfMsgReadCallback* callback) = 0;

    // Public and virtual, so an implementation can be deleted through this interface, which the
    // protected destructor of IConfMsgReadCallback rules out for receivers.
    virtual ~IConfMsgWriter() = default;
};
