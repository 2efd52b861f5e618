/*
 * Owns the meeting's windows and moves one video area and one toolbar between the meeting window
 * and the floating share window. initMeeting builds whatever is absent and connects it,
 * switchToShareMode swaps the windows, and releaseMeeting takes things apart in an order that
 * keeps shared widgets from being deleted with a parent. Room notices enter through the bridge:
 * its signals are passed on as this object's own, and direct steps in between update tiles and
 * user records. A T5 device can take over camera and sound; T5Exit returns them to this computer.
 */
#include "ui/meeting/CMeetingManager.h"

#include "t5/MeetingStator.h"
#include "ui/meeting/FloatingWindow.h"
#include "ui/meeting/PanelInterfaces.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QScreen>
#include <QThread>

#include "app/shell/GuiCommon.h"
#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/actions/IConfMainAction.h"
#include "core/records/IUserManager.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "interfaces/IAudioDevice.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/ExtraVideoRouteCollector.h"
#include "ui/meeting/ExtraVideoRoutes.h"
#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/ShareChooseUI.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

// followVideoState adds a tile on this state and removes one on 0; other values change nothing
// there.
constexpr uint8_t kVideoOn = 2;

// Q_ASSERT_X disappears in builds with QT_NO_DEBUG, so there the rule is up to the callers.
void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CMeetingManager", "main thread only");
}

// Takes the pointer by reference so that the member itself becomes null. The creation code tests
// for null to decide whether to make an object again.
template <class T>
void deleteAndNull(T*& object) {
    delete object;
    object = nullptr;
}

// The faces go with the widget they belong to.
void deleteAndNull(MadePanel& panel) {
    // The panel's other pointers are reset too, so that followKnock and the toolbar are not given
    // faces of a deleted widget.
    delete panel.widget;
    panel = MadePanel();
}

}  // namespace

CMeetingManager::CMeetingManager(const MeetingContext& context) : m_context(context) {
    connectBridge();
}

CMeetingManager::~CMeetingManager() = default;

// The bridge gets the same container, so notices and windows read the same room data.
void CMeetingManager::setContainer(IConfDataContainer* container) {
    m_pConfDataContainer = container;
    m_bridge.setContainer(container);
}

// Can run ahead of initMeeting, which then reuses the window. The tray has to be set before this
// call, since its click is connected only at creation.
void CMeetingManager::createMeetingUi() {
    assertMainThread();
    if (m_pMeetingUi) return;
    qDebug() << "CMeetingManager::createMeetingUi";
    m_pMeetingUi = new MeetingUI(this);
    if (m_pSystemTray) connect(m_pSystemTray, SIGNAL(activedByClick()), m_pMeetingUi, SLOT(activiceShow()));
    // The first successful device join of a new window skips sending stored camera and sound
    // settings; later joins send them.
    m_bFirstT5Join = true;
    if (MeetingWindowHooks* hooks = m_context.hooks) hooks->resetDeviceZoom();
}

void CMeetingManager::releaseMeetingUi() {
    assertMainThread();
    if (!m_pMeetingUi) return;
    qDebug() << "CMeetingManager::releaseMeetingUi";
    // The video area outlives the window: releaseMeeting deletes it once.
    if (m_pMultiVideo) {
        m_pMeetingUi->removeLayout(m_pMultiVideo);
        // Without a null parent the window's destructor would delete the video area as its child.
        m_pMultiVideo->setParent(nullptr);
    }
    if (m_pSystemTray)
        disconnect(m_pSystemTray, SIGNAL(activedByClick()), m_pMeetingUi, SLOT(activiceShow()));
    deleteAndNull(m_pMeetingUi);
}

