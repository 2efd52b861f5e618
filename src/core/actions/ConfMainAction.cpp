/*
 * Carries out the room's notices for the local client and tells the meeting window about them.
 * Excute registers the object as the event callback and Done removes it; in between, a typical
 * handler copies a participant's record out of the user manager, changes it, stores it back,
 * adjusts audio reception or whiteboard access, and finally calls the notify target. Requests for
 * local settings are answered through the message writer, and settings sent by others are applied
 * only after a check of the sender. The container, sink and notify target are shared, not owned,
 * and are tested for null because a callback may clear them.
 */
#include "core/actions/ConfMainAction.h"

#include <algorithm>
#include <cstring>

#include "core/MeetingCoreLog.h"
#include "core/config/IConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/baselib/WStringConvert.h"

namespace {

// These are values of separate fields, so equal numbers are unrelated: a 2 in Audio.State means
// speaking, a 2 in PrivateTalkState means talking and a 2 in DataState means presenter. Compare
// each constant only with its own field. The two microphone values are requests passed to
// DoSwitchMicState.
constexpr uint8_t kAudioSpeaking = 2;
constexpr uint8_t kTalking = 2;
constexpr uint8_t kTalkRequested = 1;
constexpr uint8_t kPresenter = 2;
constexpr uint8_t kMayAnnotate = 2;
constexpr uint8_t kInGroupRoom = 2;
constexpr uint8_t kMicOff = 0;
constexpr uint8_t kMicOn = 2;
// Whiteboard access: read only, annotate, full control for the presenter.
constexpr uint32_t kAccessReadOnly = 0;
constexpr uint32_t kAccessAnnotate = 1;
constexpr uint32_t kAccessFull = 0xFFFF;
// Configuration channels (sections "Video%d" and "Cam%d").
constexpr int kConfigChannels = 6;

// Fields of a participant's record that only this client knows: the play source the
// container gave the user's audio and the local capture device. A record from the room
// carries neither, and overwriting them would leave a play source nobody removes.
void KeepLocalAudioFields(const AudioChannel& stored, AudioChannel& incoming) {
    // Only these two fields survive from the stored record; the rest of the incoming channel, its
    // State included, is taken as the room sent it.
    incoming.PlaySourceID = stored.PlaySourceID;
    incoming.DevIndex = stored.DevIndex;
}

// Converts UTF-8 to wide text of at most maxChars characters. One wide character per byte is
// always enough room, because UTF-8 never needs fewer bytes than the wide text has units; the
// extra one is for a terminator. Null, empty or unconvertible text gives an empty string.
std::wstring FromUtf8(const char* text, size_t maxChars) {
    if (!text || !*text) return std::wstring();
    std::wstring out(std::strlen(text) + 1, L'\0');
    const int n = WBASELIB::ConvertUtf8ToUnicode(text, &out[0], int(out.size()));
    // The converter's count may include the terminator, so the string is first cut to that count
    // and trailing zeros are then removed. Otherwise a name would carry an invisible character and
    // compare unequal to the same name typed elsewhere.
    out.resize(n > 0 ? size_t(n) : 0);
    while (!out.empty() && out.back() == L'\0') out.pop_back();
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

// A device name asked into a buffer one longer than the device may fill, so it always ends.
template <class Device>
std::wstring CapDeviceName(Device* device, int index) {
    // A failed query gives an empty name, not a skipped one, so callers that append the result
    // keep list positions equal to device indexes.
    wchar_t name[CConfMainAction::kDeviceNameChars + 1] = {};
    if (FAILED(device->GetCapDeviceInfo(index, name, CConfMainAction::kDeviceNameChars))) return {};
    name[CConfMainAction::kDeviceNameChars] = L'\0';
    return name;
}

}  // namespace

CConfMainAction::~CConfMainAction() {
    m_lstPrivateTalks.clear();
}

void CConfMainAction::SetContainer(IConfDataContainer* container) {
    m_pContainer = container;
}

void CConfMainAction::SetNotify(IConfMainNotify* notify) {
    m_pNotify = notify;
}

void CConfMainAction::SetConfEventSink(CConfEventSink* sink) {
    m_pSink = sink;
}

IConfDataContainer* CConfMainAction::GetDataContainer() {
    return m_pContainer;
}

// A non-null answer also proves that m_pContainer is set. Handlers rely on this: after testing the
// user manager they use the container without testing it again.
IUserManager* CConfMainAction::Users() const {
    return m_pContainer ? m_pContainer->GetUserManager() : nullptr;
}

// Reads the client settings on each call, so a changed ClientMode takes effect with the next
// notice. Modes 2 and 3 rule out receiving audio; without a container or configuration the
// defaults of ClientConfig decide.
bool CConfMainAction::AudioAllowed() const {
    ClientConfig client;
    if (IConfConfig* config = m_pContainer ? m_pContainer->GetConfConfig() : nullptr)
        config->ReadClientConfig(client);
    return client.ClientMode != 2 && client.ClientMode != 3;
}

// Gate for settings that another participant sends to this client. The sender must be a listed
// user and either hold the chair right or be the host; sender 0, an unknown sender and a missing
// user manager are all refused. A refusal is logged with `what`, the name of the calling handler.
bool CConfMainAction::SenderMaySetLocal(uint32_t src, const wchar_t* what) const {
    IUserManager* users = Users();
    RoomUserInfo sender;
    if (users && src != 0 && users->GetUser(src, sender) &&
        (sender.Right == kRightChair || src == users->GetHostUserID()))
        return true;
    MeetingCoreLog(L"%ls refused: sender %u is neither the host nor a chair.\n", what, src);
    return false;
}

// --- Life --------------------------------------------------------------------------------------

bool CConfMainAction::Excute() {
    MeetingCoreLog(L"CConfMainAction::Excute.\n");
    // Without a container the first command could not be sent; nothing starts.
    if (!m_pSink || !m_pNotify || !m_pContainer) return false;
    // The callback is registered before WriteInitComplete goes out, so notices that the room sends
    // in answer already find this object.
    m_pSink->SetEventCallback(this);
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    if (writer) writer->WriteInitComplete();

    // The local user is announced to the window like any entrant, then the audio and video
    // channels are sent to the room. That second message is left out when the user has neither
    // audio nor a video channel. Without a user manager the window receives a default record.
    RoomUserInfo local;
    IUserManager* users = Users();
    if (users) users->GetLocalUser(local);
    m_pNotify->OnUserEnter(local);
    if (writer && users && (local.Audio.Present || local.VideoChannels.GetChannelCount() > 0))
        writer->WriteUserAvInfo(users->GetLocalUserID(), local.Audio, local.VideoChannels.GetChannelMap());

    // The notify target may have been cleared from inside OnUserEnter.
    const RoomInfo& room = m_pContainer->GetCurrentRoom();
    if (!m_pNotify) return true;
    // Only deviations are reported: a lock that is set and permissions that are off. The window
    // therefore has to start from an unlocked room with chat, private chat, public chat and file
    // sending allowed. The target is tested before each call because the previous call may have
    // cleared it.
    if (room.Lock != 0) m_pNotify->OnSetRoomLock(room.Lock);
    if (room.EnableChat == 0 && m_pNotify) m_pNotify->OnRoomEnableChat(0);
    if (room.EnableP2PChat == 0 && m_pNotify) m_pNotify->OnRoomEnableP2PChat(0);
    if (room.EnablePubChat == 0 && m_pNotify) m_pNotify->OnRoomEnablePubChat(0);
    if (room.EnableSendFile == 0 && m_pNotify) m_pNotify->OnRoomEnableSendFile(0);
    return true;
}

void CConfMainAction::Done() {
    MeetingCoreLog(L"CConfMainAction::Done.\n");
    // Detaching comes first, so no further room event reaches this object through the sink while
    // its queue is emptied.
    if (m_pSink) m_pSink->SetEventCallback(nullptr);
    m_lstPrivateTalks.clear();
    // A private-talk loop further up the call chain must not touch the emptied queue.
    ++m_nQueueEpoch;
}

// Leaves the room but keeps the callback registered and the queue intact; those are released by
// Done.
void CConfMainAction::Cancel() {
    MeetingCoreLog(L"CConfMainAction::Cancel.\n");
    if (m_pContainer) m_pContainer->ExitRoom();
}

void CConfMainAction::OnTimer(uint32_t id) {
    if (m_pContainer) m_pContainer->OnTimer(id);
}

void CConfMainAction::OnVncHostNotify(uint32_t code) {
    if (m_pNotify) m_pNotify->OnVncHostNotify(code);
}

// --- Participants ------------------------------------------------------------------------------

void CConfMainAction::OnUserEnter(std::vector<RoomUserInfo>& entries) {
    IUserManager* users = Users();
    if (!users) return;
    // Read once for the whole batch, so all entrants of one notice are treated alike and the
    // configuration is not read for each of them.
    const bool audioAllowed = AudioAllowed();
    // Every entrant is stored before anyone is told: the window's handling of an entrant waits
    // in a nested loop, where the notices of the others (a presenter request) already arrive
    // and would be dropped for an unknown user.
    std::vector<uint32_t> entered;
    for (const RoomUserInfo& entry : entries) {
        RoomUserInfo user = entry;
        RoomUserInfo stored;
        const bool listed = users->GetUser(user.UserID, stored);
        // A user who is already listed is refreshed, keeping the local audio fields, and is not
        // announced again: only ids that were new end up in `entered`. With users 5 and 7 arriving
        // and 5 already listed, both records are stored but the window hears only of 7.
        if (listed) {
            KeepLocalAudioFields(stored.Audio, user.Audio);
            users->ModifyUser(user.UserID, user);
        } else {
            users->AddUser(user);
        }
        const bool isLocal = user.UserID == users->GetLocalUserID();
        // Reception is handled only with multi-party audio, when the client mode permits it, and
        // never for the local user, who would otherwise hear their own voice.
        if (m_pContainer->GetMultiAVMP() && audioAllowed && !isLocal) {
            if (user.Audio.State == kAudioSpeaking) {
                m_pContainer->StartRecvUserAudio(user.UserID);
                users->GetUser(user.UserID, user);
            } else if (listed && stored.Audio.State == kAudioSpeaking) {
                // Entered again without speaking: the stream it was received on has ended.
                m_pContainer->StopRecvUserAudio(user.UserID);
                users->GetUser(user.UserID, user);
            }
        }
        if (!listed) entered.push_back(user.UserID);
    }
    for (uint32_t id : entered) {
        // Read afresh: a notice handled during an earlier entrant's wait may have changed it,
        // and one who left meanwhile was told as gone already.
        RoomUserInfo user;
        if (m_pNotify && users->GetUser(id, user)) m_pNotify->OnUserEnter(user);
    }
}

// Reception is stopped while the record is still listed, because the record holds the play source
// that has to go; after RemoveUser it could no longer be found. The window is told even about a
// user who was not listed.
void CConfMainAction::OnUserLeave(uint32_t userId) {
    if (IUserManager* users = Users()) {
        RoomUserInfo user;
        if (users->GetUser(userId, user)) {
            if (user.Audio.State == kAudioSpeaking && m_pContainer->GetMultiAVMP())
                m_pContainer->StopRecvUserAudio(userId);
            users->RemoveUser(userId);
        }
    }
    if (m_pNotify) m_pNotify->OnUserLeave(userId);
}

void CConfMainAction::OnUserKicked(uint32_t kickId, uint32_t /*user*/) {
    IUserManager* users = Users();
    if (!users) return;
    RoomUserInfo kicked;
    const bool listed = users->GetUser(kickId, kicked);
    // Id 0 never counts as the local user. Without this test, a notice with no user in it would
    // close the sessions while the local id is still 0.
    const bool isLocal = kickId != 0 && kickId == users->GetLocalUserID();
    MeetingCoreLog(L"%ls, kicked user=%u, local=%d.\n", L"CConfMainAction::OnUserKicked", kickId,
                   int(isLocal));
    if (isLocal) {
        // Only the local user's own removal ends this client's sessions.
        m_pContainer->CloseMainSession();
        m_pContainer->CloseLoginSession();
    } else if (!listed) {
        // Another user who is not listed is ignored without telling the window. A listed one is
        // only reported here; the record itself is removed in OnUserLeave.
        return;
    }
    if (m_pNotify) m_pNotify->OnUserKicked(kickId);
}

// The window is told twice: OnWillCloseRoom runs while the room still exists, so its data can
// still be read, and OnCloseRoom runs after the container has left it. The target is tested again
// because the first call may have cleared it.
void CConfMainAction::OnCloseRoom(int reason) {
    MeetingCoreLog(L"%ls, reason=%d.\n", L"CConfMainAction::OnCloseRoom", reason);
    if (m_pNotify) m_pNotify->OnWillCloseRoom(reason);
    if (m_pContainer) m_pContainer->ExitRoom();
    if (m_pNotify) m_pNotify->OnCloseRoom(reason);
}

// Takes over a participant's changed devices. For audio, Operation 1 replaces the channel; for
// video, 2 changes a channel and 1 adds one, and other values are ignored. The window gets only
// the user id and must read the new channels from the user manager.
void CConfMainAction::OnUserAVInfoState(uint32_t userId, int8_t hasAudio, int8_t hasVideo,
                                        AudioChannel& audio, std::map<uint32_t, VideoChannel>& videos) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    if (hasAudio != 0 && audio.Operation == 1) {
        MeetingCoreLog(L"On User Audio Info,UserID = %d,HasAudio = %d,Operation = %d,MediaID = %d.\n",
                       int(userId), int(audio.Present), 1, int(audio.ID));
        // A copy is changed, so the local play source and device index do not leak into the
        // caller's channel.
        AudioChannel incoming = audio;
        KeepLocalAudioFields(user.Audio, incoming);
        user.Audio = incoming;
    }
    if (hasVideo != 0) {
        for (auto& [key, channel] : videos) {
            if (channel.Operation == 2) {
                VideoChannel changed = channel;
                user.VideoChannels.ModifyChannel(changed.ID, changed);
            } else if (channel.Operation == 1) {
                VideoChannel added = channel;
                // A newly added channel starts as not received, whatever the sender's record says,
                // because RecvVideo describes this client's own reception.
                added.RecvVideo = 0;
                user.VideoChannels.AddChannel(added);
            }
        }
    }
    users->ModifyUser(userId, user);
    if (m_pNotify) m_pNotify->OnUserAVInfoState(userId);
}

