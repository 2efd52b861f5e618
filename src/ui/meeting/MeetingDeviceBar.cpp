/*
 * Drives the meeting window's camera, microphone, device and tiled-view buttons and turns clicks
 * into calls on the core, the local capture device or the device service. Clicks move a state
 * number (0 off, 2 on, 1 still applying), and the room's answer comes back through
 * OnUserAudioState and OnUserVideoState. switchToT5Mode swaps the stage between the local videos
 * and the device page, then sets the buttons to match. The tiled-view methods share the video
 * area's layout mode and t5TileToggle. link and setTiledBtn have to run first, because later calls
 * use those pointers directly.
 */
#include "ui/meeting/MeetingDeviceBar.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/shell/KVDelay.h"
#include "app/windows/SettingsWindows.h"
#include "core/actions/IConfMainAction.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingStage.h"
#include "ui/meeting/MeetingUIForm.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/PanelInterfaces.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"

namespace {

constexpr int kToastMs = 1500;
// The RoomUserInfo::DataState value at which switchToT5Mode leaves the whiteboard mark tool alone.
constexpr uint8_t kPresenter = 2;
// How long audioArrowClicked waits, in milliseconds, between showing the chooser and placing it.
constexpr int kChooserDelayMs = 20;

// Gives the current device's id as the 64-bit value passed to the device service's layout calls.
uint64_t controlledId() {
    return MeetingStator::widen(MeetingStator::instance()->t5id());
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

MeetingDeviceBar::MeetingDeviceBar(MeetingStage& stage) : d(stage), window(stage.window) {}

void MeetingDeviceBar::link(IMeetingDataViews* views, IMeetingCornerBar* bar) {
    dataViews = views;
    cornerBar = bar;
}

void MeetingDeviceBar::setTiledBtn(KVPushButton* button) {
    tiledBtn = button;
}

KVPushButton* MeetingDeviceBar::getTiledBtn() const {
    return tiledBtn;
}

void MeetingDeviceBar::setTiledBtnVisible(bool visible) {
    tiledBtn->setVisible(visible);
}

void MeetingDeviceBar::showDeviceButton() {
    d.ui->T5Btn->setVisible(!T5::T5BizService::instance()->getLocalT5DevicesInDB().isEmpty());
}

// The pointer is cleared after the delete, so a second call does nothing and createAudioTestDialog
// could build a new dialog.
void MeetingDeviceBar::releaseAudioTestDialog() {
    delete audioTestDialog;
    audioTestDialog = nullptr;
}

// Null when there is no container or it has no audio device; callers test for that and skip the
// capture step.
IAudioDevice* MeetingDeviceBar::audioDevice() const {
    IConfDataContainer* c = d.container();
    return c ? c->GetAudioDevice() : nullptr;
}

// Builds the page on the first call and returns at once on later ones, so methods that need t5Page
// call it first. The page is a child of the stage but sits in no layout, which is why
// resizeT5MeetingUI sizes it by hand. It ends hidden; showing it is the caller's step.
void MeetingDeviceBar::ensureT5Page() {
    if (t5Page) return;
    t5Page = new QWidget(d.ui->stackedWidget);
    t5Page->setObjectName(QStringLiteral("t5Page"));
    auto* layout = new QVBoxLayout(t5Page);
    layout->setContentsMargins(0, 0, 0, 0);
    MeetingWindowHooks* hooks = d.hooks();
    // Hooks may be absent or give no panel. t5Panel can then be null, hence the tests before its
    // later uses.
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

// --- set-up by the meeting manager ------------------------------------------------------------

void MeetingDeviceBar::createAudioTestDialog() {
    // Builds at most one dialog: an existing one is kept, and without hooks the pointer stays
    // null, so getAudioTestDialog can return null.
    MeetingWindowHooks* hooks = d.hooks();
    if (!audioTestDialog && hooks) audioTestDialog = hooks->createAudioTestDialog();
}

// The choosers are held in QPointers, which turn null by themselves when the widget is destroyed
// elsewhere; hence the null tests before use.
void MeetingDeviceBar::initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone) {
    qDebug() << "MeetingUI::initPopUpDialog";
    cameraChooser = camera;
    microphoneChooser = microphone;
}

void MeetingDeviceBar::restoreBackgroundImage() {
    d.ui->stackedWidget->setStyleSheet(QStringLiteral("background-image: ;"));
}

// --- local device buttons --------------------------------------------------------------------

bool MeetingDeviceBar::haveAudioDevice() {
    IAudioDevice* audio = audioDevice();
    return audio && audio->GetCapDevicesCount() > 0;
}

// Asks for the video device at the default index in the saved settings; without a config object
// the index is the one a fresh AVParam holds.
bool MeetingDeviceBar::haveVideoDevice() {
    IConfDataContainer* c = d.container();
    if (!c) return false;
    AVParam param;
    if (IConfConfig* config = c->GetConfConfig()) config->ReadAVParam(param);
    IVideoDevice* video = c->GetVideoDevice(param.DefaultVideoCapIndex);
    return video && video->GetCapDevicesCount() > 0;
}

// Sets the buttons to off and enables them by the hardware found. The microphone arrow needs
// something to choose from: with one microphone it is hidden, with two it shows. cameraState and
// audioState are not touched here, just the buttons.
void MeetingDeviceBar::initLocalDevice() {
    const bool camera = haveVideoDevice();
    IAudioDevice* audio = audioDevice();
    const int mics = audio ? audio->GetCapDevicesCount() : 0;
    // A machine without a camera or a sound server still joins; the buttons say what is missing.
    qDebug() << "MeetingUI::initLocalDevice camera" << camera << "microphones" << mics;
    d.ui->cameraBtn->setState(0);
    d.ui->cameraBtn->setEnabled(camera);
    d.ui->audioBtn->setState(0);
    d.ui->audioBtn->setEnabled(mics > 0);
    d.ui->cameraArrowBtn->hide();
    d.ui->audioArrowBtn->setVisible(mics > 1);
}

// Toggles between 0 and 2, while a click in state 1 leaves it at 1. The new state is shown and
// announced before the core is asked, so the button reacts without waiting for an answer.
void MeetingDeviceBar::cameraBtnClicked() {
    qDebug() << "MeetingUI::cameraBtnClicked" << cameraState;
    if (cameraState == 2)
        cameraState = 0;
    else if (cameraState == 0)
        cameraState = 2;
    else
        cameraState = 1;
    d.ui->cameraBtn->setState(cameraState);
    emit d.ui->cameraBtn->stateChanged(cameraState);
    if (IConfMainAction* action = d.manager ? d.manager->getMainAction() : nullptr)
        action->DoSwitchVideoState(uint8_t(cameraState));
}

// Muting takes effect at once, but unmuting has to be granted: from 2 a click gives 0, from 0 or 1
// it gives 1. The button then stays at 1 until the room's answer reaches OnUserAudioState.
void MeetingDeviceBar::audioBtnClicked() {
    qDebug() << "MeetingUI::audioBtnClicked" << audioState;
    audioState = audioState == 2 ? 0 : 1;
    d.ui->audioBtn->setState(audioState);
    emit d.ui->audioBtn->stateChanged(audioState);
    // The core keeps capturing after the room hears of the mute: the microphone stops here,
    // as the floating window's button has it. A device meeting switches the device's instead.
    if (audioState == 0 && !MeetingStator::instance()->isT5Meeting())
        if (IAudioDevice* audio = audioDevice()) audio->SetCapMute(1);
    // Tells the room the new state. Without a container, message writer or local user record
    // nothing is sent, and the button keeps its new state.
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr;
    RoomUserInfo local;
    if (users && writer && users->GetLocalUser(local))
        writer->WriteUserAudioState(local.UserID, local.Audio.ID, uint8_t(audioState));
}

// Handles the room's word on the local user's microphone; other users' changes return early. A
// mute made by click has already set audioState to 0, so its echo shows no toast, while one
// imposed from outside in state 2 does. A value other than 0 or 2 changes no state here but is
// still passed on by stateChanged.
void MeetingDeviceBar::OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState) {
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users || dwStateUserID != users->GetLocalUserID()) return;
    qDebug() << "MeetingUI::OnUserAudioState" << bAudioState;
    if (bAudioState == 0) {
        if (audioState == 2) KVToast::instance()->showInWidget(&window, QObject::tr("静音"), kToastMs);
        audioState = 0;
        d.ui->audioBtn->setState(0);
    } else if (bAudioState == 2) {
        // Whether muted or still applying, the grant turns the microphone on.
        if (audioState != 2) KVToast::instance()->showInWidget(&window, QObject::tr("取消静音"), kToastMs);
        audioState = 2;
        d.ui->audioBtn->setState(2);
        // Undoes the SetCapMute(1) of audioBtnClicked. In a device meeting the local microphone is
        // left alone.
        if (!MeetingStator::instance()->isT5Meeting())
            if (IAudioDevice* audio = audioDevice()) audio->SetCapMute(0);
    }
    emit d.ui->audioBtn->stateChanged(bAudioState);
}