// Sets up a room in dependent order: video area, meeting window, share window, toolbar, signal
// links, device join, then pop-ups. It may run again without a release, because each window is
// made only when absent and the member-function links to the windows are unique.
void CMeetingManager::initMeeting() {
    assertMainThread();
    qDebug() << "CMeetingManager::initMeeting";
    T5::T5BizService* t5 = T5::T5BizService::instance();
    // The device list is requested only over an existing connection; without one the meeting goes
    // on without it.
    if (t5->isT5Connected()) t5->getLocalT5Devices();
    m_bNeedClose = false;
    m_bHostCloseMeeting = false;
    // A room entered again keeps the area it has: its tiles are the room's.
    if (!m_pMultiVideo) {
        m_pMultiVideo = new CMultiVideoUI;
        m_pMultiVideo->setContainer(m_pConfDataContainer);
        m_pMultiVideo->setMeetingManager(this);
        m_pMultiVideo->OnInitDialog();
        // These two links sit inside the creation branch, so entering again with the same video
        // area does not double them.
        connect(this, &CMeetingManager::userDataState, m_pMultiVideo, &CMultiVideoUI::OnUserDataState);
        connect(this, &CMeetingManager::userVideoState, m_pMultiVideo, &CMultiVideoUI::OnUserVideoState);
    }
    m_vecExtraVideo.clear();
    // Publishing the emptied list withdraws the extra-screen routes of the previous room.
    publishExtraVideoRoutes();
    if (!m_pMeetingUi) createMeetingUi();
    // The camera and microphone buttons start as this computer's devices allow.
    m_pMeetingUi->initLocalDevice();
    // Without hooks no mark toolbar exists, which is why switchToShareMode tests the pointer
    // before using it.
    if (!m_pMarkToolBar)
        if (MeetingWindowHooks* hooks = m_context.hooks) m_pMarkToolBar = hooks->createMarkToolBar();
    if (!m_pShareUi) m_pShareUi = new FloatingWindow(nullptr, this);
    if (!m_pToolbar) {
        m_pToolbar = new MeetingToolbar(nullptr, m_context.hooks);
        m_pToolbar->setMeetingManager(this);
    }
    // The floating share window's area joins with the floating share window.
    m_pToolbar->setParentWidgets(m_pMeetingUi->parentOfMeetingToolbar(),
                                 m_pShareUi->parentOfMeetingToolbar());
    m_pMeetingUi->restoreBackgroundImage();
    m_pMeetingUi->loadMeetingId();
    m_pMeetingUi->setMeetingToolbar(m_pToolbar);
    m_pMeetingUi->initChildWidget(m_pMultiVideo);
    // A reused window would otherwise get a second connection on re-entry and handle the same
    // notice twice.
    connect(this, &CMeetingManager::userDataState, m_pMeetingUi, &MeetingUI::OnUserDataState,
            Qt::UniqueConnection);
    connect(this, &CMeetingManager::userKicked, m_pMeetingUi, &MeetingUI::OnUserKicked, Qt::UniqueConnection);
    connect(this, &CMeetingManager::userVNCState, m_pMeetingUi, &MeetingUI::OnUserVNCState,
            Qt::UniqueConnection);
    connect(this, &CMeetingManager::wndState, m_pMeetingUi, &MeetingUI::OnWndState, Qt::UniqueConnection);
    connect(this, &CMeetingManager::userAudioState, m_pMeetingUi, &MeetingUI::OnUserAudioState,
            Qt::UniqueConnection);
    connect(this, &CMeetingManager::userVideoState, m_pMeetingUi, &MeetingUI::OnUserVideoState,
            Qt::UniqueConnection);
    m_pShareUi->loadMeetingId();
    m_pShareUi->setMeetingToolbar(m_pToolbar);
    m_pShareUi->initChildWidget(m_pMultiVideo);
    connect(this, &CMeetingManager::userDataState, m_pShareUi, &FloatingWindow::OnUserDataState,
            Qt::UniqueConnection);
    connect(this, &CMeetingManager::userAudioState, m_pShareUi, &FloatingWindow::OnUserAudioState,
            Qt::UniqueConnection);
    connect(this, &CMeetingManager::userVideoState, m_pShareUi, &FloatingWindow::OnUserVideoState,
            Qt::UniqueConnection);
    // Queued: the answer may stop the host, which must not happen inside the core's dispatch.
    connect(this, &CMeetingManager::vncHostNotify, m_pShareUi, &FloatingWindow::OnVncHostNotify,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // The two windows' device buttons show one state.
    connect(m_pShareUi->getCameraBtn(), &KVPushButton::stateChanged, m_pMeetingUi, [this](int state) {
        if (!m_pMeetingUi) return;
        m_pMeetingUi->getCameraBtn()->setState(state);
        m_pMeetingUi->setCameraBtnState(state);
    });
    connect(m_pShareUi->getAudioBtn(), &KVPushButton::stateChanged, m_pMeetingUi, [this](int state) {
        if (!m_pMeetingUi) return;
        m_pMeetingUi->getAudioBtn()->setState(state);
        m_pMeetingUi->setAudioBtnState(state);
    });
    // The links must exist before t5joinMeeting is sent below, since the answer arrives as a
    // signal in onT5JoinMeeting.
    connectDeviceClient();
    MeetingStator* stator = MeetingStator::instance();
    // When a device is under control, the loading display starts now and ends when its answer
    // comes. Without a container the user and room numbers are sent as 0.
    if (stator->isT5Control()) {
        const uint64_t id = MeetingStator::widen(stator->t5id());
        m_pMeetingUi->T5BeginLoading();
        t5->t5SyncTimeZone(GuiCommon::getCurTimeZone(), id);
        IUserManager* manager = users();
        const uint64_t local = manager ? manager->GetLocalUserID() : 0;
        const uint32_t room = m_pConfDataContainer ? m_pConfDataContainer->GetCurrentRoom().LoginRoomNo : 0;
        t5->t5joinMeeting(id, local, room);
    }
    // A meeting starts in its own window; this call also hands the video area to that window and
    // shows it.
    switchToShareMode(false, false);
    // onT5JoinMeeting checks this flag and discards the device state when no meeting is marked as
    // running.
    if (m_pConfDataContainer) m_pConfDataContainer->SetInMeeting(true);
    VideoImageManager::instance()->setInMeeting(true);
    // The old link is dropped first, so a second initMeeting leaves a single one.
    disconnect(m_screenCountLink);
    // By name: the desktop widget's signals are deprecated in the toolkit's headers.
    m_screenCountLink = connect(QApplication::desktop(), SIGNAL(screenCountChanged(int)), this,
                                SLOT(onScreenCountChanged(int)));
    // Comes last because the pop-ups are tied to both windows and the toolbar, which exist by now.
    initPopUpDialog();
}

void CMeetingManager::onScreenCountChanged(int count) {
    qDebug() << "CMeetingManager::onScreenCountChanged" << count;
}

// Starts by removing earlier links, so repeated calls keep one set. Two of the links end in the
// MeetingStator singleton rather than here, so deleting this manager would not break them; the
// stored handles do.
void CMeetingManager::connectDeviceClient() {
    disconnectDeviceClient();
    T5::T5BizService* t5 = T5::T5BizService::instance();
    MeetingStator* stator = MeetingStator::instance();
    m_deviceLinks << connect(t5, &T5::T5BizService::signal_t5joinMeeting, this,
                             &CMeetingManager::onT5JoinMeeting)
                  << connect(t5, &T5::T5BizService::signal_server_lostT5Control, this,
                             &CMeetingManager::onT5LostContrl)
                  << connect(t5, &T5::T5BizService::signal_server_inviteT5Control, this,
                             &CMeetingManager::onT5ReConnect)
                  << connect(t5, &T5::T5BizService::signal_getT5DeviceInfoList, stator,
                             &MeetingStator::slot_getT5DeviceInfoList)
                  << connect(KVSignaler::instance(), &KVSignaler::sig_syncT5DeviceList, stator,
                             &MeetingStator::slot_syncT5DeviceList);
}

void CMeetingManager::disconnectDeviceClient() {
    for (const QMetaObject::Connection& link : m_deviceLinks) disconnect(link);
    m_deviceLinks.clear();
}

IAudioDevice* CMeetingManager::audioDevice() const {
    return m_pConfDataContainer ? m_pConfDataContainer->GetAudioDevice() : nullptr;
}

CameraChooseUI* CMeetingManager::cameraChooser() const {
    return m_pCameraChooseUI;
}

MicrophoneChooseUI* CMeetingManager::microphoneChooser() const {
    return m_pMicrophoneChooseUI;
}

// Handles the device's answer to the join request. Success switches the window to device mode,
// announces channels, operates the buttons and mutes this computer; failure takes the device out
// of the room and keeps the meeting on this computer.
void CMeetingManager::onT5JoinMeeting(bool sucess, uint64_t t5id) {
    assertMainThread();
    qDebug() << "CMeetingManager::onT5JoinMeeting" << sucess << t5id;
    MeetingStator* stator = MeetingStator::instance();
    // An answer can come after the meeting has ended. The device state is then cleared and no
    // window is touched.
    if (!m_pConfDataContainer || !m_pConfDataContainer->IsInMeeting() || !m_pMeetingUi) {
        stator->clearT5();
        return;
    }
    m_pMeetingUi->stopLoading();
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (!sucess) {
        // The device is told to leave even though joining failed, so it does not stay tied to this
        // room number.
        t5->t5exitMeeting(t5id, m_pConfDataContainer->GetCurrentRoom().LoginRoomNo);
        MessageboxManage::instance()->infomation(
            4, [](MessageBoxReply) {}, QStringLiteral("Korvani"),
            QObject::tr("连接Varlo失败，请检查Varlo的网络后重试"), MeessageBoxCell::OkButton, nullptr,
            KV::KVMsgboxType(0));
        m_pMeetingUi->switchToT5Mode(false);
        return;
    }
    m_pMeetingUi->switchToT5Mode(true);
    m_pMeetingUi->resetTiledBtnState();
    KVPushButton* camera = m_pMeetingUi->getCameraBtn();
    KVPushButton* audio = m_pMeetingUi->getAudioBtn();
    camera->setEnabled(true);
    // Camera is preset to 0 and audio to 2 so that the tests further down normally find 0 != 2 and
    // 2 != 0. Both click handlers then run as if the user had pressed the buttons.
    camera->setState(0);
    m_pMeetingUi->setCameraBtnState(0);
    audio->setState(2);
    m_pMeetingUi->setAudioBtnState(2);
    SendT5AVInfo(1);
    if (camera->getState() != 2) m_pMeetingUi->cameraBtnClicked();
    if (audio->getState() != 0) m_pMeetingUi->audioBtnClicked();
    // This computer's capture and playback are both muted while the device is in the meeting;
    // T5Exit sets both back to 0.
    if (IAudioDevice* device = audioDevice()) {
        device->SetCapMute(1);
        device->SetPlayMute(1);
    }
    // On a later join the device gets its settings back. The values here apply when there are no
    // hooks, which may otherwise overwrite all four.
    if (!m_bFirstT5Join) {
        const uint64_t id = MeetingStator::widen(stator->t5id());
        int x = 0, y = 0, zoom = 0;
        QString resolution = QStringLiteral("1280*720");
        if (MeetingWindowHooks* hooks = m_context.hooks) hooks->deviceVideoParam(&x, &y, &zoom, &resolution);
        // The device call takes a comma, so "1280*720" is sent as "1280,720".
        t5->setT5Resolution(id, resolution.replace(QLatin1Char('*'), QLatin1Char(',')));
        t5->setT5ZoomCamera(id, zoom, x, y, 0, 0);
        const T5::T5DeviceInfo info = stator->t5Info();
        t5->setT5audioDevice(id, T5::T5MediaType(info.audioinput), T5::T5MediaType(info.audiooutput));
        t5->setVolumn(id, uint(info.volume));
    }
    m_bFirstT5Join = false;
    t5->getT5DeviceInfoList();
    m_pMeetingUi->startLoading();
}

// Tells the room about a microphone and a camera for a user who lacks them. With a microphone but
// no camera, for instance, the real audio channel goes out together with a "T5 Camera" at index 0.
// If both are there, nothing is sent.
void CMeetingManager::SendT5AVInfo(int operation) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo local;
    if (!manager || !manager->GetLocalUser(local)) return;
    bool added = false;
    // Works on copies: the local user's stored record is not changed here.
    AudioChannel audio = local.Audio;
    if (!audio.Present) {
        audio = AudioChannel();
        audio.Present = 1;
        audio.ID = 0;
        audio.State = 0;
        audio.Operation = operation;
        audio.Name = L"T5 Mic";
        added = true;
    }
    std::map<uint32_t, VideoChannel> videos = local.VideoChannels.GetChannelMap();
    if (videos.empty()) {
        VideoChannel camera;
        camera.ID = 0;
        camera.State = 0;
        camera.Operation = operation;
        camera.Name = L"T5 Camera";
        videos[0] = camera;
        added = true;
    }
    qDebug() << "CMeetingManager::SendT5AVInfo" << operation << added;
    // The container needs no check, because users() gives a null manager without one and the
    // method has returned by then.
    IConfMsgWriter* writer = m_pConfDataContainer->GetMsgWriter();
    if (added && writer) writer->WriteUserAvInfo(local.UserID, audio, videos);
}

