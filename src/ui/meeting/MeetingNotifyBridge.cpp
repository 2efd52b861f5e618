/*
 * Takes the conference core's notifications and passes them on as Qt signals, in places adding
 * what the participant records say. The records come from m_container through users(), and
 * handlers that need them check for null first. Some handlers also answer the core through its
 * message writer, for instance to grant the floor or whiteboard marking. Closing and reconnecting
 * go to the application-wide KVSignaler instead. Where a handler emits several signals, direct
 * slots run in the order of the emits.
 */
#include "ui/meeting/MeetingNotifyBridge.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVDelay.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"

namespace {

// The user list of online participants outside group rooms, the local user included.
constexpr uint32_t kOnlineWithLocal = IUserManager::kWithLocal;
// How long an entering participant's first notices may run before his cameras are shown.
constexpr int kEnterWaitMs = 10;
// Compared with a channel's State; any other value counts as a camera that is not open.
constexpr uint8_t kVideoOn = 2;
constexpr uint8_t kHostRight = 3;

// The names under which the in-meeting signals and slots carry the core's types.
void registerMeetingTypes() {
    // The static initialiser runs once, however many bridges are constructed. Qt needs these names
    // to copy the arguments when a signal is delivered through a queued connection.
    static const bool done = [] {
        qRegisterMetaType<DWORD>("DWORD");
        qRegisterMetaType<BYTE>("BYTE");
        qRegisterMetaType<BOOL>("BOOL");
        qRegisterMetaType<VideoItemPosList>("VideoItemPosList");
        qRegisterMetaType<EN_EXTRAL_SCREEN_DISPLAY_TYPE>("EN_EXTRAL_SCREEN_DISPLAY_TYPE");
        return true;
    }();
    (void)done;
}

// Checked in debug builds only; Q_ASSERT_X compiles to nothing when QT_NO_DEBUG is defined.
void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "MeetingNotifyBridge", "main thread only");
}

// The outcome lies in ok, reconnected and sessionClosed, the last being the opposite of the other
// two. errorCode is -1 even on success, so a receiver cannot tell the results apart by it.
MeetingResponse reconnectResponse(bool ok) {
    MeetingResponse response;
    response.ok = ok;
    response.message = QString();
    response.errorCode = -1;
    response.returnStatus = UIStatusNone;
    response.reconnected = ok;
    response.sessionClosed = !ok;
    return response;
}

}  // namespace

MeetingNotifyBridge::MeetingNotifyBridge() {
    registerMeetingTypes();
}

// A non-null result also means that m_container is set, which is why callers use the container
// without a further check after testing the manager.
IUserManager* MeetingNotifyBridge::users() const {
    return m_container ? m_container->GetUserManager() : nullptr;
}

void MeetingNotifyBridge::OnUserOnline(RoomUserInfo& user) {
    emit userOnline(user);
}

void MeetingNotifyBridge::OnUserEnter(RoomUserInfo& user) {
    assertMainThread();
    // The id is copied before the wait, since the caller's record may be out of date afterwards;
    // the code below works from this id and a newly read record.
    const uint32_t id = user.UserID;
    // An offline participant is not announced, but the steps after the wait still run for him.
    if (!user.Offline) emit userEnter(user);
    // The participant's first notices (his audio state, a camera switched off) run during the
    // wait; everything below reads the records, the video area and the window afresh.
    KVDelay::instance()->noblockDelayMsec(kEnterWaitMs);
    IUserManager* manager = users();
    RoomUserInfo fresh;
    if (!manager || !manager->GetUser(id, fresh)) {
        qDebug() << "MeetingNotifyBridge::OnUserEnter the participant left during the wait" << id;
        return;
    }
    for (const auto& entry : fresh.VideoChannels.GetChannelMap())
        if (entry.second.State == kVideoOn) emit enteredCameraOpen(id, entry.second.ID);
    if (fresh.VNCState == 2) emit userVNCState(id, 2);
    // Only the host's client writes the marking right, and only while the room allows everyone to
    // mark (AllowAllWBMark is 2). Without the check of the local right, every client would send it
    // for each newcomer.
    RoomUserInfo local;
    IConfMsgWriter* writer = m_container->GetMsgWriter();
    if (m_container->GetCurrentRoom().AllowAllWBMark == 2 && writer && manager->GetLocalUser(local) &&
        local.Right == kHostRight)
        writer->WriteUserWBMarkState(id, 2);
}