// The camera button follows the local user's own changes, and only if that user has a video
// channel. The rest runs for anyone's change, since another user's camera can alter the number of
// videos on the stage.
void MeetingDeviceBar::OnUserVideoState(DWORD dwStateUserID, BYTE bState) {
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    if (dwStateUserID == users->GetLocalUserID() && users->GetLocalUser(local) &&
        local.VideoChannels.GetChannelCount() > 0)
        d.ui->cameraBtn->setState(bState);
    dataViews->resizeDataViews();
    checkTiledBtn();
    // checkTiledBtn has just hidden the button because data is shown. With a device under control
    // it is still needed, to switch between the data and the device page, so this has to come
    // after that call.
    if (MeetingStator::instance()->isT5Control() &&
        (dataViews->isCurShareWB() || dataViews->getCurShareState() == 2)) {
        tiledBtn->show();
        runTileToggle();
    }
    cornerBar->resizeToolBtnBar();
}

void MeetingDeviceBar::setCameraBtnState(int state) {
    cameraState = state;
}

void MeetingDeviceBar::setAudioBtnState(int state) {
    audioState = state;
}

int MeetingDeviceBar::cameraBtnState() const {
    return cameraState;
}

int MeetingDeviceBar::audioBtnState() const {
    return audioState;
}

