// The meeting window's local device buttons, their choosers, the device button and the device
// mode, and the tiled-view button of the corner bar. Main thread only.
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/KVDelay.h"
#include "app/KVSignaler.h"
#include "app/windows/SettingsWindows.h"
#include "av/avdevice/IAudioDevice.h"
#include "av/avdevice/IVideoDevice.h"
#include "core/IConfConfig.h"
#include "core/IConfDataContainer.h"
#include "core/IConfMainAction.h"
#include "core/IConfMsgWriter.h"
#include "core/IUserManager.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/common/KVPushButton.h"
#include "ui/common/KVToast.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingUIPrivate.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/PanelInterfaces.h"

namespace {

constexpr int kToastMs = 1500;
constexpr uint8_t kPresenter = 2;
constexpr int kChooserDelayMs = 20;

uint64_t controlledId() {
    return MeetingStator::widen(MeetingStator::instance()->t5id());
}

}  // namespace

void MeetingUIPrivate::linkDeviceButtons() {
    QObject::connect(ui->cameraBtn, &QPushButton::clicked, owner, [this] { owner->cameraBtnClicked(); });
    QObject::connect(ui->audioBtn, &QPushButton::clicked, owner, [this] { owner->audioBtnClicked(); });
    QObject::connect(ui->T5Btn, &QPushButton::clicked, owner, [this] { owner->T5BtnClicked(); });
    QObject::connect(tiledBtn, &QPushButton::clicked, owner, [this] { owner->onTiledBtnClicked(); });
}

IAudioDevice* MeetingUIPrivate::audioDevice() const {
    IConfDataContainer* c = container();
    return c ? c->GetAudioDevice() : nullptr;
}

void MeetingUIPrivate::ensureT5Page() {
    if (t5Page) return;
    t5Page = new QWidget(ui->stackedWidget);
    t5Page->setObjectName(QStringLiteral("t5Page"));
    auto* layout = new QVBoxLayout(t5Page);
    layout->setContentsMargins(0, 0, 0, 0);
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
    t5Panel = hooks ? hooks->createT5MeetingPanel(t5Page) : nullptr;
    if (t5Panel && t5Panel->widget()) {
        layout->addWidget(t5Panel->widget());
    } else {
        // Without the settings library the page still says where the meeting runs.
        auto* label = new QLabel(QStringLiteral("Varlo"), t5Page);
        label->setObjectName(QStringLiteral("t5PageLabel"));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; background-color: #1e2633; font: 24px"));
        layout->addWidget(label);
    }
    t5Page->hide();
}

// --- local device buttons --------------------------------------------------------------------

bool MeetingUI::haveAudioDevice() {
    IAudioDevice* audio = d->audioDevice();
    return audio && audio->GetCapDevicesCount() > 0;
}

bool MeetingUI::haveVideoDevice() {
    IConfDataContainer* c = d->container();
    if (!c) return false;
    AVParam param;
    if (IConfConfig* config = c->GetConfConfig()) config->ReadAVParam(param);
    IVideoDevice* video = c->GetVideoDevice(param.DefaultVideoCapIndex);
    return video && video->GetCapDevicesCount() > 0;
}

void MeetingUI::initLocalDevice() {
    const bool camera = haveVideoDevice();
    IAudioDevice* audio = d->audioDevice();
    const int mics = audio ? audio->GetCapDevicesCount() : 0;
    // A machine without a camera or a sound server still joins; the buttons say what is missing.
    qDebug() << "MeetingUI::initLocalDevice camera" << camera << "microphones" << mics;
    d->ui->cameraBtn->setState(0);
    d->ui->cameraBtn->setEnabled(camera);
    d->ui->audioBtn->setState(0);
    d->ui->audioBtn->setEnabled(mics > 0);
    d->ui->cameraArrowBtn->hide();
    d->ui->audioArrowBtn->setVisible(mics > 1);
}

void MeetingUI::cameraBtnClicked() {
    qDebug() << "MeetingUI::cameraBtnClicked" << d->cameraState;
    if (d->cameraState == 2)
        d->cameraState = 0;
    else if (d->cameraState == 0)
        d->cameraState = 2;
    else
        d->cameraState = 1;
    d->ui->cameraBtn->setState(d->cameraState);
    emit d->ui->cameraBtn->stateChanged(d->cameraState);
    if (IConfMainAction* action = d->manager ? d->manager->getMainAction() : nullptr)
        action->DoSwitchVideoState(uint8_t(d->cameraState));
}