void MeetingNotifyBridge::OnUserLeave(uint32_t userId) {
    assertMainThread();
    emit userLeave(userId);
    emit userLeft(userId);
}

void MeetingNotifyBridge::OnUserAVInfoState(uint32_t userId) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo user;
    // The core tells only of participants it holds; there is nothing to report of another.
    if (!manager || !manager->GetUser(userId, user)) {
        qDebug() << "MeetingNotifyBridge::OnUserAVInfoState no record of" << userId;
        return;
    }
    // Reduces all channels to one state and id. The first channel in state 2 wins and ends the
    // loop; otherwise the last one in state 1 is kept. Channels 1 and 3 both in state 1 give state
    // 1, id 3; if channel 3 is in state 2, the result is state 2, id 3. With neither state present
    // both values stay 0.
    uint8_t videoState = 0;
    uint8_t videoId = 0;
    for (const auto& entry : user.VideoChannels.GetChannelMap()) {
        const VideoChannel& channel = entry.second;
        if (channel.State == 2) {
            videoState = 2;
            videoId = channel.ID;
            break;
        }
        if (channel.State == 1) {
            videoState = 1;
            videoId = channel.ID;
        }
    }
    emit userVideoState(userId, videoState, videoId);
    emit userAudioState(userId, user.Audio.State);
}

// State 1 from another participant is treated as a request for the floor, which the host's client
// answers by writing state 2 for his audio channel. The signal goes out in every case, even
// without a user manager.
void MeetingNotifyBridge::OnUserAudioState(uint32_t userId, uint8_t, uint8_t state) {
    assertMainThread();
    IUserManager* manager = users();
    if (manager) {
        const uint32_t local = manager->GetLocalUserID();
        RoomUserInfo user;
        IConfMsgWriter* writer = m_container->GetMsgWriter();
        // The host gives the floor at once; the grant needs the participant's audio channel.
        if (userId != local && state == 1 && manager->GetHostUserID() == local && writer &&
            manager->GetUser(userId, user))
            writer->WriteUserAudioState(userId, user.Audio.ID, 2);
        // In a T5 meeting the device's microphone follows the local user's own state: open at 2,
        // closed at any other value.
        MeetingStator* stator = MeetingStator::instance();
        if (userId == local && stator->isT5Meeting())
            T5::T5BizService::instance()->openT5Microphone(MeetingStator::widen(stator->t5id()), state == 2);
    }
    emit userAudioState(userId, state);
}

void MeetingNotifyBridge::OnUserDataState(uint32_t userId, uint8_t state) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo local;
    if (manager) manager->GetLocalUser(local);
    // Emitted before userDataState so that its receivers act first. The flag is true only when the
    // change concerns the local user and he is not the host; without a manager it is false.
    emit dataStateArriving(userId, state, manager && userId == local.UserID && local.Right != kHostRight);
    emit userDataState(userId, state);
    emit hostNotifySignal(userId);
    if (state == 2 && manager && userId == local.UserID) emit localBecamePresenter();
}

void MeetingNotifyBridge::OnUserVideoState(uint32_t userId, uint8_t state, uint8_t channelId) {
    assertMainThread();
    // Same pattern as for the data state: the arriving signal goes ahead of the general one.
    emit videoStateArriving(userId, state, channelId);
    emit userVideoState(userId, state, channelId);
}

void MeetingNotifyBridge::OnUserVNCState(uint32_t userId, uint8_t state) {
    emit userVNCState(userId, state);
}