// Stores the new audio state, then starts or stops receiving the user. `user` is a private copy,
// so nothing is visible to others before ModifyUser. A change from speaking (2) to 0 stops
// reception; a change from 1 to 0 does neither, because nothing was being received.
void CConfMainAction::OnUserAudioState(uint32_t userId, uint8_t channelId, uint8_t state) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    const uint8_t oldState = user.Audio.State;
    RoomUserInfo local;
    users->GetLocalUser(local);
    user.Audio.State = state;
    // The record is stored before reception changes. StartRecvUserAudio gives the user a play
    // source, and writing this older copy back afterwards would overwrite it.
    users->ModifyUser(userId, user);
    // During the local user's private talk only the partner is heard; the client settings are
    // read only when they decide something.
    if (local.PrivateTalkState != kTalking && userId != users->GetLocalUserID() && AudioAllowed()) {
        if (state == kAudioSpeaking)
            m_pContainer->StartRecvUserAudio(userId);
        else if (oldState == kAudioSpeaking)
            m_pContainer->StopRecvUserAudio(userId);
    }
    if (m_pNotify) m_pNotify->OnUserAudioState(userId, channelId, state);
}

void CConfMainAction::OnUserDataState(uint32_t userId, uint8_t state) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.DataState = state;
    users->ModifyUser(userId, user);
    // Only the local user's state affects the whiteboard. Becoming presenter gives full control.
    // Falling back to 0 gives annotation when the user was allowed to mark (WBMarkState 2) or
    // holds the chair right, and read only otherwise. Other states leave the access as it is.
    if (userId == users->GetLocalUserID()) {
        if (IWMultiWhiteBoard* board = m_pContainer->GetWhiteBoard()) {
            if (state == kPresenter)
                board->SetAccessMode(kAccessFull);
            else if (state == 0)
                board->SetAccessMode(user.WBMarkState == kMayAnnotate || user.Right == kRightChair
                                         ? kAccessAnnotate
                                         : kAccessReadOnly);
        }
    }
    if (m_pNotify) m_pNotify->OnUserDataState(userId, state);
}

