#include "ui/meeting/CMeetingManager.h"

#include "t5/MeetingStator.h"

#include <QApplication>
#include <QDebug>
#include <QThread>

#include "app/HubRecords.h"
#include "app/KVSignaler.h"
#include "app/KVSystemTray.h"
#include "core/IConfDataContainer.h"
#include "core/IUserManager.h"
#include "t5/T5BizService.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/ExtraVideoRoutes.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/VideoImageManager.h"

namespace {

void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "CMeetingManager", "main thread only");
}

template <class T>
void deleteAndNull(T*& object) {
    delete object;
    object = nullptr;
}

}  // namespace

CMeetingManager::CMeetingManager() = default;

CMeetingManager::~CMeetingManager() = default;

void CMeetingManager::setContainer(IConfDataContainer* container) {
    m_pConfDataContainer = container;
}

void CMeetingManager::createMeetingUi() {
    assertMainThread();
    if (m_pMeetingUi) return;
    qDebug() << "CMeetingManager::createMeetingUi";
    m_pMeetingUi = new MeetingUI(this);
    if (m_pSystemTray) connect(m_pSystemTray, SIGNAL(activedByClick()), m_pMeetingUi, SLOT(activiceShow()));
    m_bFirstT5Join = true;
    if (MeetingWindowHooks* hooks = MeetingWindowHooks::current()) hooks->resetDeviceZoom();
}

void CMeetingManager::releaseMeetingUi() {
    assertMainThread();
    if (!m_pMeetingUi) return;
    qDebug() << "CMeetingManager::releaseMeetingUi";
    // The video area outlives the window: releaseMeeting deletes it once.
    if (m_pMultiVideo) {
        m_pMeetingUi->removeLayout(m_pMultiVideo);
        m_pMultiVideo->setParent(nullptr);
    }
    if (m_pSystemTray)
        disconnect(m_pSystemTray, SIGNAL(activedByClick()), m_pMeetingUi, SLOT(activiceShow()));
    deleteAndNull(m_pMeetingUi);
}

void CMeetingManager::initMeeting() {
    assertMainThread();
    qDebug() << "CMeetingManager::initMeeting";
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (t5->isT5Connected()) t5->getLocalT5Devices();
    m_bNeedClose = false;
    m_bHostCloseMeeting = false;
    // A room entered again keeps the area it has: its tiles are the room's.
    if (!m_pMultiVideo) {
        m_pMultiVideo = new CMultiVideoUI;
        m_pMultiVideo->setContainer(m_pConfDataContainer);
        m_pMultiVideo->setMeetingManager(this);
        m_pMultiVideo->OnInitDialog();
        connect(this, &CMeetingManager::userDataState, m_pMultiVideo, &CMultiVideoUI::OnUserDataState);
        connect(this, &CMeetingManager::userVideoState, m_pMultiVideo, &CMultiVideoUI::OnUserVideoState);
    }
    m_vecExtraVideo.clear();
    publishExtraVideoRoutes();
    if (!m_pMeetingUi) createMeetingUi();
    m_pMeetingUi->loadMeetingId();
    m_pMeetingUi->initChildWidget(m_pMultiVideo);
    switchToShareMode(false, false);
    if (m_pConfDataContainer) m_pConfDataContainer->SetInMeeting(true);
    VideoImageManager::instance()->setInMeeting(true);
    initPopUpDialog();
}

void CMeetingManager::initPopUpDialog() {
    assertMainThread();
    qDebug() << "CMeetingManager::initPopUpDialog";
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
    if (!hooks) return;
    auto make = [hooks, this](MeetingWindowHooks::Panel panel, QWidget*& slot, bool filtered) {
        if (slot) return;
        slot = hooks->createPanel(panel);
        if (slot && filtered && m_pMeetingUi) slot->installEventFilter(m_pMeetingUi);
    };
    make(MeetingWindowHooks::CameraChoose, m_pCameraChooseUI, false);
    make(MeetingWindowHooks::MicrophoneChoose, m_pMicrophoneChooseUI, false);
    make(MeetingWindowHooks::Chat, m_pChatUI, true);
    make(MeetingWindowHooks::PresentList, m_pPresentListUI, true);
    make(MeetingWindowHooks::ShareChoose, m_pShareChooseUI, true);
    make(MeetingWindowHooks::Invite, m_pInviteUI, true);
    make(MeetingWindowHooks::JoinRequest, m_pJoinRequestUI, false);
}

QList<QWidget*> CMeetingManager::popUps() const {
    return {m_pCameraChooseUI, m_pMicrophoneChooseUI, m_pChatUI,       m_pPresentListUI,
            m_pShareChooseUI,  m_pInviteUI,           m_pJoinRequestUI};
}