void MeetingNotifyBridge::OnUserWBMarkState(uint32_t userId, uint8_t state) {
    assertMainThread();
    emit userWBMarkState(userId, state);
    IUserManager* manager = users();
    if (manager && userId == manager->GetLocalUserID()) emit localWBMarkState(userId, state);
}

// A missing font gives the default QFont and a missing text an empty message. The point size is
// set last, so it replaces whatever size the converted font carried.
void MeetingNotifyBridge::OnChatMsg(uint32_t src, uint32_t dst, uint32_t colour, const wchar_t* text,
                                    tagLOGFONTW* font, int pointSize) {
    QFont qfont = font ? GuiCommon::ConvertLOGFONT2QFont(*font) : QFont();
    qfont.setPointSize(pointSize);
    const QColor color = GuiCommon::convertDWordColor(colour);
    const QString message = text ? QString::fromWCharArray(text) : QString();
    emit chatMsg(int(src), int(dst), color, message, qfont);
}

void MeetingNotifyBridge::OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                                     int8_t validFullMode) {
    emit wndState(state, videos, validFullMode);
}

void MeetingNotifyBridge::OnKnockUserNotify(uint32_t userId, const wchar_t* name, int8_t inLine) {
    // A null name becomes an empty string, and any non-zero inLine is passed on as true.
    emit knockUser(userId, name ? name : L"", inLine != 0);
}

void MeetingNotifyBridge::OnUserKicked(uint32_t userId) {
    emit userKicked(userId);
}

void MeetingNotifyBridge::OnCloseRoom(int) {
    assertMainThread();
    // The bridge may be destroyed before the box is answered. The guarded pointer then skips
    // roomCloseAcknowledged, while the close request still goes out. The reply itself is ignored,
    // so every answer leads to closing.
    QPointer<MeetingNotifyBridge> self(this);
    MessageboxManage::instance()->infomation(
        4,
        [self](MessageBoxReply) {
            if (self) emit self->roomCloseAcknowledged();
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        },
        QStringLiteral("Korvani"), QObject::tr("会议已结束!"), MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION);
}

void MeetingNotifyBridge::OnWillCloseRoom(int) {
    assertMainThread();
    IUserManager* manager = users();
    if (!manager) return;
    std::vector<RoomUserInfo> online;
    manager->GetUserList(online, kOnlineWithLocal);
    // Reports each open camera as switched off through the ordinary handler, so receivers get the
    // same two signals as for a real change. A user with channel 1 in state 2 and channel 2 in
    // state 0 causes one call, for channel 1.
    for (RoomUserInfo& user : online)
        for (const auto& entry : user.VideoChannels.GetChannelMap())
            if (entry.second.State == kVideoOn) OnUserVideoState(user.UserID, 0, entry.second.ID);
}

void MeetingNotifyBridge::OnSessionReconnecting(uint16_t) {
    emit KVSignaler::instance()->sig_meeting_reconnectRequest();
}

void MeetingNotifyBridge::OnSessionReconnected(uint16_t) {
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(reconnectResponse(true));
}

void MeetingNotifyBridge::OnSessionClosed(uint16_t) {
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(reconnectResponse(false));
}

// Emits userLeave alone; userLeft, which OnUserLeave sends as well, is not raised here.
void MeetingNotifyBridge::OnMainRoomUserLeave(uint32_t userId) {
    emit userLeave(userId);
}

void MeetingNotifyBridge::OnVncHostNotify(uint32_t code) {
    assertMainThread();
    emit vncHostNotify(code);
}

void MeetingNotifyBridge::OnModifyMeetingName(const char* name) {
    assertMainThread();
    // A name that arrives outside a meeting is dropped. Inside one, a null name is still reported,
    // as an empty title.
    if (!m_container || !m_container->IsInMeeting()) return;
    emit meetingNameChanged(name ? QString::fromUtf8(name) : QString());
}