// Copies the new states into the matching channels, then tells the window once per change.
// Channels are matched by their ID field, not by the map key, so the two maps may be keyed
// differently. A change for an unknown channel alters no record but is still reported.
void CConfMainAction::OnUserVideoState(uint32_t userId, std::map<uint32_t, VideoChannel>& changes) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    auto& channels = user.VideoChannels.GetChannelMap();
    for (const auto& [key, change] : changes) {
        for (auto& [id, channel] : channels) {
            if (channel.ID == change.ID) {
                channel.State = change.State;
                break;
            }
        }
    }
    // All changes are stored before the first report, so a window that reads the record during one
    // report already sees the complete new state.
    users->ModifyUser(userId, user);
    if (!m_pNotify) return;
    for (const auto& [key, change] : changes) {
        // The target is tested in every round because the report just made may have cleared it.
        if (m_pNotify) m_pNotify->OnUserVideoState(userId, change.State, change.ID);
    }
}

void CConfMainAction::OnUserVNCState(uint32_t userId, uint8_t state) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.VNCState = state;
    users->ModifyUser(userId, user);
    if (m_pNotify) m_pNotify->OnUserVNCState(userId, state);
}

void CConfMainAction::OnUserMediaShare(uint32_t userId, uint8_t audioShareId, uint8_t videoShareId) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.AudioShareID = audioShareId;
    user.VideoShareID = videoShareId;
    users->ModifyUser(userId, user);
    if (m_pNotify) m_pNotify->OnUserMediaShare(userId, audioShareId, videoShareId);
}