CameraChooseUI* MeetingDeviceBar::getCameraChooser() const {
    return cameraChooser;
}

MicrophoneChooseUI* MeetingDeviceBar::getMicrophoneChooser() const {
    return microphoneChooser;
}

QWidget* MeetingDeviceBar::getT5Page() const {
    return t5Page;
}

QWidget* MeetingDeviceBar::getAudioTestDialog() const {
    return audioTestDialog;
}

// --- choosers --------------------------------------------------------------------------------

void MeetingDeviceBar::cameraArrowClicked() {
    qDebug() << "MeetingUI::cameraArrowClicked";
    CameraChooseUI* chooser = cameraChooser;
    if (!chooser) return;
    if (chooser->isVisible()) {
        chooser->hide();
        return;
    }
    const QPoint p = d.ui->cameraArrowBtn->mapToGlobal(QPoint(0, 0));
    chooser->showWidget();
    // The chooser's bottom edge meets the arrow's top: an arrow at y 700 and a chooser 200 high
    // put it at y 500.
    chooser->move(p.x(), p.y() - chooser->height());
}

void MeetingDeviceBar::audioArrowClicked() {
    qDebug() << "MeetingUI::audioArrowClicked";
    MicrophoneChooseUI* chooser = microphoneChooser;
    if (!chooser) return;
    if (chooser->isVisible()) {
        chooser->hide();
        return;
    }
    // The arrow's position is read before the wait; the chooser's height is read after it, once
    // the chooser has been shown and events have had time to run.
    const QPoint p = d.ui->audioArrowBtn->mapToGlobal(QPoint(0, 0));
    chooser->showWidget();
    KVDelay::instance()->noblockDelayMsec(kChooserDelayMs);
    // The wait may have ended the meeting or closed the chooser.
    if (!microphoneChooser) return;
    chooser->setCurPos(p);
    chooser->move(p.x(), p.y() - chooser->height());
}