// Brings the meeting back to this computer: clears the device state, adjusts video, leaves device
// mode and unmutes local sound. It is used both when the device is lost and when the user declines
// it.
void CMeetingManager::T5Exit() {
    assertMainThread();
    qDebug() << "CMeetingManager::T5Exit clear the device state";
    MeetingStator::instance()->clearT5();
    // The device state is cleared even without a container, but then the rest is skipped and
    // sig_t5Exit is not sent.
    if (!m_pConfDataContainer) return;
    IUserManager* manager = users();
    RoomUserInfo local;
    // No video channel of the user's own means the device was the picture source, so video is
    // switched off. A user with a camera keeps the present video state.
    if (manager && manager->GetLocalUser(local) && local.VideoChannels.GetChannelCount() == 0 &&
        m_pMainAction) {
        qDebug() << "CMeetingManager::T5Exit local video off";
        m_pMainAction->DoSwitchVideoState(0);
    }
    if (m_pMeetingUi) {
        qDebug() << "CMeetingManager::T5Exit window back to this computer";
        m_pMeetingUi->switchToT5Mode(false);
    }
    if (IAudioDevice* device = audioDevice()) {
        qDebug() << "CMeetingManager::T5Exit local audio unmuted";
        device->SetCapMute(0);
        device->SetPlayMute(0);
    }
    // Sent last, so receivers find the window and the sound already restored.
    emit sig_t5Exit();
}