void CConfMainAction::OnUserAudioOutMute(uint32_t userId, uint8_t mute) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.AudioOutMute = mute;
    users->ModifyUser(userId, user);
    // Muting the local user's output also has to silence the playback device; for other users the
    // flag is only recorded and reported.
    if (userId == users->GetLocalUserID()) {
        if (IAudioDevice* audio = m_pContainer->GetAudioDevice()) audio->SetPlaySoftMute(int8_t(mute));
    }
    if (m_pNotify) m_pNotify->OnUserAudioOutMute(userId, mute);
}

void CConfMainAction::OnUserRight(uint32_t userId, uint8_t right) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.Right = right;
    users->ModifyUser(userId, user);
    if (m_pNotify) m_pNotify->OnUserRight(userId, right);
}

void CConfMainAction::OnUserEnableChat(uint32_t userId, int8_t enable) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    // Stored as unsigned although the notice carries a signed flag; the window receives the
    // original signed value.
    user.EnableChat = uint8_t(enable);
    users->ModifyUser(userId, user);
    if (m_pNotify) m_pNotify->OnUserEnableChat(userId, enable);
}

void CConfMainAction::OnUserWBMarkState(uint32_t userId, uint8_t state) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    user.WBMarkState = state;
    users->ModifyUser(userId, user);
    // A presenter keeps full control whatever the marking state says. The new state is stored all
    // the same, and OnUserDataState uses it once the user stops presenting.
    if (userId == users->GetLocalUserID() && user.DataState != kPresenter) {
        if (IWMultiWhiteBoard* board = m_pContainer->GetWhiteBoard())
            board->SetAccessMode(state == kMayAnnotate ? kAccessAnnotate : kAccessReadOnly);
    }
    if (m_pNotify) m_pNotify->OnUserWBMarkState(userId, state);
}

void CConfMainAction::OnUserUpdateInfo(const RoomUserInfo& info) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(info.UserID, user)) return;
    // Only the personal details are copied. The notice's other fields, such as rights, audio and
    // video, are left out so they cannot overwrite the live state. The window receives the merged
    // record, not the notice.
    user.Sex = info.Sex;
    user.DisplayName = info.DisplayName;
    user.Tel = info.Tel;
    user.Mobile = info.Mobile;
    user.EMail = info.EMail;
    users->ModifyUser(info.UserID, user);
    if (m_pNotify) m_pNotify->OnUserUpdateInfo(user);
}

void CConfMainAction::OnUserGroupStateMsg(uint32_t userId, uint8_t state) {
    if (IUserManager* users = Users()) {
        RoomUserInfo user;
        if (users->GetUser(userId, user)) {
            // A remote user who moves into a group room is no longer heard in this one, so
            // reception ends if that user was speaking. The window is told even when the user is
            // unknown.
            if (state == kInGroupRoom && userId != users->GetLocalUserID() &&
                user.Audio.State == kAudioSpeaking && m_pContainer->GetMultiAVMP())
                m_pContainer->StopRecvUserAudio(userId);
            user.GroupState = state;
            users->ModifyUser(userId, user);
        }
    }
    if (m_pNotify) m_pNotify->OnUserGroupStateMsg(userId, state);
}

// --- Private talk ------------------------------------------------------------------------------

void CConfMainAction::OnUserPrivateTalkState(uint32_t optUser, uint32_t user, uint32_t dstUser,
                                             uint8_t state) {
    // Each notice goes to the window's first hook at once, before the queue is looked at, so even
    // a notice that is then dropped for a full queue has been seen there.
    PRIVATETALKINFO info;
    info.OptUserID = optUser;
    info.UserID = user;
    info.DstUserID = dstUser;
    info.State = state;
    if (m_pNotify) m_pNotify->OnProprcessUserPrivateTalkState(info);
    if (m_lstPrivateTalks.size() >= kMaxPendingPrivateTalks) {
        MeetingCoreLog(L"%ls, notice dropped: %u notices already wait.\n",
                       L"CConfMainAction::OnUserPrivateTalkState", unsigned(m_lstPrivateTalks.size()));
        return;
    }
    // The notice being processed stays at the front until it is finished, so a non-empty queue
    // means that a loop is already running. If B arrives while A is handled, B is appended and the
    // call returns; the outer loop removes A and then handles B. Notices thus never overlap and
    // keep their order.
    const bool running = !m_lstPrivateTalks.empty();
    m_lstPrivateTalks.push_back(info);
    // The loop further up the call chain takes it after the notice it is processing.
    if (running) return;
    const uint64_t epoch = m_nQueueEpoch;
    while (!m_lstPrivateTalks.empty()) {
        // A copy, because Done may empty the queue during the call and a reference to the front
        // entry would then dangle.
        const PRIVATETALKINFO next = m_lstPrivateTalks.front();
        OnUserPrivateTalkState2(next.OptUserID, next.UserID, next.DstUserID, next.State);
        // Done() emptied the queue meanwhile: what is left is not this loop's.
        if (epoch != m_nQueueEpoch) return;
        m_lstPrivateTalks.pop_front();
    }
}

