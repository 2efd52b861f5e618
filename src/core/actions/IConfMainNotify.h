// What the running meeting tells the meeting window: one operation per change of the meeting's
// state. Implemented by the window's controller; called on the main thread only, and only
// while the running meeting has a notify target. The slot order is fixed.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/actions/IAction.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/RoomRecords.h"
#include "core/records/VoteInfo.h"
#include "keystone/baselib/WGuid.h"

// Declared here but not defined: the operations below take both types by pointer or reference
// only, which an incomplete type allows. A receiver that reads their members must include the
// defining headers itself.
struct WFILELISTITEM;
struct VideoOSDParam;

// One private-talk notice: who acted, whose state changes, with whom, and to what
// (0 = none, 1 = requested, 2 = talking).
struct PRIVATETALKINFO {
    uint32_t OptUserID = 0;
    uint32_t UserID = 0;
    uint32_t DstUserID = 0;
    // Starts at 0, the "none" state, so a notice whose State was not set cannot pass for a request
    // or a talk.
    uint8_t State = 0;
};

// Every operation is pure, so a receiver stays abstract until it implements each one, the
// main-room group near the end included. Deriving from IActionNotify lets the same object serve
// wherever a receiver of action results is expected.
class IConfMainNotify : public IActionNotify {
public:
    // Worked example for a web-service action: SOAP status 12 with service code 5 arrives as 12 *
    // 65536 + 5 = 786437, so compare with 0 for success before taking the halves apart.
    void OnActionResult(int result, uint32_t actionType) override = 0;
    // The record comes by non-const reference, so a change made here reaches the caller's object.
    // Copy it to keep it beyond the call.
    virtual void OnUserOnline(RoomUserInfo& user) = 0;
    virtual void OnUserEnter(RoomUserInfo& user) = 0;
    virtual void OnUserLeave(uint32_t user) = 0;
    virtual void OnUserAVInfoState(uint32_t user) = 0;
    // The channel stands before the state here, while OnUserVideoState takes the state before the
    // channel. Both are uint8_t, so swapped arguments compile without complaint.
    virtual void OnUserAudioState(uint32_t user, uint8_t channel, uint8_t state) = 0;
    virtual void OnUserDataState(uint32_t user, uint8_t state) = 0;
    virtual void OnUserVideoState(uint32_t user, uint8_t state, uint8_t channel) = 0;
    virtual void OnUserVNCState(uint32_t user, uint8_t state) = 0;
    virtual void OnUserMediaShare(uint32_t user, uint8_t audioShareId, uint8_t videoShareId) = 0;
    virtual void OnUserAudioOutMute(uint32_t user, uint8_t mute) = 0;
    // The pair of states tells what happened: state 2 with oldState 1 is a request that became a
    // talk, 0 with oldState 2 is a talk that ended, and 0 with oldState 1 is a request that came
    // to nothing.
    virtual void OnUserPrivateTalkState(uint32_t optUser, uint32_t user, uint32_t dstUser, uint8_t state,
                                        uint8_t oldState) = 0;
    // Called as a notice arrives, before it is queued and processed.
    virtual void OnProprcessUserPrivateTalkState(PRIVATETALKINFO info) = 0;
    virtual void OnUserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void OnUserWBMarkState(uint32_t user, uint8_t state) = 0;
    virtual void OnAllowAllWBMarkState(int state) = 0;
    virtual void OnCloseShareMediaPage() = 0;
    // Both texts are bare pointers to writable characters, and nothing in the signature extends
    // their life past the call. Copy them if they are shown later.
    virtual void OnSyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) = 0;
    virtual void OnSetRoomMode(uint8_t mode) = 0;
    virtual void OnSetRoomLock(uint8_t lock) = 0;
    virtual void OnSetRoomRecord(uint8_t enable) = 0;
    virtual void OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text, tagLOGFONTW* font,
                           int pointSize) = 0;
    // The text is passed by value, so it belongs to the receiver, which may change it or move it
    // away without touching the caller's string.
    virtual void OnMeetingCharNotify(std::wstring content, int rollTime, uint32_t fontColor) = 0;
    virtual void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                            int8_t validFullMode) = 0;
    virtual void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) = 0;
    virtual void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& param) = 0;
    virtual void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& param) = 0;
    virtual void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) = 0;
    virtual void OnKnockUserNotify(uint32_t user, const wchar_t* displayName, int8_t online) = 0;
    virtual void OnSendFileNotify(uint32_t src, _GUID& file, std::wstring& name, uint32_t size,
                                  uint32_t checkCode, uint16_t srvAppId, std::string& srvAddrLink) = 0;
    virtual void OnTransDataFileStatus(uint32_t src, uint32_t dst, _GUID& file, uint8_t state) = 0;
    virtual void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) = 0;
    virtual void OnSysMsg(int type, const wchar_t* text) = 0;
    virtual void OnStartQuickRollCall(uint32_t src, const _GUID& rollCall, uint32_t duration) = 0;
    virtual void OnStopQuickRollCall(uint32_t src, const _GUID& rollCall) = 0;
    virtual void OnAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) = 0;
    virtual void OnUserRight(uint32_t user, uint8_t right) = 0;
    virtual void OnReqChairRightRet(uint8_t chairRight, int result) = 0;
    // This flag and the similar ones below are signed bytes: a raw 0xFF arrives as -1, which
    // differs from 0 but is not greater than 0.
    virtual void OnRoomEnableChat(int8_t enable) = 0;
    virtual void OnRoomEnableP2PChat(int8_t enable) = 0;
    virtual void OnRoomEnablePubChat(int8_t enable) = 0;
    virtual void OnRoomEnableSendFile(int8_t enable) = 0;
    virtual void OnUserEnableChat(uint32_t user, int8_t enable) = 0;
    virtual void OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId, uint32_t remainTime) = 0;
    virtual void OnOSDParamNoitfy(const VideoOSDParam& param) = 0;
    virtual void OnSilentNotify() = 0;
    virtual void OnUserKicked(uint32_t user) = 0;
    virtual void OnCloseRoom(int reason) = 0;
    virtual void OnWillCloseRoom(int reason) = 0;
    virtual void OnStartVote(uint32_t src, const CVoteInfo& vote) = 0;
    // Only the number of the vote is passed here and in OnCloseVote. A receiver that needs the
    // content of the vote by then must have kept it from OnStartVote.
    virtual void OnStopVote(uint32_t src, uint32_t voteId) = 0;
    virtual void OnCloseVote(uint32_t src, uint32_t voteId) = 0;
    virtual void OnBrdVoteResult(uint32_t src, const CVoteInfo& vote) = 0;
    virtual void OnVoteResult(uint32_t src, uint32_t voteId, int8_t giveUp,
                              const std::list<VoteItemResult>& results) = 0;
    // An added file or directory brings a whole record, its removal only a GUID, so the receiver
    // has to be able to find its entries by GUID.
    virtual void OnAddFile(const WFILELISTITEM* item) = 0;
    virtual void OnDelFile(const _GUID* id) = 0;
    virtual void OnAddDir(const WFILELISTITEM* item) = 0;
    virtual void OnDelDir(const _GUID* id) = 0;
    virtual void OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) = 0;
    // Two GUIDs of the same type stand side by side, the moved entry first and the target second;
    // the compiler will not notice if they are exchanged.
    virtual void OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) = 0;
    virtual void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) = 0;
    virtual void OnUserGroupStateMsg(uint32_t user, uint8_t state) = 0;
    virtual void OnUserEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) = 0;
    virtual void OnUserEnterMainRoomRep(uint32_t src) = 0;
    virtual void OnCloseGroupRoomMsg(std::list<uint32_t>& roomIds) = 0;
    virtual void OnSessionReconnecting(uint16_t session) = 0;
    // The same kind of session number is passed by all three session events, so a receiver can
    // match a reconnect or a close to the session it concerns.
    virtual void OnSessionReconnected(uint16_t session) = 0;
    virtual void OnSessionClosed(uint16_t session) = 0;

    // The saved main room's events while the user is in a group room; the core calls none.
    virtual void OnMainRoomUserOnline(RoomUserInfo& user) = 0;
    // The operations of this group take the same parameters in the same order as their namesakes
    // above, so an implementation can share its handling between the two rooms.
    virtual void OnMainRoomUserEnter(RoomUserInfo& user) = 0;
    virtual void OnMainRoomUserLeave(uint32_t user) = 0;
    virtual void OnMainRoomUserAVInfoState(uint32_t user) = 0;
    virtual void OnMainRoomUserAudioState(uint32_t user, uint8_t channel, uint8_t state) = 0;
    virtual void OnMainRoomUserDataState(uint32_t user, uint8_t state) = 0;
    virtual void OnMainRoomUserVideoState(uint32_t user, uint8_t state, uint8_t channel) = 0;
    virtual void OnMainRoomUserAudioOutMute(uint32_t user, uint8_t mute) = 0;
    virtual void OnMainRoomUserPrivateTalkState(uint32_t optUser, uint32_t user, uint32_t dstUser,
                                                uint8_t state, uint8_t oldState) = 0;
    virtual void OnMainRoomUserRight(uint32_t user, uint8_t right) = 0;
    virtual void OnMainRoomUserEnableChat(uint32_t user, int8_t enable) = 0;
    virtual void OnMainRoomUserGroupStateMsg(uint32_t user, uint8_t state) = 0;
    virtual void OnMainRoomUserUpdateInfo(const RoomUserInfo& user) = 0;
    virtual void OnMainRoomUserKicked(uint32_t user) = 0;
    virtual void OnMainRoomCloseRoom(int reason) = 0;
    virtual void OnMainRoomChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text,
                                   tagLOGFONTW* font, int pointSize) = 0;
    virtual void OnMainRoomSysMsg(int type, const wchar_t* text) = 0;

    // UTF-8, as the room sent it.
    virtual void OnModifyMeetingName(const char* name) = 0;
    // This computer's sharing host: 1 logged in to the sharing server, 2 refused or not
    // created, 3 closed, 4 its worker ended.
    virtual void OnVncHostNotify(uint32_t code) = 0;

protected:
    // Protected and not virtual: deleting a receiver through this interface does not compile, so
    // its lifetime stays with the code that knows the concrete type.
    ~IConfMainNotify() = default;
};
