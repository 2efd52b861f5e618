#include "ui/meeting/MeetingNotifyRouter.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingUIPrivate.h"
#include "ui/meeting/PanelInterfaces.h"
#include "uikit/KVPushButton.h"

namespace {

// The data state of a presenter.
constexpr uint8_t kPresenter = 2;

}  // namespace

MeetingNotifyRouter::MeetingNotifyRouter(MeetingUI& window, MeetingUIPrivate& d) : window(window), d(d) {}

// --- framework messages -----------------------------------------------------------------------

void MeetingNotifyRouter::postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) {
    qDebug() << "MeetingUI::postMsgToUIThread";
    // Held over the emission, so that the list is in the order the events are delivered.
    std::lock_guard<std::mutex> guard(pendingLock);
    pending.emplace_back(handler, node);
    emit window.signal_toUIThread(handler, node);
}

void MeetingNotifyRouter::slot_toUIThread(MsgHandler* target, CMsgMpNode* node) {
    MeetingUIPrivate::assertMainThread();
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        const auto it = std::find(pending.begin(), pending.end(), std::make_pair(target, node));
        if (it != pending.end()) pending.erase(it);
    }
    if (target) target->handleMsg(node);
}

void MeetingNotifyRouter::dropPending() {
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> left;
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        left.swap(pending);
    }
    // As the hand-off does with a node no window takes: back to the handler's own pool.
    for (const auto& [handler, node] : left)
        if (auto* owner = dynamic_cast<MsgDropHandler*>(handler)) owner->dropMsg(node, true);
}

// --- conference notifications -----------------------------------------------------------------

void MeetingNotifyRouter::OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState) {
    d.share.OnUserVNCState(dwStateUserID, bVNCState);
}

void MeetingNotifyRouter::OnWndState(RoomWndState& state) {
    d.share.OnWndState(state);
}

void MeetingNotifyRouter::OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState) {
    d.share.OnUserWBMarkState(dwStateUserID, bWBMarkState);
}

void MeetingNotifyRouter::OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState) {
    d.device.OnUserAudioState(dwStateUserID, bAudioState);
}

void MeetingNotifyRouter::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    MeetingUIPrivate::assertMainThread();
    qDebug() << "MeetingUI::OnUserDataState" << dwStateUserID << bDataState;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    const bool haveLocal = users->GetLocalUser(local);
    if (haveLocal && local.UserID == users->GetHostUserID())
        if (auto* requests = dynamic_cast<IPresentRequestUI*>(d.presentRequestUi.data()))
            requests->OnUserDataState(dwStateUserID, bDataState);
    if (bDataState != kPresenter) return;
    if (dwStateUserID == users->GetHostUserID()) {
        if (d.share.getCurShareState() == 2) d.share.OnUserVNCState(d.share.getCurShareHostID(), 0);
        if (d.share.isCurShareWB()) {
            RoomWndState none;
            none.Mode = 1;
            d.share.OnWndState(none);
        }
    }
    d.share.forgetShare();
    if (dwStateUserID == local.UserID && MeetingStator::instance()->isT5Control()) d.device.showDevicePage();
}

void MeetingNotifyRouter::OnUserVideoState(DWORD dwStateUserID, BYTE bState) {
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    if (dwStateUserID == users->GetLocalUserID() && users->GetLocalUser(local) &&
        local.VideoChannels.GetChannelCount() > 0)
        d.ui->cameraBtn->setState(bState);
    if (d.share.getCurShareState() == 2) d.share.resizeShareView();
    if (d.share.isCurShareWB()) d.share.resizeWBView();
    d.device.checkTiledBtn();
    if (MeetingStator::instance()->isT5Control() &&
        (d.share.isCurShareWB() || d.share.getCurShareState() == 2)) {
        d.tiledBtn->show();
        d.device.runTileToggle();
    }
    d.frame.resizeToolBtnBar();
}

void MeetingNotifyRouter::OnUserKicked(DWORD dwKickUserID) {
    MeetingUIPrivate::assertMainThread();
    qDebug() << "MeetingUI::OnUserKicked" << dwKickUserID;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    // The core names the participant who was removed; only this user's own removal ends the
    // meeting here. The one who removes participants is the host.
    if (dwKickUserID != users->GetLocalUserID()) return;
    RoomUserInfo remover;
    users->GetUser(users->GetHostUserID(), remover);
    // The box shows its text as plain text, so the name goes in as it stands.
    const QString text = QObject::tr("你已被%1请出会议室").arg(QString::fromStdWString(remover.DisplayName));
    QPointer<MeetingSession> manager = d.manager;
    MessageboxManage::instance()->infomation(
        4,
        [manager](MessageBoxReply) {
            if (manager) manager->setCloseFlag(true);
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        },
        QObject::tr("Korvani"), text, MeessageBoxCell::OkButton, &window, KV::QUESTION);
}