void CConfMainAction::OnUserPrivateTalkState2(uint32_t optUser, uint32_t userId, uint32_t dstUser,
                                              uint8_t state) {
    IUserManager* users = Users();
    RoomUserInfo user;
    if (!users || !users->GetUser(userId, user)) return;
    const uint32_t localId = users->GetLocalUserID();
    const bool isLocal = userId == localId;
    // The previous state and partner are saved before they are overwritten: the end of a talk is
    // recognised by the old state, and the audio to stop belongs to the old partner, as the new
    // record may name another user.
    const uint8_t oldState = user.PrivateTalkState;
    const uint32_t oldPeer = isLocal ? user.PrivateTalkUserID : 0;
    user.PrivateTalkState = state;
    user.PrivateTalkUserID = dstUser;
    users->ModifyUser(userId, user);
    if (state == kTalkRequested && isLocal) {
        RoomUserInfo peer;
        users->GetUser(dstUser, peer);
        peer.PrivateTalkState = kTalkRequested;
        peer.PrivateTalkUserID = userId;
        users->ModifyUser(dstUser, peer);
    }
    if (isLocal && AudioAllowed()) {
        // When the local user's talk ends, the partner's stream is stopped first and then all
        // remote users marked as speaking are received again. A partner who is still speaking is
        // therefore stopped and started anew, now as an ordinary participant.
        if (state == 0 && oldState == kTalking) {
            m_pContainer->StopRecvUserAudio(oldPeer);
            std::vector<RoomUserInfo> online;
            users->GetUserList(online, IUserManager::kWithLocal);
            // The local user is in the list but is never received.
            for (const RoomUserInfo& other : online)
                if (other.Audio.State == kAudioSpeaking && other.UserID != localId)
                    m_pContainer->StartRecvUserAudio(other.UserID);
        } else if (state == kTalking) {
            // When a talk begins, all remote speakers are stopped before the partner is started.
            // With 5 and 7 speaking and 7 as partner, both are stopped and only 7 is started. The
            // reverse order would silence the partner too.
            std::vector<RoomUserInfo> online;
            users->GetUserList(online, IUserManager::kWithLocal);
            for (const RoomUserInfo& other : online)
                if (other.Audio.State == kAudioSpeaking && other.UserID != localId)
                    m_pContainer->StopRecvUserAudio(other.UserID);
            m_pContainer->StartRecvUserAudio(dstUser);
        }
    }
    if (m_pNotify) m_pNotify->OnUserPrivateTalkState(optUser, userId, dstUser, state, oldState);
}

// --- Room --------------------------------------------------------------------------------------

void CConfMainAction::OnSetRoomMode(uint8_t mode) {
    // The room record is updated before the window is told, here and in the room handlers below,
    // so a window that reads the room during the call finds the new value.
    if (m_pContainer) m_pContainer->GetCurrentRoom().Mode = mode;
    if (m_pNotify) m_pNotify->OnSetRoomMode(mode);
}

void CConfMainAction::OnSetRoomLock(uint8_t lock) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().Lock = lock;
    if (m_pNotify) m_pNotify->OnSetRoomLock(lock);
}

void CConfMainAction::OnSetRoomRecord(uint8_t record) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().EnableRecord = record;
    if (m_pNotify) m_pNotify->OnSetRoomRecord(record);
}

void CConfMainAction::OnRoomEnableChat(int8_t enable) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().EnableChat = uint8_t(enable);
    if (m_pNotify) m_pNotify->OnRoomEnableChat(enable);
}

void CConfMainAction::OnRoomEnableP2PChat(int8_t enable) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().EnableP2PChat = uint8_t(enable);
    if (m_pNotify) m_pNotify->OnRoomEnableP2PChat(enable);
}

void CConfMainAction::OnRoomEnablePubChat(int8_t enable) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().EnablePubChat = uint8_t(enable);
    if (m_pNotify) m_pNotify->OnRoomEnablePubChat(enable);
}

void CConfMainAction::OnRoomEnableSendFile(int8_t enable) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().EnableSendFile = uint8_t(enable);
    if (m_pNotify) m_pNotify->OnRoomEnableSendFile(enable);
}

void CConfMainAction::OnAllowAllWBMarkState(int allow) {
    if (m_pContainer) m_pContainer->GetCurrentRoom().AllowAllWBMark = allow;
    if (m_pNotify) m_pNotify->OnAllowAllWBMarkState(allow);
}

void CConfMainAction::OnModifyMeetingName(const char* utf8Name) {
    // A missing name would erase the room's name.
    if (!utf8Name || !m_pContainer) return;
    const std::wstring name = FromUtf8(utf8Name, kMaxMeetingNameChars);
    // The name is kept in two places: the current room and the entry with the same RoomID in the
    // room list. Both get the text cut to the maximum length, while the window receives the UTF-8
    // text as it arrived.
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    room.RoomName = name;
    for (RoomInfo& listed : m_pContainer->GetRoomList())
        if (listed.RoomID == room.RoomID) listed.RoomName = name;
    if (m_pNotify) m_pNotify->OnModifyMeetingName(utf8Name);
}

void CConfMainAction::OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) {
    if (m_pContainer) m_pContainer->AddGroupRoom(rooms);
    if (m_pNotify) m_pNotify->OnCreateGroupRoomMsg(rooms);
}

void CConfMainAction::OnUserEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) {
    if (m_pContainer) m_pContainer->UpdateGroupRoomInfo(room);
    if (m_pNotify) m_pNotify->OnUserEnterGroupRoomRep(src, room, right);
}

void CConfMainAction::OnCloseGroupRoomMsg(std::list<uint32_t>& roomIds) {
    if (m_pContainer) m_pContainer->DelGroupRoom(roomIds);
    if (m_pNotify) m_pNotify->OnCloseGroupRoomMsg(roomIds);
}

// --- Requests for the local settings -----------------------------------------------------------