void CMeetingManager::deletePopUps() {
    deleteAndNull(m_pCameraChooseUI);
    deleteAndNull(m_pMicrophoneChooseUI);
    deleteAndNull(m_pChatUI);
    deleteAndNull(m_pPresentListUI);
    deleteAndNull(m_pShareChooseUI);
    deleteAndNull(m_pInviteUI);
    deleteAndNull(m_pJoinRequestUI);
}

void CMeetingManager::releaseMeeting() {
    assertMainThread();
    qDebug() << "CMeetingManager::releaseMeeting";
    VideoImageManager::instance()->setInMeeting(false);
    deletePopUps();
    qDebug() << "CMeetingManager::releaseMeeting pop-ups deleted";
    if (m_pMeetingUi && m_pMultiVideo) m_pMeetingUi->removeLayout(m_pMultiVideo);
    if (m_pMultiVideo) m_pMultiVideo->setParent(nullptr);
    qDebug() << "CMeetingManager::releaseMeeting video area detached";
    releaseMeetingUi();
    qDebug() << "CMeetingManager::releaseMeeting window deleted";
    qDeleteAll(m_vecExtraVideo);
    m_vecExtraVideo.clear();
    publishExtraVideoRoutes();
    qDebug() << "CMeetingManager::releaseMeeting extra-screen videos deleted";
    deleteAndNull(m_pMultiVideo);
    qDebug() << "CMeetingManager::releaseMeeting video area deleted";
}

void CMeetingManager::publishExtraVideoRoutes() {
    ExtraVideoRoutes::instance().publish(ExtraVideoRoutes::collect(m_vecExtraVideo));
}

void CMeetingManager::RemoveLocalVideo(unsigned char channelId) {
    assertMainThread();
    IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    if (m_pMultiVideo) {
        m_pMultiVideo->RemoveVideoAndRelayWindow(local.UserID, channelId);
        for (CMultiVideoUI* extra : m_vecExtraVideo)
            extra->RemoveVideoAndRelayWindow(local.UserID, channelId);
    }
    users->ModifyUser(local.UserID, local);
}

void CMeetingManager::AddLocalVideo(unsigned char channelId) {
    assertMainThread();
    IUserManager* users = m_pConfDataContainer ? m_pConfDataContainer->GetUserManager() : nullptr;
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local) || !m_pMultiVideo) return;
    if (!m_pMultiVideo->AddVideo(local.UserID, channelId)) return;
    m_pMultiVideo->layoutChange();
    for (CMultiVideoUI* extra : m_vecExtraVideo)
        if (extra->AddVideo(local.UserID, channelId)) extra->layoutChange();
    users->ModifyUser(local.UserID, local);
    m_pMultiVideo->OnUserVideoState(local.UserID, 2, channelId);
}

IMeetingUI* CMeetingManager::getMeetingUi() {
    return m_pMeetingUi;
}

IFloatingWindow* CMeetingManager::getShareUi() {
    // The floating share window joins with the share views.
    return nullptr;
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

void CMeetingManager::switchToShareMode(bool bSwitch, bool bWBstate) {
    assertMainThread();
    qDebug() << "CMeetingManager::switchToShareMode" << bSwitch << bWBstate;
    if (bSwitch) {
        m_nMeetingType = bWBstate ? 1 : 2;
        if (m_pMeetingUi) {
            m_pMeetingUi->hide();
            m_pMeetingUi->setMultiVideo(nullptr);
        }
        return;
    }
    m_nMeetingType = 0;
    if (!m_pMeetingUi) return;
    m_pMeetingUi->setMultiVideo(m_pMultiVideo);
    m_pMeetingUi->show();
    m_pMeetingUi->showQuitShareMode();
    m_pMeetingUi->showWidgets();
    m_pMeetingUi->activateWindow();
}

void CMeetingManager::OnUserVideoState(unsigned int, unsigned char, unsigned char) {}

void CMeetingManager::OnCloseRoom(int) {
    m_bHostCloseMeeting = true;
    setCloseFlag(true);
    emit KVSignaler::instance()->sig_meeting_closeRequest();
}

void CMeetingManager::OnSessionReconnecting(uint16_t) {
    emit KVSignaler::instance()->sig_meeting_reconnectRequest();
}

void CMeetingManager::OnSessionReconnected(uint16_t) {
    MeetingResponse response;
    response.ok = true;
    response.reconnected = true;
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(response);
}

void CMeetingManager::OnSessionClosed(uint16_t) {
    MeetingResponse response;
    response.sessionClosed = true;
    emit KVSignaler::instance()->sig_meeting_reconnectResponse(response);
}

void CMeetingManager::T5Exit() {
    MeetingStator::instance()->clearT5();
    emit sig_t5Exit();
}