void CMeetingManager::onT5LostContrl(uint64_t t5id) {
    assertMainThread();
    qDebug() << "CMeetingManager::onT5LostContrl" << t5id;
    // The device is gone without asking, so the switch happens first and the toast merely informs
    // the user.
    T5Exit();
    KVToast::instance()->showInScreen(QObject::tr("Varlo网络已断开,正在切换到PC开会..."), 1500);
}

void CMeetingManager::onT5ReConnect(uint64_t t5id) {
    assertMainThread();
    qDebug() << "CMeetingManager::onT5ReConnect" << t5id;
    // The answer may come after this manager is deleted. The guarded pointer protects T5Exit,
    // while the service calls need just the copied device id.
    QPointer<CMeetingManager> self(this);
    MessageboxManage::instance()->question(
        4,
        [self, t5id](MessageBoxReply reply) {
            T5::T5BizService* t5 = T5::T5BizService::instance();
            // Reply 0 passes false to getT5Control and leaves the window as it is. Other replies
            // pass true and also bring the meeting back to this computer.
            if (reply == 0) {
                t5->getT5Control(t5id, false);
                return;
            }
            t5->getT5Control(t5id, true);
            if (self) self->T5Exit();
        },
        QStringLiteral("Korvani"), QObject::tr("Varlo已在线，是否通过Varlo进行会议"),
        MeessageBoxCell::OkButton, nullptr, KV::KVMsgboxType(0));
}