void CConfMainAction::OnAudioParamReq(uint32_t src, uint32_t dst) {
    if (!m_pContainer) return;
    IAudioDevice* audio = m_pContainer->GetAudioDevice();
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    if (!audio || !writer) return;
    RemoteAudioParam param;
    if (IConfConfig* config = m_pContainer->GetConfConfig()) config->ReadAudioParam(param.Param);
    for (int i = 0, n = audio->GetCapDevicesCount(); i < n; ++i)
        param.CapDevices.push_back(CapDeviceName(audio, i));
    for (int j = 0, n = audio->GetPlayDevicesCount(); j < n; ++j) {
        wchar_t name[kDeviceNameChars + 1] = {};
        if (SUCCEEDED(audio->GetPlayDeviceInfo(j, name, kDeviceNameChars)))
            name[kDeviceNameChars] = L'\0';
        else
            name[0] = L'\0';
        param.PlayDevices.push_back(name);
    }
    writer->WriteAudioParamRep(dst, src, param);
}

void CConfMainAction::OnVideoParamReq(uint32_t src, uint32_t dst) {
    if (!m_pContainer) return;
    IVideoDevice* device0 = m_pContainer->GetVideoDevice(0);
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    IConfConfig* config = m_pContainer->GetConfConfig();
    if (!device0 || !writer || !config) return;
    NetworkParam net;
    ClientConfig client;
    config->ReadNetParam(net);
    config->ReadClientConfig(client);
    RemoteVideoParam param;
    param.MaxVideoWidth = int(client.MaxVideoWidth);
    param.MaxVideoHeight = int(client.MaxVideoHeight);
    param.MaxQulity = 100;
    param.MaxBitRate = int(client.MaxVideoBitrate);
    param.MaxFrameRate = int(client.MaxFrameRate);
    if (client.SupportMultiVideoChannel) {
        // With several video channels there is no single current camera, which -1 tells the
        // receiver; otherwise the camera of channel 0 is named.
        param.IndexCur = -1;
    } else {
        VideoParam channel0;
        config->ReadVideoParam(channel0, 0);
        param.IndexCur = channel0.VideoCapture;
    }
    param.EnableQos = net.QOS;

    // The count is held between 0 and the most items a reply may carry, so a negative answer from
    // the device gives an empty list. The reply is still sent then, with the limits filled in.
    const int n = std::max(0, std::min(device0->GetCapDevicesCount(), kMaxVideoParamItems));
    MeetingCoreLog(L"OnVideoParamReq, Device Count = %d.\n", n);
    int c0 = 0;
    for (int i = 0; i < n; ++i) {
        RemoteVideoParamItem item;
        item.CapDevice = CapDeviceName(device0, i);
        config->ReadVideoParam(item.Param, uint8_t(i));
        // Remembers which camera channel 0 uses. Device 0 stands in for a missing device object
        // only at that index. If channel 0 uses camera 1 and there is no device 1, the inputs of
        // item 1 are asked from device 0.
        if (i == 0) c0 = item.Param.VideoCapture;
        IVideoDevice* device = m_pContainer->GetVideoDevice(i);
        if (!device && i == c0) device = device0;
        // Inputs are listed only when channel i is configured for camera i, because the device
        // object of the channel then drives the camera this item describes.
        if (device && item.Param.VideoCapture == i) {
            for (int k = 0, inputs = device->GetVideoInputCount(); k < inputs; ++k) {
                wchar_t name[kDeviceNameChars + 1] = {};
                int type = 0;
                if (FAILED(device->GetVideoInputInfo(k, name, kDeviceNameChars, &type))) name[0] = L'\0';
                name[kDeviceNameChars] = L'\0';
                item.VideoInputs.push_back(name);
            }
        }
        // Set last, since the test above needs the configured camera. From here on the item names
        // the camera it stands for, whatever the channel's configuration held.
        item.Param.VideoCapture = i;
        param.Items.push_back(std::move(item));
    }
    writer->WriteVideoParamRep(dst, src, param);
}

void CConfMainAction::OnCameraParamReq(uint32_t src, uint32_t /*dst*/) {
    if (!m_pContainer) return;
    // Limited by both the container's video devices and the six configured channels, so no section
    // beyond "Cam5" is read. With no device at all, the request stays unanswered.
    const int count = std::min(m_pContainer->GetVideoDeviceCount(), kConfigChannels);
    IVideoDevice* device0 = m_pContainer->GetVideoDevice(0);
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    IConfConfig* config = m_pContainer->GetConfConfig();
    IUserManager* users = Users();
    if (count <= 0 || !device0 || !writer || !config || !users) return;
    std::list<RemoteCameraParam> cameras;
    for (int i = 0; i < count; ++i) {
        VideoParam video;
        config->ReadVideoParam(video, uint8_t(i));
        CameraParam camera;
        config->ReadCameraParam(camera, uint8_t(i));
        RemoteCameraParam item;
        item.MediaID = uint32_t(i);
        // The name belongs to the camera that the channel is configured for, not to the camera
        // with number i. Device 0 is asked for every name, as it can look up any capture index.
        item.Name = CapDeviceName(device0, video.VideoCapture);
        item.DevIndex = camera.DevIndex;
        item.Type = camera.CameraType;
        item.Port = camera.ControlPort;
        item.BaudRate = camera.BaudRate;
        item.AddrCode = camera.AddrCode;
        cameras.push_back(std::move(item));
    }
    writer->WriteCameraParamRep(users->GetLocalUserID(), src, cameras);
}

// --- Settings sent by another participant ------------------------------------------------------