void MeetingUI::audioBtnClicked() {
    qDebug() << "MeetingUI::audioBtnClicked" << d->audioState;
    d->audioState = d->audioState == 2 ? 0 : 1;
    d->ui->audioBtn->setState(d->audioState);
    emit d->ui->audioBtn->stateChanged(d->audioState);
    // The core keeps capturing after the room hears of the mute: the microphone stops here,
    // as the floating window's button has it. A device meeting switches the device's instead.
    if (d->audioState == 0 && !MeetingStator::instance()->isT5Meeting())
        if (IAudioDevice* audio = d->audioDevice()) audio->SetCapMute(1);
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr;
    RoomUserInfo local;
    if (users && writer && users->GetLocalUser(local))
        writer->WriteUserAudioState(local.UserID, local.Audio.ID, uint8_t(d->audioState));
}

void MeetingUI::OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState) {
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users || dwStateUserID != users->GetLocalUserID()) return;
    qDebug() << "MeetingUI::OnUserAudioState" << bAudioState;
    if (bAudioState == 0) {
        if (d->audioState == 2) KVToast::instance()->showInWidget(this, QObject::tr("静音"), kToastMs);
        d->audioState = 0;
        d->ui->audioBtn->setState(0);
    } else if (bAudioState == 2) {
        // Whether muted or still applying, the grant turns the microphone on.
        if (d->audioState != 2) KVToast::instance()->showInWidget(this, QObject::tr("取消静音"), kToastMs);
        d->audioState = 2;
        d->ui->audioBtn->setState(2);
        if (!MeetingStator::instance()->isT5Meeting())
            if (IAudioDevice* audio = d->audioDevice()) audio->SetCapMute(0);
    }
    emit d->ui->audioBtn->stateChanged(bAudioState);
}

void MeetingUI::OnUserVideoState(DWORD dwStateUserID, BYTE bState, BYTE) {
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    if (dwStateUserID == users->GetLocalUserID() && users->GetLocalUser(local) &&
        local.VideoChannels.GetChannelCount() > 0)
        d->ui->cameraBtn->setState(bState);
    if (d->shareState == 2) resizeShareView();
    if (d->wbShown) resizeWBView();
    checkTiledBtn();
    if (MeetingStator::instance()->isT5Control() && (d->wbShown || d->shareState == 2)) {
        d->tiledBtn->show();
        d->t5TileToggle = true;
        onTiledBtnClicked();
    }
    resizeToolBtnBar();
}

void MeetingUI::setCameraBtnState(int state) {
    d->cameraState = state;
}

void MeetingUI::setAudioBtnState(int state) {
    d->audioState = state;
}

int MeetingUI::cameraBtnState() const {
    return d->cameraState;
}

int MeetingUI::audioBtnState() const {
    return d->audioState;
}

KVPushButton* MeetingUI::getCameraBtn() {
    return d->ui->cameraBtn;
}

KVPushButton* MeetingUI::getAudioBtn() {
    return d->ui->audioBtn;
}

CameraChooseUI* MeetingUI::cameraChooser() const {
    return d->cameraChooser;
}

MicrophoneChooseUI* MeetingUI::microphoneChooser() const {
    return d->microphoneChooser;
}

QWidget* MeetingUI::t5Page() const {
    return d->t5Page;
}

KVPushButton* MeetingUI::tiledButton() const {
    return d->tiledBtn;
}

QWidget* MeetingUI::audioTestDialog() const {
    return d->audioTestDialog;
}

// --- choosers --------------------------------------------------------------------------------

void MeetingUI::cameraArrowClicked() {
    qDebug() << "MeetingUI::cameraArrowClicked";
    CameraChooseUI* chooser = d->cameraChooser;
    if (!chooser) return;
    if (chooser->isVisible()) {
        chooser->hide();
        return;
    }
    const QPoint p = d->ui->cameraArrowBtn->mapToGlobal(QPoint(0, 0));
    chooser->showWidget();
    chooser->move(p.x(), p.y() - chooser->height());
}

void MeetingUI::audioArrowClicked() {
    qDebug() << "MeetingUI::audioArrowClicked";
    MicrophoneChooseUI* chooser = d->microphoneChooser;
    if (!chooser) return;
    if (chooser->isVisible()) {
        chooser->hide();
        return;
    }
    const QPoint p = d->ui->audioArrowBtn->mapToGlobal(QPoint(0, 0));
    chooser->showWidget();
    KVDelay::instance()->noblockDelayMsec(kChooserDelayMs);
    // The wait may have ended the meeting or closed the chooser.
    if (!d->microphoneChooser) return;
    chooser->setCurPos(p);
    chooser->move(p.x(), p.y() - chooser->height());
}

void MeetingUI::initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone) {
    qDebug() << "MeetingUI::initPopUpDialog";
    d->cameraChooser = camera;
    d->microphoneChooser = microphone;
    if (microphone)
        connect(microphone, &MicrophoneChooseUI::meetingIdChagned, this, [this](const QString& id) {
            d->meetingTitle = id.simplified();
            repaint();
        });
}

