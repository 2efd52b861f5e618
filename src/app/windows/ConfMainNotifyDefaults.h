// Every notice of the running meeting, doing nothing: the base of the meeting managers, which
// override the notices they handle.
#pragma once

#include "core/actions/IConfMainNotify.h"

// Gives the notices of IConfMainNotify empty bodies, so that a meeting manager derived from it
// writes only the handlers it needs. A notice that is not overridden ends here: nothing is stored,
// passed on or logged. The class adds no state and asks for no order of calls. Its methods are
// marked override, so a signature changed in the interface stops the build here. A derived class
// should mark its own the same way, or a slightly different signature would leave the empty body
// in use without a warning.
class ConfMainNotifyDefaults : public IConfMainNotify {
public:
    // Both values are dropped, so a manager that wants to react to the result of an action has to
    // override this one.
    void OnActionResult(int, uint32_t) override {}
    // The record comes by non-const reference and is left as it was; an override that changes it
    // changes the caller's object.
    void OnUserOnline(RoomUserInfo&) override {}
    void OnUserEnter(RoomUserInfo&) override {}
    void OnUserLeave(uint32_t) override {}
    void OnUserAVInfoState(uint32_t) override {}
    void OnUserAudioState(uint32_t, uint8_t, uint8_t) override {}
    void OnUserDataState(uint32_t, uint8_t) override {}
    void OnUserVNCState(uint32_t, uint8_t) override {}
    void OnUserMediaShare(uint32_t, uint8_t, uint8_t) override {}
    void OnUserAudioOutMute(uint32_t, uint8_t) override {}
    void OnUserPrivateTalkState(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) override {}
    // Takes its argument by value, so an override works on a copy and cannot hand anything back
    // through it.
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO) override {}
    void OnUserUpdateInfo(const RoomUserInfo&) override {}
    void OnUserWBMarkState(uint32_t, uint8_t) override {}
    void OnAllowAllWBMarkState(int) override {}
    void OnCloseShareMediaPage() override {}
    // The texts come as plain pointers and are neither copied nor freed here. The signature
    // promises nothing about their lifetime, so an override should copy what it needs later.
    void OnSyncShareMediaPlayInfo(wchar_t*, wchar_t*, int) override {}
    void OnSetRoomMode(uint8_t) override {}
    void OnSetRoomLock(uint8_t) override {}
    void OnSetRoomRecord(uint8_t) override {}
    void OnChatMsg(uint32_t, uint32_t, uint32_t, const wchar_t*, tagLOGFONTW*, int) override {}
    void OnMeetingCharNotify(std::wstring, int, uint32_t) override {}
    void OnWndState(RoomWndState&, const std::list<RECORD_VIDEOITEMPOS>&, int8_t) override {}
    void OnVNCControlState(uint32_t, uint32_t, uint8_t) override {}
    void OnAudioParamRep(uint32_t, uint32_t, RemoteAudioParam&) override {}
    void OnVideoParamRep(uint32_t, uint32_t, RemoteVideoParam&) override {}
    void OnCameraParamRep(uint32_t, uint32_t, std::list<RemoteCameraParam>&) override {}
    void OnKnockUserNotify(uint32_t, const wchar_t*, int8_t) override {}
    void OnSendFileNotify(uint32_t, _GUID&, std::wstring&, uint32_t, uint32_t, uint16_t, std::string&) override {}
    void OnTransDataFileStatus(uint32_t, uint32_t, _GUID&, uint8_t) override {}
    void OnAVMixParamRep(const AudioMixParam&, const VideoMixParam&) override {}
    void OnSysMsg(int, const wchar_t*) override {}
    void OnStartQuickRollCall(uint32_t, const _GUID&, uint32_t) override {}
    void OnStopQuickRollCall(uint32_t, const _GUID&) override {}
    void OnAckQuickRollCall(uint32_t, uint32_t, const _GUID&) override {}
    void OnUserRight(uint32_t, uint8_t) override {}
    void OnReqChairRightRet(uint8_t, int) override {}
    void OnRoomEnableChat(int8_t) override {}
    void OnRoomEnableP2PChat(int8_t) override {}
    void OnRoomEnablePubChat(int8_t) override {}
    void OnRoomEnableSendFile(int8_t) override {}
    void OnUserEnableChat(uint32_t, int8_t) override {}
    void OnVideoPollPreNotify(uint32_t, uint32_t, uint8_t, uint32_t) override {}
    // The spelling is part of the interface: a method under a corrected name would be a separate
    // one, and this empty body would still be called.
    void OnOSDParamNoitfy(const VideoOSDParam&) override {}
    void OnSilentNotify() override {}
    void OnUserKicked(uint32_t) override {}
    void OnWillCloseRoom(int) override {}
    void OnStartVote(uint32_t, const CVoteInfo&) override {}
    void OnStopVote(uint32_t, uint32_t) override {}
    void OnCloseVote(uint32_t, uint32_t) override {}
    void OnBrdVoteResult(uint32_t, const CVoteInfo&) override {}
    void OnVoteResult(uint32_t, uint32_t, int8_t, const std::list<VoteItemResult>&) override {}
    // The pointers in these four notices are not read here, so even null passes. An override has
    // to deal with null itself.
    void OnAddFile(const WFILELISTITEM*) override {}
    void OnDelFile(const _GUID*) override {}
    void OnAddDir(const WFILELISTITEM*) override {}
    void OnDelDir(const _GUID*) override {}
    void OnRenameRep(const _GUID&, const wchar_t*, uint16_t) override {}
    void OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override {}
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>&) override {}
    void OnUserGroupStateMsg(uint32_t, uint8_t) override {}
    void OnUserEnterGroupRoomRep(uint32_t, const GroupRoomInfo&, uint8_t) override {}
    void OnUserEnterMainRoomRep(uint32_t) override {}
    void OnCloseGroupRoomMsg(std::list<uint32_t>&) override {}
    // From here to OnMainRoomSysMsg the main-room notices stand beside the plain ones, such as
    // OnMainRoomUserLeave beside OnUserLeave. Neither form calls the other, so a manager
    // interested in both has to override both.
    void OnMainRoomUserOnline(RoomUserInfo&) override {}
    void OnMainRoomUserEnter(RoomUserInfo&) override {}
    void OnMainRoomUserLeave(uint32_t) override {}
    void OnMainRoomUserAVInfoState(uint32_t) override {}
    void OnMainRoomUserAudioState(uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserDataState(uint32_t, uint8_t) override {}
    void OnMainRoomUserVideoState(uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserAudioOutMute(uint32_t, uint8_t) override {}
    void OnMainRoomUserPrivateTalkState(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) override {}
    void OnMainRoomUserRight(uint32_t, uint8_t) override {}
    void OnMainRoomUserEnableChat(uint32_t, int8_t) override {}
    void OnMainRoomUserGroupStateMsg(uint32_t, uint8_t) override {}
    void OnMainRoomUserUpdateInfo(const RoomUserInfo&) override {}
    void OnMainRoomUserKicked(uint32_t) override {}
    void OnMainRoomCloseRoom(int) override {}
    void OnMainRoomChatMsg(uint32_t, uint32_t, uint32_t, const wchar_t*, tagLOGFONTW*, int) override {}
    void OnMainRoomSysMsg(int, const wchar_t*) override {}
    void OnModifyMeetingName(const char*) override {}
    void OnVncHostNotify(uint32_t) override {}
    // Plain counterpart of OnMainRoomUserVideoState, placed apart from the other user notices.
    void OnUserVideoState(uint32_t, uint8_t, uint8_t) override {}
    void OnCloseRoom(int) override {}
    // The three session notices are independent here. A manager that shows something on
    // reconnecting also has to handle the reconnected and closed notices to take it away again.
    void OnSessionReconnecting(uint16_t) override {}
    void OnSessionReconnected(uint16_t) override {}
    void OnSessionClosed(uint16_t) override {}
};