void CConfMainAction::OnSetVideoParam(uint32_t src, uint32_t /*dst*/, int8_t enableQos, VideoParam& param) {
    if (!m_pContainer || !SenderMaySetLocal(src, L"CConfMainAction::OnSetVideoParam")) return;
    if (IConfConfig* config = m_pContainer->GetConfConfig()) {
        NetworkParam net;
        config->ReadNetParam(net);
        // The network settings are written and applied only when the QoS flag really changes,
        // while the video settings below are applied in any case.
        if (net.QOS != enableQos) {
            net.QOS = enableQos;
            config->WriteNetParam(net);
            m_pContainer->ApplyNetParam(net);
        }
    }
    m_pContainer->ApplyVideoParam(param);
}

void CConfMainAction::OnSetAudioParam(uint32_t src, uint32_t /*dst*/, AudioParam& param) {
    if (!m_pContainer || !SenderMaySetLocal(src, L"CConfMainAction::OnSetAudioParam")) return;
    m_pContainer->ApplyAudioParam(param);
}

void CConfMainAction::OnSetCameraParam(uint32_t src, uint32_t /*dst*/, RemoteCameraParam& param) {
    if (!m_pContainer || !SenderMaySetLocal(src, L"CConfMainAction::OnSetCameraParam")) return;
    // A camera number past the configured channels would otherwise wrap onto a real camera.
    if (param.MediaID >= uint32_t(kConfigChannels)) {
        MeetingCoreLog(L"%ls refused: no camera %u.\n", L"CConfMainAction::OnSetCameraParam", param.MediaID);
        return;
    }
    CameraParam camera;
    camera.DevIndex = param.DevIndex;
    camera.CameraType = param.Type;
    camera.ControlPort = param.Port;
    camera.BaudRate = param.BaudRate;
    camera.AddrCode = param.AddrCode;
    // The mask loses nothing here, because MediaID is between 0 and 5 by now. Without the range
    // check above, 256 would become camera 0.
    m_pContainer->ApplyCameraParem(camera, uint8_t(param.MediaID & 0xFF));
}

void CConfMainAction::OnOSDParamNoitfy(const VideoOSDParam& param) {
    if (m_pContainer) {
        // Saved before the window is told, so a window that reads the configuration during the
        // call finds the new overlay settings.
        if (IConfConfig* config = m_pContainer->GetConfConfig()) config->WriteOSDParam(param);
    }
    if (m_pNotify) m_pNotify->OnOSDParamNoitfy(param);
}

// The container offers neither a camera control nor a VV device.
void CConfMainAction::OnControlCamera(uint32_t /*src*/, uint32_t /*dst*/, uint8_t /*cmd*/, uint8_t /*id*/) {}

void CConfMainAction::OnSetVVDev(uint32_t /*src*/, uint32_t /*dst*/, int /*vvDev*/) {}

void CConfMainAction::OnAllowKnockUserNotify(uint32_t /*user*/, int8_t /*allow*/) {}

// --- Requests of the meeting window ------------------------------------------------------------

void CConfMainAction::DoSwitchVideoState(uint8_t state) {
    IUserManager* users = Users();
    IConfConfig* config = m_pContainer ? m_pContainer->GetConfConfig() : nullptr;
    if (!users || !config) return;
    RoomUserInfo local;
    users->GetLocalUser(local);
    AVParam av;
    config->ReadAVParam(av);
    const uint32_t channels = local.VideoChannels.GetChannelCount();
    // Brings a stored camera index that no longer exists back into range and saves it. With 2
    // channels and index 3, the index becomes 1; without channels it becomes 0. A negative index
    // turns into a very large number in the unsigned comparison and is corrected the same way.
    if (channels <= uint32_t(av.DefaultVideoCapIndex)) {
        av.DefaultVideoCapIndex = channels == 0 ? 0 : int32_t(channels - 1);
        config->WriteAVParam(av);
    }
    // Only the request is sent; the local record is not changed here but in OnUserVideoState, when
    // the room reports the new state.
    if (IConfMsgWriter* writer = m_pContainer->GetMsgWriter())
        writer->WriteUserVideoState(users->GetLocalUserID(), uint8_t(av.DefaultVideoCapIndex & 0xFF), state);
}

// Switches the capture device at once and then tells the room. Other values, such as 1, leave the
// device alone but are still sent. A missing audio device does not hold back the message either.
void CConfMainAction::DoSwitchMicState(uint8_t state) {
    if (!m_pContainer) return;
    if (IAudioDevice* audio = m_pContainer->GetAudioDevice()) {
        if (state == kMicOff)
            audio->SetCapMute(1);
        else if (state == kMicOn)
            audio->SetCapMute(0);
    }
    IUserManager* users = Users();
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    if (!users || !writer) return;
    RoomUserInfo local;
    users->GetLocalUser(local);
    writer->WriteUserAudioState(users->GetLocalUserID(), local.Audio.ID, state);
}

// --- Forwarded events --------------------------------------------------------------------------

void CConfMainAction::OnSessionReconnecting(uint16_t session) {
    if (m_pNotify) m_pNotify->OnSessionReconnecting(session);
}

void CConfMainAction::OnSessionReconnected(uint16_t session) {
    if (m_pNotify) m_pNotify->OnSessionReconnected(session);
}

void CConfMainAction::OnSessionClosed(uint16_t session) {
    // The meeting's own session could not be kept (its reconnection failed or the peer ended
    // it): the room is left at once, as a closed room is, so that the meeting's media ends with
    // it instead of going on behind the window's report; the report's answer only leaves.
    if (m_pContainer && session != 0 &&
        (session == m_pContainer->GetMainSessionID() || session == m_pContainer->GetMainRoomSessionID())) {
        MeetingCoreLog(L"%ls, sessionID=%d.\n", L"CConfMainAction::OnSessionClosed", int(session));
        m_pContainer->ExitRoom();
    }
    if (m_pNotify) m_pNotify->OnSessionClosed(session);
}

void CConfMainAction::OnAddFile(const WFILELISTITEM* item) {
    if (m_pNotify) m_pNotify->OnAddFile(item);
}

