// The running meeting: from the end of the join until the meeting is left it is the event
// sink's current callback, keeps the participant list, the current room, the configuration
// and the audio receive set up to date with every notice, and tells the meeting window.
// It answers other participants' requests for the local audio, video and camera settings and
// takes settings sent by the host or a chair. Main thread only; no lock. It never deletes the
// container, the sink or the notify target; its owner deletes it after Done(), never from
// inside one of its notify calls.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/actions/IAction.h"
#include "core/actions/IConfMainAction.h"
#include "core/actions/IConfMainNotify.h"
#include "core/container/IConfEventCallback.h"

class IConfDataContainer;
class CConfEventSink;
class IUserManager;

class CConfMainAction : public IAction, public IConfEventCallback, public IConfMainAction {
public:
    // Private-talk notices waiting while one is processed; a notify target that keeps
    // answering with new notices cannot grow the queue without end.
    static constexpr size_t kMaxPendingPrivateTalks = 1024;
    // Capture devices described in a video-parameter answer: the configuration has six channels.
    static constexpr int kMaxVideoParamItems = 6;
    // Characters of a device name asked of a device.
    static constexpr uint32_t kDeviceNameChars = 256;
    // Characters of a meeting name taken from the room.
    static constexpr size_t kMaxMeetingNameChars = 256;
    // The participant right of the room's host and chairs.
    static constexpr uint8_t kRightChair = 3;

    CConfMainAction() = default;
    CConfMainAction(const CConfMainAction&) = delete;
    CConfMainAction& operator=(const CConfMainAction&) = delete;

    // IAction
    void Cancel() override;
    void Done() override;
    // False (nothing done) without a sink, a notify target or a container.
    bool Excute() override;
    virtual ~CConfMainAction();

    virtual void SetContainer(IConfDataContainer* container);
    virtual void SetNotify(IConfMainNotify* notify);
    virtual void SetConfEventSink(CConfEventSink* sink);

