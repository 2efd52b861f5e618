/*
 * Gives the panels one room object that outlives any single meeting manager. Setting a manager
 * relays nine of its signals through the PanelRoom signals, so panels connect once and needn't
 * reconnect when the manager changes. The queries go to the current manager at each call, and
 * without a manager or its window they answer with null, false or None.
 */
#include "ui/meeting/MeetingPanelRoom.h"

#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"

MeetingPanelRoom::MeetingPanelRoom(CMeetingManager* manager, QObject* parent) : PanelRoom(parent) {
    setManager(manager);
}

MeetingPanelRoom::~MeetingPanelRoom() = default;

void MeetingPanelRoom::setManager(CMeetingManager* manager) {
    // The old links go first: otherwise a replaced manager would still reach the panels, and
    // setting the same manager twice would deliver each notice twice.
    for (const QMetaObject::Connection& link : links_) disconnect(link);
    links_.clear();
    manager_ = manager;
    if (!manager) return;
    // Direct signal-to-signal links: the reference arguments reach the panels as the manager
    // emits them.
    links_ << connect(manager, &CMeetingManager::userEnter, this, &PanelRoom::userEnter)
           << connect(manager, &CMeetingManager::userOnline, this, &PanelRoom::userOnline)
           << connect(manager, &CMeetingManager::userLeave, this, &PanelRoom::userLeave)
           << connect(manager, &CMeetingManager::userAudioState, this, &PanelRoom::userAudioState)
           << connect(manager, &CMeetingManager::userDataState, this, &PanelRoom::userDataState)
           << connect(manager, &CMeetingManager::userVideoState, this, &PanelRoom::userVideoState)
           << connect(manager, &CMeetingManager::userWBMarkState, this, &PanelRoom::userWBMarkState)
           << connect(manager, &CMeetingManager::hostNotifySignal, this, &PanelRoom::hostNotifySignal)
           << connect(manager, &CMeetingManager::chatMsg, this, &PanelRoom::chatMsg);
}

CMeetingManager* MeetingPanelRoom::manager() const {
    return manager_;
}

IConfDataContainer* MeetingPanelRoom::container() const {
    return manager_ ? manager_->container() : nullptr;
}

QWidget* MeetingPanelRoom::meetingWindow() const {
    return manager_ ? manager_->meetingUi() : nullptr;
}

PanelRoom::WindowState MeetingPanelRoom::meetingWindowState() const {
    MeetingUI* window = manager_ ? manager_->meetingUi() : nullptr;
    if (!window) return WindowState::None;
    // Full screen is tested before maximised, so a window that reports both counts as full screen.
    if (window->isRealFullScreen()) return WindowState::FullScreen;
    if (window->isRealMax()) return WindowState::Maximised;
    return WindowState::Normal;
}

void MeetingPanelRoom::saveVideoLayout() {
    if (MeetingUI* window = manager_ ? manager_->meetingUi() : nullptr) window->saveVideoLayout();
}

bool MeetingPanelRoom::stopSharing() {
    IFloatingWindow* share = manager_ ? manager_->getShareUi() : nullptr;
    if (share) share->stopBtnClicked();
    // True means that a share window existed and got the stop click, not that the share has
    // already ended.
    return share != nullptr;
}

bool MeetingPanelRoom::participantsShown() const {
    QWidget* list = manager_ ? manager_->getPresentListUI() : nullptr;
    return list && list->isVisible();
}

QMetaObject::Connection MeetingPanelRoom::onMarkToolReset(QObject* context, std::function<void()> action) {
    MeetingUI* window = manager_ ? manager_->meetingUi() : nullptr;
    // The link belongs to the window that exists now. Without one the caller gets an empty
    // connection, and setManager does not renew it for a later window.
    if (!window) return {};
    return connect(window, &MeetingUI::sgl_resetMarkTool2Pencil, context, std::move(action));
}