void CConfMainAction::OnDelFile(const _GUID* id) {
    if (m_pNotify) m_pNotify->OnDelFile(id);
}

void CConfMainAction::OnAddDir(const WFILELISTITEM* item) {
    if (m_pNotify) m_pNotify->OnAddDir(item);
}

void CConfMainAction::OnDelDir(const _GUID* id) {
    if (m_pNotify) m_pNotify->OnDelDir(id);
}

void CConfMainAction::OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) {
    if (m_pNotify) m_pNotify->OnRenameRep(id, name, result);
}

void CConfMainAction::OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) {
    if (m_pNotify) m_pNotify->OnMoveFileRep(id, target, result);
}

void CConfMainAction::OnCloseShareMediaPage() {
    if (m_pNotify) m_pNotify->OnCloseShareMediaPage();
}

void CConfMainAction::OnSyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) {
    if (m_pNotify) m_pNotify->OnSyncShareMediaPlayInfo(currTimer, totalTimer, playState);
}

void CConfMainAction::OnSysMsg(int type, const wchar_t* text) {
    if (m_pNotify) m_pNotify->OnSysMsg(type, text);
}

void CConfMainAction::OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text,
                                tagLOGFONTW* font, int pointSize) {
    if (m_pNotify) m_pNotify->OnChatMsg(src, dst, color, text, font, pointSize);
}

void CConfMainAction::OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                                 int8_t validFullMode) {
    if (m_pNotify) m_pNotify->OnWndState(state, videos, validFullMode);
}

void CConfMainAction::OnMeetingCharNotify(std::wstring content, int rollTime, uint32_t fontColor) {
    if (m_pNotify) m_pNotify->OnMeetingCharNotify(content, rollTime, fontColor);
}

void CConfMainAction::OnSilentNotify() {
    if (m_pNotify) m_pNotify->OnSilentNotify();
}

void CConfMainAction::OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) {
    if (m_pNotify) m_pNotify->OnVNCControlState(src, dst, state);
}

// This reply and the two that follow are the counterpart of the parameter requests above: another
// participant's settings arrive for display and are not applied to this client.
void CConfMainAction::OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& param) {
    if (m_pNotify) m_pNotify->OnAudioParamRep(src, dst, param);
}

void CConfMainAction::OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& param) {
    if (m_pNotify) m_pNotify->OnVideoParamRep(src, dst, param);
}

void CConfMainAction::OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) {
    if (m_pNotify) m_pNotify->OnCameraParamRep(src, dst, params);
}

void CConfMainAction::OnKnockUserNotify(uint32_t user, const wchar_t* displayName, int8_t online) {
    if (m_pNotify) m_pNotify->OnKnockUserNotify(user, displayName, online);
}

void CConfMainAction::OnSendFileNotify(uint32_t src, _GUID& file, std::wstring& name, uint32_t size,
                                       uint32_t checkCode, uint16_t srvAppId, std::string& srvAddrLink) {
    if (m_pNotify) m_pNotify->OnSendFileNotify(src, file, name, size, checkCode, srvAppId, srvAddrLink);
}

void CConfMainAction::OnTransDataFileStatus(uint32_t src, uint32_t dst, _GUID& file, uint8_t recvState) {
    if (m_pNotify) m_pNotify->OnTransDataFileStatus(src, dst, file, recvState);
}

void CConfMainAction::OnAVMixParamRep(const AudioMixParam& audio, const VideoMixParam& video) {
    if (m_pNotify) m_pNotify->OnAVMixParamRep(audio, video);
}

// No timer is started here: the duration is only handed on, so any countdown is the window's own.
void CConfMainAction::OnStartQuickRollCall(uint32_t src, const _GUID& rollCall, uint32_t duration) {
    if (m_pNotify) m_pNotify->OnStartQuickRollCall(src, rollCall, duration);
}

void CConfMainAction::OnStopQuickRollCall(uint32_t src, const _GUID& rollCall) {
    if (m_pNotify) m_pNotify->OnStopQuickRollCall(src, rollCall);
}

void CConfMainAction::OnAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) {
    if (m_pNotify) m_pNotify->OnAckQuickRollCall(src, dst, rollCall);
}

void CConfMainAction::OnReqChairRightRet(uint8_t chairRight, int result) {
    if (m_pNotify) m_pNotify->OnReqChairRightRet(chairRight, result);
}

void CConfMainAction::OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId,
                                           uint32_t remainTime) {
    if (m_pNotify) m_pNotify->OnVideoPollPreNotify(src, user, mediaId, remainTime);
}

// No vote is remembered in this class. A window that has to match a later stop, close or result to
// its vote must keep the vote's id itself.
void CConfMainAction::OnStartVote(uint32_t src, const CVoteInfo& vote) {
    if (m_pNotify) m_pNotify->OnStartVote(src, vote);
}

void CConfMainAction::OnStopVote(uint32_t src, uint32_t voteId) {
    if (m_pNotify) m_pNotify->OnStopVote(src, voteId);
}

void CConfMainAction::OnCloseVote(uint32_t src, uint32_t voteId) {
    if (m_pNotify) m_pNotify->OnCloseVote(src, voteId);
}

void CConfMainAction::OnBrdVoteResult(uint32_t src, const CVoteInfo& vote) {
    if (m_pNotify) m_pNotify->OnBrdVoteResult(src, vote);
}

void CConfMainAction::OnVoteResult(uint32_t src, uint32_t voteId, int8_t giveUp,
                                   const std::list<VoteItemResult>& results) {
    if (m_pNotify) m_pNotify->OnVoteResult(src, voteId, giveUp, results);
}

// Unlike OnUserEnterGroupRoomRep, this answer carries no room data, so there is nothing to update
// in the container.
void CConfMainAction::OnUserEnterMainRoomRep(uint32_t src) {
    if (m_pNotify) m_pNotify->OnUserEnterMainRoomRep(src);
}