void MeetingUI::restoreBackgroundImage() {
    d->ui->stackedWidget->setStyleSheet(QStringLiteral("background-image: ;"));
}

// --- device button ---------------------------------------------------------------------------

void MeetingUI::T5BtnClicked() {
    qDebug() << "MeetingUI::T5BtnClicked";
    KVPushButton* button = d->ui->T5Btn;
    button->setAttribute(Qt::WA_UnderMouse, false);
    button->setEnabled(false);
    button->setState(1);
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
    IT5StartMeetingUI* chooser = d->manager ? d->manager->getT5StartMeetingUI() : nullptr;
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (t5->isT5Connected()) {
        if (t5->getLocalFreeT5Device(false)) {
            if (hooks) hooks->runT5StartMeetingUI(chooser, false);
            button->setEnabled(true);
            return;
        }
        if (MeetingStator::instance()->isT5Control()) {
            if (hooks) hooks->runT5StartMeetingUI(chooser, true);
            button->setEnabled(true);
            return;
        }
        KVToast::instance()->showInWidget(this, QObject::tr("没有可用的Varlo设备"), kToastMs);
    } else {
        KVToast::instance()->showInWidget(this, QObject::tr("连接Varlo服务器异常"), kToastMs);
    }
    button->setEnabled(true);
    button->setState(0);
}

void MeetingUI::slot_t5StartMeetingUIClosed() {
    d->ui->T5Btn->setState(0);
    IT5StartMeetingUI* chooser = d->manager ? d->manager->getT5StartMeetingUI() : nullptr;
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
    const bool toPc = hooks && hooks->t5ChooserChangedToPC(chooser);
    // A device chosen keeps the button disabled until its join, control or loss is told.
    if (chooser && (!chooser->changeDevice() || toPc)) d->ui->T5Btn->setEnabled(true);
}

void MeetingUI::slot_t5joinMeeting(bool, uint64_t) {
    d->ui->T5Btn->setEnabled(true);
}

void MeetingUI::slot_server_lostT5Control(uint64_t) {
    d->ui->T5Btn->setEnabled(true);
}

void MeetingUI::slot_getT5ControlBack(uint64_t, bool, T5::Base::T5StateType) {
    d->ui->T5Btn->setEnabled(true);
}

void MeetingUI::slot_deviceAdded(uint64_t, bool ok, bool valid) {
    if (ok && valid && !d->ui->T5Btn->isVisible()) d->ui->T5Btn->show();
}

void MeetingUI::slot_deviceDeleted(uint64_t) {
    d->ui->T5Btn->setVisible(!T5::T5BizService::instance()->getLocalT5DevicesInDB().isEmpty());
}

void MeetingUI::slot_flushT5DeviceInfo() {
    if (!MeetingStator::instance()->isT5Meeting()) return;
    const T5::T5DeviceInfoList list = MeetingStator::instance()->getCurT5DeviceList();
    if (list.sound.size() > 1 || list.microphone.size() > 1) {
        d->ui->audioArrowBtn->show();
    } else {
        d->ui->audioArrowBtn->hide();
        if (d->microphoneChooser) d->microphoneChooser->hide();
    }
}

void MeetingUI::onT5CameraOpen(uint64_t, bool ok) {
    if (!ok) KVToast::instance()->showInWidget(this, QObject::tr("连接异常，请稍后重试"), kToastMs);
}

void MeetingUI::onT5MicrophoneOpen(bool ok) {
    if (!ok) KVToast::instance()->showInWidget(this, QObject::tr("连接异常，请稍后重试"), kToastMs);
}

// --- device mode -----------------------------------------------------------------------------

void MeetingUI::resizeT5MeetingUI() {
    d->ensureT5Page();
    d->t5Page->setGeometry(0, 0, d->ui->stackedWidget->width(), d->ui->stackedWidget->height());
}