// --- device button ---------------------------------------------------------------------------

void MeetingDeviceBar::T5BtnClicked() {
    // Opens the device chooser if the service is connected and a local device is free, or if a
    // device is already under control; otherwise a toast gives the reason. The button is disabled
    // meanwhile, so a second click cannot start a second chooser.
    qDebug() << "MeetingUI::T5BtnClicked";
    KVPushButton* button = d.ui->T5Btn;
    // Drops Qt's hover mark by hand, so that the button is not drawn as hovered behind the
    // chooser.
    button->setAttribute(Qt::WA_UnderMouse, false);
    button->setEnabled(false);
    button->setState(1);
    MeetingWindowHooks* hooks = d.hooks();
    IT5StartMeetingUI* chooser = d.manager ? d.manager->getT5StartMeetingUI() : nullptr;
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (t5->isT5Connected()) {
        if (t5->getLocalFreeT5Device(false)) {
            // The last argument tells the two cases apart: false for a free device, true for one
            // already controlled. State 1 stays on the button on both returns until
            // slot_t5StartMeetingUIClosed sets it to 0; the toast paths reset it themselves.
            if (hooks) hooks->runT5StartMeetingUI(chooser, false);
            button->setEnabled(true);
            return;
        }
        if (MeetingStator::instance()->isT5Control()) {
            if (hooks) hooks->runT5StartMeetingUI(chooser, true);
            button->setEnabled(true);
            return;
        }
        KVToast::instance()->showInWidget(&window, QObject::tr("没有可用的Varlo设备"), kToastMs);
    } else {
        KVToast::instance()->showInWidget(&window, QObject::tr("连接Varlo服务器异常"), kToastMs);
    }
    button->setEnabled(true);
    button->setState(0);
}

void MeetingDeviceBar::slot_t5StartMeetingUIClosed() {
    d.ui->T5Btn->setState(0);
    IT5StartMeetingUI* chooser = d.manager ? d.manager->getT5StartMeetingUI() : nullptr;
    MeetingWindowHooks* hooks = d.hooks();
    const bool toPc = hooks && hooks->t5ChooserChangedToPC(chooser);
    // A device chosen keeps the button disabled until its join, control or loss is told.
    if (chooser && (!chooser->changeDevice() || toPc)) d.ui->T5Btn->setEnabled(true);
}

// Whatever the outcome, the wait begun by choosing a device is over, so the result is not looked
// at. The next two slots do the same for lost and regained control.
void MeetingDeviceBar::slot_t5joinMeeting(bool, uint64_t) {
    d.ui->T5Btn->setEnabled(true);
}

void MeetingDeviceBar::slot_server_lostT5Control(uint64_t) {
    d.ui->T5Btn->setEnabled(true);
}

void MeetingDeviceBar::slot_getT5ControlBack(uint64_t, bool, T5::Base::T5StateType) {
    d.ui->T5Btn->setEnabled(true);
}

void MeetingDeviceBar::slot_deviceAdded(uint64_t, bool ok, bool valid) {
    if (ok && valid && !d.ui->T5Btn->isVisible()) d.ui->T5Btn->show();
}

// Looks at the recorded devices again rather than hiding the button outright, because others may
// remain after one is deleted.
void MeetingDeviceBar::slot_deviceDeleted(uint64_t) {
    d.ui->T5Btn->setVisible(!T5::T5BizService::instance()->getLocalT5DevicesInDB().isEmpty());
}

// In a device meeting the arrow covers the device's sound outputs as well as its microphones: two
// of either show it. Otherwise there is nothing to choose, so an open chooser is closed along with
// it.
void MeetingDeviceBar::slot_flushT5DeviceInfo() {
    if (!MeetingStator::instance()->isT5Meeting()) return;
    const T5::T5DeviceInfoList list = MeetingStator::instance()->getCurT5DeviceList();
    if (list.sound.size() > 1 || list.microphone.size() > 1) {
        d.ui->audioArrowBtn->show();
    } else {
        d.ui->audioArrowBtn->hide();
        if (microphoneChooser) microphoneChooser->hide();
    }
}