// Makes the missing pop-ups and hands them to the windows and the toolbar. Existing ones are kept,
// so a second call just renews the hand-over.
void CMeetingManager::initPopUpDialog() {
    assertMainThread();
    qDebug() << "CMeetingManager::initPopUpDialog";
    MeetingWindowHooks* hooks = m_context.hooks;
    // Fills a panel slot through the hooks. An occupied slot or absent hooks leave it unchanged,
    // and a filtered panel sends its events through the meeting window first.
    auto make = [hooks, this](MeetingWindowHooks::Panel panel, MadePanel& slot, bool filtered) {
        if (slot.widget || !hooks) return;
        slot = hooks->createPanel(panel);
        if (slot.widget && filtered && m_pMeetingUi) slot.widget->installEventFilter(m_pMeetingUi);
    };
    if (!m_pCameraChooseUI) {
        auto* camera = new CameraChooseUI(nullptr);
        camera->setMeetingManager(this);
        m_pCameraChooseUI = camera;
    }
    if (!m_pMicrophoneChooseUI) {
        auto* microphone = new MicrophoneChooseUI(nullptr);
        microphone->setMeetingManager(this);
        m_pMicrophoneChooseUI = microphone;
    }
    // Both windows receive the same two choosers, so a device list exists once, whichever window
    // opens it.
    if (m_pMeetingUi) m_pMeetingUi->initPopUpDialog(cameraChooser(), microphoneChooser());
    if (m_pShareUi) m_pShareUi->initPopUpDialog(cameraChooser(), microphoneChooser());
    make(MeetingWindowHooks::Chat, m_chat, true);
    make(MeetingWindowHooks::PresentList, m_presentList, true);
    if (!m_pShareChooseUI) {
        auto* chooser = new ShareChooseUI(nullptr);
        chooser->setMeetingManager(this);
        if (m_pMeetingUi) chooser->installEventFilter(m_pMeetingUi);
        m_pShareChooseUI = chooser;
    }
    make(MeetingWindowHooks::Invite, m_invite, true);
    // Panels that the hooks did not provide are passed on as they stand in their slots.
    if (m_pToolbar)
        m_pToolbar->connectUI(m_chat.side, m_presentList.side, m_pShareChooseUI, m_invite.side,
                              m_invite.invite);
    if (m_pShareUi) m_pShareUi->setShareChooseUI(m_pShareChooseUI);
    // The one panel whose events do not pass through the meeting window.
    make(MeetingWindowHooks::JoinRequest, m_joinRequest, false);
}

// Entries are null for pop-ups that do not exist, so callers must check before use.
QList<QWidget*> CMeetingManager::popUps() const {
    return {m_pCameraChooseUI, m_pMicrophoneChooseUI, m_chat.widget,       m_presentList.widget,
            m_pShareChooseUI,  m_invite.widget,       m_joinRequest.widget};
}

MeetingToolbar* CMeetingManager::meetingToolbar() const {
    return m_pToolbar;
}

// The choosers were created without a parent, so they have to be deleted here. Cleared slots let
// initPopUpDialog make them again in the next meeting.
void CMeetingManager::deletePopUps() {
    deleteAndNull(m_pCameraChooseUI);
    deleteAndNull(m_pMicrophoneChooseUI);
    deleteAndNull(m_chat);
    deleteAndNull(m_presentList);
    deleteAndNull(m_pShareChooseUI);
    deleteAndNull(m_invite);
    deleteAndNull(m_joinRequest);
}

// Takes the meeting apart from the outside in: incoming signals, pop-ups, windows, and at the end
// the shared video area and whiteboard view. Deleting a shared widget sooner would leave a window
// holding a dead pointer.
void CMeetingManager::releaseMeeting() {
    assertMainThread();
    qDebug() << "CMeetingManager::releaseMeeting";
    VideoImageManager::instance()->setInMeeting(false);
    // Cut first, so a late device answer does not reach windows that are being deleted.
    disconnectDeviceClient();
    disconnect(m_screenCountLink);
    deletePopUps();
    qDebug() << "CMeetingManager::releaseMeeting pop-ups deleted";
    if (m_pMeetingUi && m_pMultiVideo) m_pMeetingUi->removeLayout(m_pMultiVideo);
    // Detached from whichever window holds them, the two views survive the deletion of both
    // windows and are deleted once below.
    if (m_pMultiVideo) m_pMultiVideo->setParent(nullptr);
    if (m_pMultiWB) m_pMultiWB->setParent(nullptr);
    qDebug() << "CMeetingManager::releaseMeeting video area and whiteboard view detached";
    releaseMeetingUi();
    if (m_pShareUi) {
        // The share window drops its pointer to the video area before it closes.
        m_pShareUi->setMultiVideo(nullptr);
        m_pShareUi->close();
        deleteAndNull(m_pShareUi);
    }
    // A bar that no window ever took has no one to delete it.
    if (m_pToolbar && !m_pToolbar->parentWidget()) delete m_pToolbar.data();
    qDebug() << "CMeetingManager::releaseMeeting window deleted";
    qDeleteAll(m_vecExtraVideo);
    m_vecExtraVideo.clear();
    // Rebuilt from the empty list, so no published route refers to a deleted video area.
    publishExtraVideoRoutes();
    qDebug() << "CMeetingManager::releaseMeeting extra-screen videos deleted";
    deleteAndNull(m_pMultiVideo);
    qDebug() << "CMeetingManager::releaseMeeting video area deleted";
    delete m_pMultiWB.data();
    // A later releaseMeeting then finds null and deletes nothing twice.
    m_pMultiWB = nullptr;
    qDebug() << "CMeetingManager::releaseMeeting whiteboard view deleted";
}

void CMeetingManager::publishExtraVideoRoutes() {
    ExtraVideoRoutes::instance().publish(collectExtraVideoRoutes(m_vecExtraVideo));
}