    // IConfEventCallback
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;
    void OnTimer(uint32_t id) override;
    void OnVncHostNotify(uint32_t code) override;
    void OnAddFile(const WFILELISTITEM* item) override;
    void OnDelFile(const _GUID* id) override;
    void OnAddDir(const WFILELISTITEM* item) override;
    void OnDelDir(const _GUID* id) override;
    void OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override;
    void OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) override;
    void OnUserEnter(std::vector<RoomUserInfo>& users) override;
    void OnUserLeave(uint32_t user) override;
    void OnUserKicked(uint32_t kickId, uint32_t user) override;
    void OnCloseRoom(int reason) override;
    void OnUserAVInfoState(uint32_t user, int8_t hasAudio, int8_t hasVideo, AudioChannel& audio,
                           std::map<uint32_t, VideoChannel>& videos) override;
    void OnUserAudioState(uint32_t user, uint8_t channelId, uint8_t state) override;
    void OnUserDataState(uint32_t user, uint8_t state) override;
    void OnUserVideoState(uint32_t user, std::map<uint32_t, VideoChannel>& channels) override;
    void OnUserVNCState(uint32_t user, uint8_t state) override;
    void OnUserMediaShare(uint32_t user, uint8_t audioShareId, uint8_t videoShareId) override;
    void OnUserAudioOutMute(uint32_t user, uint8_t mute) override;
    void OnUserPrivateTalkState(uint32_t optUser, uint32_t user, uint32_t dstUser, uint8_t state) override;
    // Processes one queued private-talk notice.
    virtual void OnUserPrivateTalkState2(uint32_t optUser, uint32_t user, uint32_t dstUser, uint8_t state);
    void OnUserUpdateInfo(const RoomUserInfo& info) override;
    void OnUserWBMarkState(uint32_t user, uint8_t state) override;
    void OnAllowAllWBMarkState(int allow) override;
    void OnCloseShareMediaPage() override;
    void OnSyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) override;
    void OnSetRoomMode(uint8_t mode) override;
    void OnSetRoomLock(uint8_t lock) override;
    void OnSetRoomRecord(uint8_t record) override;
    void OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text, tagLOGFONTW* font,
                   int pointSize) override;
    void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                    int8_t validFullMode) override;
    void OnMeetingCharNotify(std::wstring content, int rollTime, uint32_t fontColor) override;
    void OnSilentNotify() override;
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override;
    void OnControlCamera(uint32_t src, uint32_t dst, uint8_t cmd, uint8_t id) override;
    void OnAudioParamReq(uint32_t src, uint32_t dst) override;
    void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& param) override;
    void OnSetAudioParam(uint32_t src, uint32_t dst, AudioParam& param) override;
    void OnSendFileNotify(uint32_t src, _GUID& file, std::wstring& name, uint32_t size, uint32_t checkCode,
                          uint16_t srvAppId, std::string& srvAddrLink) override;
    void OnTransDataFileStatus(uint32_t src, uint32_t dst, _GUID& file, uint8_t recvState) override;
    void OnVideoParamReq(uint32_t src, uint32_t dst) override;
    void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& param) override;
    void OnSetVideoParam(uint32_t src, uint32_t dst, int8_t enableQos, VideoParam& param) override;
    void OnSetVVDev(uint32_t src, uint32_t dst, int vvDev) override;
    void OnCameraParamReq(uint32_t src, uint32_t dst) override;
    void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) override;
    void OnSetCameraParam(uint32_t src, uint32_t dst, RemoteCameraParam& param) override;
    void OnKnockUserNotify(uint32_t user, const wchar_t* displayName, int8_t online) override;
    void OnAllowKnockUserNotify(uint32_t user, int8_t allow) override;
    void OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) override;
    void OnSysMsg(int type, const wchar_t* text) override;
    void OnStartQuickRollCall(uint32_t src, const _GUID& rollCall, uint32_t duration) override;
    void OnStopQuickRollCall(uint32_t src, const _GUID& rollCall) override;
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) override;
    void OnUserRight(uint32_t user, uint8_t right) override;
    void OnReqChairRightRet(uint8_t chairRight, int result) override;
    void OnRoomEnableChat(int8_t enable) override;
    void OnRoomEnableP2PChat(int8_t enable) override;
    void OnRoomEnablePubChat(int8_t enable) override;
    void OnRoomEnableSendFile(int8_t enable) override;
    void OnUserEnableChat(uint32_t user, int8_t enable) override;
    void OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId, uint32_t remainTime) override;
    void OnOSDParamNoitfy(const VideoOSDParam& param) override;
    void OnStartVote(uint32_t src, const CVoteInfo& vote) override;
    void OnStopVote(uint32_t src, uint32_t voteId) override;
    void OnCloseVote(uint32_t src, uint32_t voteId) override;
    void OnBrdVoteResult(uint32_t src, const CVoteInfo& vote) override;
    void OnVoteResult(uint32_t src, uint32_t voteId, int8_t giveUp,
                      const std::list<VoteItemResult>& results) override;
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) override;
    void OnUserGroupStateMsg(uint32_t user, uint8_t state) override;
    void OnUserEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) override;
    void OnUserEnterMainRoomRep(uint32_t src) override;
    void OnCloseGroupRoomMsg(std::list<uint32_t>& roomIds) override;
    void OnModifyMeetingName(const char* utf8Name) override;

    // IConfMainAction
    void DoSwitchVideoState(uint8_t state) override;
    void DoSwitchMicState(uint8_t state) override;
    IConfDataContainer* GetDataContainer() override;

    // For the owner and tests.
    size_t GetPendingPrivateTalkCount() const { return m_lstPrivateTalks.size(); }

private:
    IUserManager* Users() const;
    bool AudioAllowed() const;
    // Settings sent by a participant are taken from the host or a chair only.
    bool SenderMaySetLocal(uint32_t src, const wchar_t* what) const;

    std::list<PRIVATETALKINFO> m_lstPrivateTalks;
    IConfDataContainer* m_pContainer = nullptr;
    CConfEventSink* m_pSink = nullptr;
    IConfMainNotify* m_pNotify = nullptr;
    // Changed by Done(), so a private-talk loop further up the call chain stops.
    uint64_t m_nQueueEpoch = 0;
};