void MeetingDeviceBar::onT5CameraOpen(uint64_t, bool ok) {
    if (!ok) KVToast::instance()->showInWidget(&window, QObject::tr("连接异常，请稍后重试"), kToastMs);
}

void MeetingDeviceBar::onT5MicrophoneOpen(bool ok) {
    if (!ok) KVToast::instance()->showInWidget(&window, QObject::tr("连接异常，请稍后重试"), kToastMs);
}

// --- device mode -----------------------------------------------------------------------------

void MeetingDeviceBar::resizeT5MeetingUI() {
    ensureT5Page();
    t5Page->setGeometry(0, 0, d.ui->stackedWidget->width(), d.ui->stackedWidget->height());
}

void MeetingDeviceBar::showDevicePage() {
    resizeT5MeetingUI();
    if (t5Page) t5Page->show();
}

// Does nothing outside a meeting. The page is switched first; the video areas and buttons follow
// only if the local user's record can be read.
void MeetingDeviceBar::switchToT5Mode(bool toDevice) {
    qDebug() << "MeetingUI::MeetingUI::switchToT5Mode " << (toDevice ? "true" : "false");
    IConfDataContainer* c = d.container();
    if (!c || !c->IsInMeeting()) return;
    ensureT5Page();
    if (toDevice) resizeT5MeetingUI();
    t5Page->hide();
    t5Page->setVisible(toDevice);
    if (toDevice) t5Page->raise();
    if (d.videoArea) d.videoArea->repaint();
    IUserManager* users = c->GetUserManager();
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    const T5::T5DeviceInfo info = MeetingStator::instance()->t5Info();
    if (t5Panel) {
        t5Panel->setLabelDeviceName(QString::fromStdString(info.name));
        t5Panel->setLabelDeviceIp(QString::fromStdString(info.ip));
    }
    if (dataViews->isCurShareWB() && local.DataState != kPresenter && local.WBMarkState != 0)
        dataViews->setWbMarkToolVisible(true);
    // Applied to the main area and to every extra one, so that none is left showing the other
    // source; a null area is skipped.
    auto switchArea = [toDevice](CMultiVideoUI* area) {
        if (!area) return;
        if (toDevice)
            area->videoSwitchFromLocalToT5();
        else
            area->videoSwitchFromT5ToLocal();
    };
    switchArea(d.videoArea);
    if (d.manager)
        for (CMultiVideoUI* extra : *d.manager->getAllExtraVideoUi()) switchArea(extra);
    // initLocalDevice has to come first: it sets both buttons to 0, and the two lines after it put
    // back what the local user's record says. With Audio.State 2 the microphone button goes to 0
    // and then to 2.
    if (!toDevice) {
        initLocalDevice();
        d.ui->cameraBtn->setState(local.VideoChannels.HasStateDone() ? 2 : 0);
        d.ui->audioBtn->setState(local.Audio.State == 2 ? 2 : 0);
    } else {
        // The device brings its own camera and microphone, so the local hardware does not decide
        // whether the buttons work.
        d.ui->cameraBtn->setEnabled(true);
        d.ui->audioBtn->setEnabled(true);
        d.ui->cameraArrowBtn->hide();
    }
    tiledBtn->hide();
    if (d.videoArea && d.videoArea->getVideoCount() > 1) tiledBtn->show();
    const bool dataShown = dataViews->getCurShareState() == 2 || dataViews->isCurShareWB();
    if (!toDevice && dataShown) {
        tiledBtn->hide();
        // Qt ignores a resize to the size a window already has, so it is made one pixel smaller
        // and put back to force a new layout: 900x645 becomes 899x644, then 900x645.
        const QSize size = window.size();
        window.resize(size.width() - 1, size.height() - 1);
        window.resize(size);
    } else if (toDevice && dataShown) {
        tiledBtn->show();
        runTileToggle();
    }
    cornerBar->resizeToolBtnBar();
}