IUserManager* CMeetingManager::users() const {
    return m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
}

// Takes over the view: releaseMeeting detaches and deletes it.
void CMeetingManager::setMultiWB(QWidget* view) {
    m_pMultiWB = view;
}

RoomWndState CMeetingManager::floatingRoomWndState() const {
    // The floating share window keeps the state it sent; none exists yet.
    return RoomWndState();
}

// Adds the tile to the main area and to each extra screen. The result speaks for the main area
// alone, and callers set a channel's RecvVideo flag by it. An area is laid out again only when it
// took the tile.
bool CMeetingManager::AddVideoAndRelayWindow(unsigned int userId, unsigned char channelId, signed char) {
    assertMainThread();
    if (!m_pMultiVideo) return false;
    const bool added = m_pMultiVideo->AddVideo(userId, channelId);
    if (added) m_pMultiVideo->layoutChange();
    for (CMultiVideoUI* extra : m_vecExtraVideo)
        if (extra->AddVideo(userId, channelId)) extra->layoutChange();
    // The routes depend on the extra areas' tiles, so they are published again after a change;
    // with no extra areas nothing can differ.
    if (!m_vecExtraVideo.isEmpty()) publishExtraVideoRoutes();
    if (m_pMeetingUi) m_pMeetingUi->checkTiledBtn();
    return added;
}

void CMeetingManager::RemoveVideoAndRelayWindow(unsigned int userId, unsigned char channelId) {
    assertMainThread();
    if (!m_pMultiVideo) return;
    m_pMultiVideo->RemoveVideoAndRelayWindow(userId, channelId);
    for (CMultiVideoUI* extra : m_vecExtraVideo) extra->RemoveVideoAndRelayWindow(userId, channelId);
    if (!m_vecExtraVideo.isEmpty()) publishExtraVideoRoutes();
}

void CMeetingManager::RemoveLocalVideo(unsigned char channelId) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo local;
    if (!manager || !manager->GetLocalUser(local)) return;
    RemoveVideoAndRelayWindow(local.UserID, channelId);
    manager->ModifyUser(local.UserID, local);
}

// Puts the user's own camera on show. When the main area does not take the tile, the record and
// the tile state are left alone.
void CMeetingManager::AddLocalVideo(unsigned char channelId) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo local;
    if (!manager || !manager->GetLocalUser(local)) return;
    if (!AddVideoAndRelayWindow(local.UserID, channelId, 0)) return;
    manager->ModifyUser(local.UserID, local);
    // The tile is told directly that video is on, rather than through a room notice.
    if (m_pMultiVideo) m_pMultiVideo->OnUserVideoState(local.UserID, kVideoOn, channelId);
}

// The screen number is used as an index into the extra areas. Negative, too large or empty
// positions give null and a log line naming the caller.
CMultiVideoUI* CMeetingManager::extraVideoOf(int screenId, const char* caller) const {
    if (screenId >= 0 && screenId < m_vecExtraVideo.size() && m_vecExtraVideo[screenId])
        return m_vecExtraVideo[screenId];
    qDebug() << caller << "no video window on screen" << screenId;
    return nullptr;
}

// Switches an extra screen between shared data and user videos. The return value is true on all
// paths, including an unknown screen and a change that was ignored.
bool CMeetingManager::onExtraScreenDisplayChange(int screenId, EN_EXTRAL_SCREEN_DISPLAY_TYPE type,
                                                 QVector<long> userIds) {
    assertMainThread();
    CMultiVideoUI* extra = extraVideoOf(screenId, "CMeetingManager::onExtraScreenDisplayChange");
    if (!extra) return true;
    // Extra-screen numbers are compared with positions in Qt's screen list, so the primary screen
    // is identified by its index there.
    const int primary = QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
    if (type == EXTRAL_SCREEN_DISPLAY_DATA) {
        RoomUserInfo local;
        IUserManager* manager = users();
        // With the local user's DataState at 2 the request is dropped before anything is hidden.
        if (manager && manager->GetLocalUser(local) && local.DataState == 2) return true;
        extra->hide();
        if (screenId != primary) {
            if (m_pMeetingUi) m_pMeetingUi->setDisplayDataExtraScreen(screenId);
            // Mode 2 marks an area hidden in favour of data; followLocalPresenter looks for it to
            // show the area again.
            extra->setCurExtraScreenMode(2);
        }
    } else if (type == EXTRAL_SCREEN_DISPLAY_VIDEO) {
        // The chosen users are stored even for the primary screen, where the area itself stays
        // hidden.
        extra->setCurExtraVideo(userIds);
        if (screenId == primary) {
            extra->hide();
        } else {
            extra->setCurExtraScreenMode(1);
            extra->show();
            extra->layoutChange();
            // If this screen was the one showing data, it gives up that role now that it shows
            // videos.
            if (m_pMeetingUi && m_pMeetingUi->getCurDisplayDataExtralScreen() == screenId)
                m_pMeetingUi->setDisplayDataExtraScreen(65535);
        }
    }
    return true;
}

QVector<long> CMeetingManager::getUserByScreenID(int id) {
    CMultiVideoUI* extra = extraVideoOf(id, "CMeetingManager::getUserByScreenID");
    return extra ? extra->getCurDisplayUserID() : QVector<long>();
}