void MeetingUI::switchToT5Mode(bool toDevice) {
    qDebug() << "MeetingUI::MeetingUI::switchToT5Mode " << (toDevice ? "true" : "false");
    IConfDataContainer* c = d->container();
    if (!c || !c->IsInMeeting()) return;
    d->ensureT5Page();
    if (toDevice) resizeT5MeetingUI();
    d->t5Page->hide();
    d->t5Page->setVisible(toDevice);
    if (toDevice) d->t5Page->raise();
    if (d->videoArea) d->videoArea->repaint();
    IUserManager* users = c->GetUserManager();
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    const T5::T5DeviceInfo info = MeetingStator::instance()->t5Info();
    if (d->t5Panel) {
        d->t5Panel->setLabelDeviceName(QString::fromStdString(info.name));
        d->t5Panel->setLabelDeviceIp(QString::fromStdString(info.ip));
    }
    if (d->wbShown && local.DataState != kPresenter && local.WBMarkState != 0) setWbMarkToolVisible(true);
    auto switchArea = [toDevice](CMultiVideoUI* area) {
        if (!area) return;
        if (toDevice)
            area->videoSwitchFromLocalToT5();
        else
            area->videoSwitchFromT5ToLocal();
    };
    switchArea(d->videoArea);
    if (d->manager)
        for (CMultiVideoUI* extra : *d->manager->getAllExtraVideoUi()) switchArea(extra);
    if (!toDevice) {
        initLocalDevice();
        d->ui->cameraBtn->setState(local.VideoChannels.HasStateDone() ? 2 : 0);
        d->ui->audioBtn->setState(local.Audio.State == 2 ? 2 : 0);
    } else {
        d->ui->cameraBtn->setEnabled(true);
        d->ui->audioBtn->setEnabled(true);
        d->ui->cameraArrowBtn->hide();
    }
    d->tiledBtn->hide();
    if (d->videoArea && d->videoArea->getVideoCount() > 1) d->tiledBtn->show();
    const bool dataShown = d->shareState == 2 || d->wbShown;
    if (!toDevice && dataShown) {
        d->tiledBtn->hide();
        const QSize size = this->size();
        resize(size.width() - 1, size.height() - 1);
        resize(size);
    } else if (toDevice && dataShown) {
        d->tiledBtn->show();
        d->t5TileToggle = true;
        onTiledBtnClicked();
    }
    resizeToolBtnBar();
}

// --- tiled-view button -----------------------------------------------------------------------

void MeetingUI::setTiledBtnStyle() {
    if (!d->videoArea) return;
    const int mode = d->videoArea->getCurLayoutMode();
    if (mode == CMultiVideoUI::Tiled) {
        d->tiledBtn->setState(1);
        d->tiledBtn->setToolTip(QObject::tr("主讲视图"));
    } else if (mode == CMultiVideoUI::Normal) {
        d->tiledBtn->setState(0);
        d->tiledBtn->setToolTip(QObject::tr("平铺视图"));
    }
    if (d->t5Panel) d->t5Panel->videoLayoutChange(mode);
}

void MeetingUI::resetTiledBtnState() {
    if (!d->videoArea || d->videoArea->getCurLayoutMode() != CMultiVideoUI::Tiled) return;
    d->videoArea->setCurLayoutMode(CMultiVideoUI::Normal);
    setTiledBtnStyle();
    d->videoArea->layoutChange();
}

void MeetingUI::onTiledBtnClicked() {
    CMultiVideoUI* area = d->videoArea;
    if (!area) return;
    const int mode = area->getCurLayoutMode();
    MeetingStator* stator = MeetingStator::instance();
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (mode == CMultiVideoUI::Normal || mode == CMultiVideoUI::Tiled) {
        d->shareView->hide();
        d->wbView->hide();
        d->saveWbBtn->hide();
        if (mode == CMultiVideoUI::Normal) {
            area->setCurLayoutMode(CMultiVideoUI::Tiled);
            if (stator->isT5Control()) t5->t5SwitchVideoTileLayout(controlledId());
        } else {
            area->setCurLayoutMode(CMultiVideoUI::Normal);
            if (stator->isT5Control()) t5->t5SwitchVideoNormalLayout(controlledId());
        }
        setTiledBtnStyle();
        area->layoutChange();
        return;
    }
    if (mode != CMultiVideoUI::NormalData || !stator->isT5Control()) return;
    d->ensureT5Page();
    QWidget* stage = d->ui->stackedWidget;
    if (d->t5TileToggle) {
        d->tiledBtn->setState(0);
        d->tiledBtn->setToolTip(QObject::tr("平铺视图"));
        t5->t5SwitchVideoNormalLayout(controlledId());
        if (d->t5Panel) d->t5Panel->setLayoutState(0);
        d->t5Page->hide();
        if (d->wbShown) {
            d->wbView->setGeometry(0, 0, stage->width(), stage->height());
            d->wbView->show();
        }
        if (d->shareState == 2) {
            d->shareView->setGeometry(0, 0, stage->width(), stage->height());
            d->shareView->show();
            d->updateViewerRect(d->shareArea);
        }
    } else {
        d->tiledBtn->setState(1);
        d->tiledBtn->setToolTip(QObject::tr("主讲视图"));
        t5->t5SwitchVideoTileLayout(controlledId());
        if (d->t5Panel) d->t5Panel->setLayoutState(1);
        resizeT5MeetingUI();
        d->t5Page->show();
        d->t5Page->raise();
    }
    d->t5TileToggle = !d->t5TileToggle;
    resizeToolBtnBar();
}