// --- tiled-view button -----------------------------------------------------------------------

void MeetingDeviceBar::checkTiledBtn() {
    MeetingStage::assertMainThread();
    // Tiling needs at least two videos and no data on the stage: two videos with share state 2
    // still hide the button.
    const bool show = d.videoArea && d.videoArea->getVideoCount() >= 2 && !dataViews->isCurShareWB() &&
                      dataViews->getCurShareState() != 2;
    tiledBtn->setVisible(show);
    cornerBar->resizeToolBtnBar();
}

void MeetingDeviceBar::deviceTileStep(bool presenter) {
    if (!MeetingStator::instance()->isT5Control() || presenter) return;
    tiledBtn->show();
    runTileToggle();
}

// Runs a click with the toggle forced to true, so in NormalData mode it takes the branch that
// hides the device page and shows the data, whatever was chosen last. That branch ends with the
// toggle false, and the next real click brings the page back.
void MeetingDeviceBar::runTileToggle() {
    t5TileToggle = true;
    onTiledBtnClicked();
}

// The button shows what the next click gives, not the present view: in Tiled mode state 1 offers
// the speaker view, in Normal mode state 0 offers tiling. Other modes leave the button alone, yet
// the device panel is still told the mode.
void MeetingDeviceBar::setTiledBtnStyle() {
    if (!d.videoArea) return;
    const int mode = d.videoArea->getCurLayoutMode();
    if (mode == CMultiVideoUI::Tiled) {
        tiledBtn->setState(1);
        tiledBtn->setToolTip(QObject::tr("主讲视图"));
    } else if (mode == CMultiVideoUI::Normal) {
        tiledBtn->setState(0);
        tiledBtn->setToolTip(QObject::tr("平铺视图"));
    }
    if (t5Panel) t5Panel->videoLayoutChange(mode);
}

// Acts from Tiled mode only. The mode is set before setTiledBtnStyle, which reads it back. Unlike
// a click, this sends the device no layout command.
void MeetingDeviceBar::resetTiledBtnState() {
    if (!d.videoArea || d.videoArea->getCurLayoutMode() != CMultiVideoUI::Tiled) return;
    d.videoArea->setCurLayoutMode(CMultiVideoUI::Normal);
    setTiledBtnStyle();
    d.videoArea->layoutChange();
}

void MeetingDeviceBar::onTiledBtnClicked() {
    // In Normal or Tiled mode a click swaps those two and repeats the change on a controlled
    // device. In NormalData mode, with a device under control, it swaps the shared data and the
    // device page instead. Other cases do nothing.
    CMultiVideoUI* area = d.videoArea;
    if (!area) return;
    const int mode = area->getCurLayoutMode();
    MeetingStator* stator = MeetingStator::instance();
    T5::T5BizService* t5 = T5::T5BizService::instance();
    if (mode == CMultiVideoUI::Normal || mode == CMultiVideoUI::Tiled) {
        dataViews->hideDataViews();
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
    ensureT5Page();
    // Traced from false: a click sets state 1, tiles the device's videos, raises the page and
    // makes the toggle true. The next click sets state 0, returns the device to its normal layout,
    // hides the page, shows the data and makes it false.
    if (t5TileToggle) {
        // The button is set directly here, because setTiledBtnStyle does not touch it in
        // NormalData mode.
        tiledBtn->setState(0);
        tiledBtn->setToolTip(QObject::tr("平铺视图"));
        t5->t5SwitchVideoNormalLayout(controlledId());
        if (t5Panel) t5Panel->setLayoutState(0);
        t5Page->hide();
        dataViews->showDataViewsOverStage();
    } else {
        tiledBtn->setState(1);
        tiledBtn->setToolTip(QObject::tr("主讲视图"));
        t5->t5SwitchVideoTileLayout(controlledId());
        if (t5Panel) t5Panel->setLayoutState(1);
        resizeT5MeetingUI();
        t5Page->show();
        t5Page->raise();
    }
    t5TileToggle = !t5TileToggle;
    cornerBar->resizeToolBtnBar();
}