// Data is reported for the one screen the meeting window names. Everything else counts as video,
// including numbers without a window.
EN_EXTRAL_SCREEN_DISPLAY_TYPE CMeetingManager::getDisplayTypeBy(int screenId) {
    return m_pMeetingUi && m_pMeetingUi->getCurDisplayDataExtralScreen() == screenId
               ? EXTRAL_SCREEN_DISPLAY_DATA
               : EXTRAL_SCREEN_DISPLAY_VIDEO;
}

IMeetingUI* CMeetingManager::getMeetingUi() {
    return m_pMeetingUi;
}

IFloatingWindow* CMeetingManager::getShareUi() {
    return m_pShareUi;
}

void CMeetingManager::SetAction(IConfMainAction* action) {
    m_pMainAction = action;
}

void CMeetingManager::setIsCreateMeeting(bool creating) {
    m_bCreateMeeting = creating;
}

void CMeetingManager::setCloseFlag(bool closing) {
    m_bNeedClose = closing;
}

void CMeetingManager::appCallClose(bool called) {
    m_bAppCallClose = called;
}

void CMeetingManager::setSystemTray(KVSystemTray* tray) {
    m_pSystemTray = tray;
}

void CMeetingManager::setT5StartMeetingUI(IT5StartMeetingUI* dialog) {
    m_pT5StartMeetingUI = dialog;
}

// Swaps between the meeting window and the floating share window. The video area goes with the
// swap, and the giving window is set to null before the other receives it, so that two windows
// never hold it together.
void CMeetingManager::switchToShareMode(bool bSwitch, bool bWBstate) {
    assertMainThread();
    qDebug() << "CMeetingManager::switchToShareMode" << bSwitch << bWBstate;
    if (m_pShareUi) m_pShareUi->hideWidget();
    if (m_pMarkToolBar) m_pMarkToolBar->enableDragBtn(bWBstate);
    if (bSwitch) {
        // Recorded before the share window is shown, because a refused start comes back into this
        // method and sets 0. The test after showWidget relies on that. 1 stands for the
        // whiteboard, 2 for other sharing, 0 for the meeting window.
        m_nMeetingType = bWBstate ? 1 : 2;
        if (m_pMeetingUi) {
            m_pMeetingUi->hide();
            m_pMeetingUi->setMultiVideo(nullptr);
        }
        if (m_pShareUi) {
            // Centred at the top edge: on 1920 available pixels a window 600 wide goes to x =
            // (1920 - 600) / 2 = 660.
            if (QScreen* screen = QGuiApplication::primaryScreen())
                m_pShareUi->move((screen->availableGeometry().width() - m_pShareUi->width()) / 2, 0);
            m_pShareUi->setMultiVideo(m_pMultiVideo);
            m_pShareUi->setMultiWBUI(m_pMultiWB);
            m_pShareUi->setMarkToolBar(m_pMarkToolBar);
            m_pShareUi->showWidget(bWBstate);
            if (m_pShareUi->isVisible()) m_pShareUi->activateWindow();
        }
        // A refused start already went back to the meeting window.
        if (m_nMeetingType != 0 && m_pToolbar) m_pToolbar->switchToShare();
        return;
    }
    m_nMeetingType = 0;
    // Done even when no meeting window exists, so the share window lets go of the area in that
    // case too.
    if (m_pShareUi) m_pShareUi->setMultiVideo(nullptr);
    if (!m_pMeetingUi) return;
    m_pMeetingUi->setMultiVideo(m_pMultiVideo);
    m_pMeetingUi->switchUserToolBar();
    m_pMeetingUi->show();
    m_pMeetingUi->showQuitShareMode();
    m_pMeetingUi->showWidgets();
    m_pMeetingUi->activateWindow();
    // The toolbar returns after its window is visible and active again.
    if (m_pToolbar) m_pToolbar->restoreFromShare();
}

// --- the bridge's notices on the windows this manager owns -----------------------------------

void CMeetingManager::connectBridge() {
    MeetingNotifyBridge* b = &m_bridge;
    // The windows and panels connect to this manager; its signals carry the bridge's.
    const QMetaObject& notices = MeetingNotices::staticMetaObject;
    // Starting at methodOffset skips what QObject declares, such as destroyed. Each signal of
    // MeetingNotices is linked to the same signal on this object, so one added there is passed on
    // without a change here.
    for (int i = notices.methodOffset(); i < notices.methodCount(); ++i) {
        const QMetaMethod signal = notices.method(i);
        if (signal.methodType() == QMetaMethod::Signal) connect(b, signal, this, signal);
    }
    // Direct: each step runs at its place in the notice, between the signals around it.
    connect(b, &MeetingNotifyBridge::enteredCameraOpen, this, &CMeetingManager::showEnteredCamera,
            Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::userLeft, this, &CMeetingManager::removeLeftUser, Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::dataStateArriving, this, &CMeetingManager::followDataState,
            Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::localBecamePresenter, this, &CMeetingManager::followLocalPresenter,
            Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::videoStateArriving, this, &CMeetingManager::followVideoState,
            Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::localWBMarkState, this, &CMeetingManager::followLocalWBMarkState,
            Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::knockUser, this, &CMeetingManager::followKnock, Qt::DirectConnection);
    connect(
        b, &MeetingNotifyBridge::roomCloseAcknowledged, this, [this] { m_bHostCloseMeeting = true; },
        Qt::DirectConnection);
    connect(b, &MeetingNotifyBridge::meetingNameChanged, this, &CMeetingManager::setMeetingTitle,
            Qt::DirectConnection);
}

// Just hands the notice to the bridge; tiles and records are updated by the steps connected to the
// bridge's signals.
void CMeetingManager::OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) {
    m_bridge.OnUserVideoState(userId, state, channel);
}

void CMeetingManager::showEnteredCamera(DWORD id, BYTE channelId) {
    assertMainThread();
    // If no tile was added, the record must not claim that the video is being received.
    if (!AddVideoAndRelayWindow(id, channelId, 0)) return;
    // Only the window flag changes; every other field keeps what the record holds now.
    IUserManager* manager = users();
    RoomUserInfo current;
    VideoChannel shown;
    if (manager && manager->GetUser(id, current) && current.VideoChannels.GetChannel(channelId, shown)) {
        shown.RecvVideo = 1;
        current.VideoChannels.ModifyChannel(channelId, shown);
        manager->ModifyUser(id, current);
    }
    if (m_pMultiVideo) m_pMultiVideo->OnUserVideoState(id, kVideoOn, channelId);
    // A new tile changes the room left for the whiteboard view, so a visible whiteboard is fitted
    // again.
    if (m_pMeetingUi && m_pMeetingUi->isCurShareWB()) m_pMeetingUi->resizeWBView();
}

void CMeetingManager::removeLeftUser(DWORD userId) {
    assertMainThread();
    if (m_pMultiVideo) m_pMultiVideo->RemoveUserVideosAndRelayWindow(userId);
    if (m_pMeetingUi) {
        // The departed user's tiles free space, so both views are measured again after the
        // removal.
        m_pMeetingUi->resizeShareView();
        m_pMeetingUi->resizeWBView();
    }
}

void CMeetingManager::followDataState(DWORD userId, BYTE state, bool localNotHost) {
    assertMainThread();
    if (m_pMultiVideo) m_pMultiVideo->OnUserDataState(userId, state);
    // The floating share window takes the host's own change once it exists.
    if (localNotHost && m_pMeetingUi) m_pMeetingUi->switchUserToolBar();
}

// Sends a window state through the bridge for the new presenter, then shows the extra areas that
// were hidden for data. Areas in other modes are skipped.
void CMeetingManager::followLocalPresenter() {
    assertMainThread();
    RoomWndState last = floatingRoomWndState();
    m_bridge.OnWndState(last, VideoItemPosList(), 1);
    for (CMultiVideoUI* extra : m_vecExtraVideo) {
        if (extra->getCurExtraScreenMode() != 2) continue;
        extra->show();
        extra->setCurExtraScreenMode(0);
    }
    if (m_pMeetingUi) m_pMeetingUi->setDisplayDataExtraScreen(65535);
}

// Adds or removes a tile when the notice differs from RecvVideo. State 2 with the flag at 0 adds a
// tile and sets it to 1; a second state 2 then does nothing; state 0 removes the tile and clears
// it. Unknown users or channels are ignored.
void CMeetingManager::followVideoState(DWORD userId, BYTE state, BYTE channelId) {
    assertMainThread();
    IUserManager* manager = users();
    RoomUserInfo user;
    VideoChannel channel;
    if (!manager || !manager->GetUser(userId, user) || !user.VideoChannels.GetChannel(channelId, channel))
        return;
    if (state == kVideoOn && !channel.RecvVideo) {
        // The flag is set only after success, so a later notice can try again.
        if (AddVideoAndRelayWindow(userId, channelId, 0)) {
            channel.RecvVideo = 1;
            user.VideoChannels.ModifyChannel(channelId, channel);
            manager->ModifyUser(userId, user);
        }
    } else if (state == 0 && channel.RecvVideo) {
        channel.RecvVideo = 0;
        user.VideoChannels.ModifyChannel(channelId, channel);
        RemoveVideoAndRelayWindow(userId, channelId);
        manager->ModifyUser(userId, user);
    }
}

void CMeetingManager::followLocalWBMarkState(DWORD userId, BYTE state) {
    if (m_pMeetingUi) m_pMeetingUi->OnUserWBMarkState(userId, state);
}

// Adds a waiting person to the join request list or takes one off. Without that panel the knock is
// dropped.
void CMeetingManager::followKnock(DWORD userId, const wchar_t* name, bool inLine) {
    IJoinRequestUI* dialog = m_joinRequest.joinRequests;
    if (!dialog) return;
    if (inLine)
        dialog->AddUser(userId, name);
    else
        dialog->DelUser(userId);
}

void CMeetingManager::setMeetingTitle(const QString& name) {
    assertMainThread();
    if (!m_pMeetingUi) return;
    m_pMeetingUi->setMeetingTitleName(name);
    // repaint draws at once, whereas update would wait for the event loop.
    m_pMeetingUi->repaint();
}
