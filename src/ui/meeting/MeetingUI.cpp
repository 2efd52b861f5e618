/*
 * Runs the in-meeting window: builds its widgets through a set of private parts, drives the
 * loading screen and decides what an attempt to close does. Many of the window's methods hand over
 * to one part (frame, share control, device bar or router), and the parts share one stage object.
 * Messages from other threads go through postMsgToUIThread() to the router, which emits a queued
 * signal that brings them back to the router on the main thread. setLoadType() has to run before
 * fakeShow(), because the load type selects the loading texts and the cancel action; closeEvent()
 * reads it too. initChildWidget() completes the set-up by connecting the arrow buttons and the
 * device results.
 */
#include "ui/meeting/MeetingUI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include "app/shell/Focuser.h"
#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "im/ImBizService.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "platform/Probe.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingDeviceBar.h"
#include "ui/meeting/MeetingFrame.h"
#include "ui/meeting/MeetingNotifyRouter.h"
#include "ui/meeting/MeetingShareControl.h"
#include "ui/meeting/MeetingStage.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/MeetingWindowHooks.h"

// --- MeetingUIPrivate -------------------------------------------------------------------------

// The window's private part: what the parts share, the loading screen's state, and the parts,
// linked to each other through the narrow sides they need.
class MeetingUIPrivate {
public:
    // The stage comes first: the parts read the context it holds while they are built.
    MeetingUIPrivate(MeetingUI* window, MeetingSession* manager);

    void cancelStart();
    void cancelJoin();
    void onJoinResponse(bool ok);
    void onJoinTimeout();
    void showVideoArea();
    void hideVideoArea();
    // The clicks of the device buttons and of the tiled-view button; later the arrow buttons
    // and the device client's results, once.
    void linkDeviceButtons();
    void linkDeviceSignals();

    MeetingStage stage;
    // A reference to the pointer inside the stage, not a copy: setting it here changes what the
    // parts see. It is bound while the object is constructed, so `stage` must stay declared above
    // it.
    Ui_MeetingUI*& ui;
    KVLoadingWidget* loading = nullptr;
    // Null until the first join. Its dynamic property "waiting" tells whether a join response is
    // still expected.
    QTimer* joinWaitTimer = nullptr;
    IMeetingUI::LoadType loadType = IMeetingUI::Unknown;
    // The meeting tool bar goes with the window that holds it, so it may go first.
    QPointer<MeetingToolbar> toolbar;

    // Members are destroyed in reverse order: the router first, then the device bar, the share
    // control and the frame, and the stage last. The three parts built on the stage can therefore
    // still use it while they are torn down.
    MeetingFrame frame;
    MeetingShareControl share;
    MeetingDeviceBar device;
    MeetingNotifyRouter router;
    MeetingUI* const q;
    // Set by the first linkDeviceSignals() and not reset, so the connections last as long as the
    // window.
    bool deviceSignalsLinked = false;
};

// Runs while the window's own `d` is still being initialised, so no part may call a MeetingUI
// method that goes through `d` from its constructor. The router's callback may capture the window
// because it emits only when a message is posted.
MeetingUIPrivate::MeetingUIPrivate(MeetingUI* window, MeetingSession* manager)
    : stage(*window, manager),
      ui(stage.ui),
      frame(stage),
      share(stage, *window),
      device(stage),
      router(
          [window](MsgHandler* handler, CMsgMpNode* node) { emit window->signal_toUIThread(handler, node); }),
      q(window) {
    // The share control and the device bar need each other, so neither can receive the other
    // complete in its constructor. The links are made here, once all the parts exist.
    frame.setDataViews(&share);
    share.link(&device, &frame);
    device.link(&share, &frame);
    share.onResetMarkToolToPencil = [window] { emit window->sgl_resetMarkTool2Pencil(); };
}

void MeetingUIPrivate::showVideoArea() {
    // The stage may hold no video area, for instance while this computer shares its screen.
    if (stage.videoArea) stage.videoArea->show();
}

void MeetingUIPrivate::hideVideoArea() {
    if (stage.videoArea) stage.videoArea->hide();
}

// Called from the constructor after the device bar has been given the tiled-view button, since
// that button is fetched from the device bar here and not from the form.
void MeetingUIPrivate::linkDeviceButtons() {
    QObject::connect(ui->cameraBtn, &QPushButton::clicked, q, &MeetingUI::cameraBtnClicked);
    QObject::connect(ui->audioBtn, &QPushButton::clicked, q, &MeetingUI::audioBtnClicked);
    QObject::connect(ui->T5Btn, &QPushButton::clicked, q, &MeetingUI::T5BtnClicked);
    QObject::connect(device.getTiledBtn(), &QPushButton::clicked, q, &MeetingUI::onTiledBtnClicked);
}

void MeetingUIPrivate::linkDeviceSignals() {
    // These are plain connections, so a second pass would add duplicates: one click on the camera
    // arrow would then run cameraArrowClicked() twice, opening the chooser and closing it again.
    if (deviceSignalsLinked) return;
    deviceSignalsLinked = true;
    QObject::connect(ui->cameraArrowBtn, &QPushButton::clicked, q, &MeetingUI::cameraArrowClicked);
    QObject::connect(ui->audioArrowBtn, &QPushButton::clicked, q, &MeetingUI::audioArrowClicked);
    T5::T5BizService* t5 = T5::T5BizService::instance();
    QObject::connect(t5, &T5::T5BizService::signal_openT5Camera, q, &MeetingUI::onT5CameraOpen);
    QObject::connect(t5, &T5::T5BizService::signal_openT5Microphone, q, &MeetingUI::onT5MicrophoneOpen);
    QObject::connect(t5, &T5::T5BizService::signal_t5joinMeeting, q, &MeetingUI::slot_t5joinMeeting);
    QObject::connect(t5, &T5::T5BizService::signal_server_lostT5Control, q,
                     &MeetingUI::slot_server_lostT5Control);
    QObject::connect(t5, &T5::T5BizService::signal_getT5Control, q, &MeetingUI::slot_getT5ControlBack);
    QObject::connect(t5, &T5::T5BizService::signal_deviceAdded, q, &MeetingUI::slot_deviceAdded);
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5StartMeetingUIClosed, q,
                     &MeetingUI::slot_t5StartMeetingUIClosed);
    QObject::connect(MeetingStator::instance(), &MeetingStator::sig_flushT5DeviceInfo, q,
                     &MeetingUI::slot_flushT5DeviceInfo);
}

// Ends a meeting start that the user gave up, either by the loading screen's button or by closing
// the window before the meeting runs. Listeners hear the cancellation first and then a start
// response with status 0.
void MeetingUIPrivate::cancelStart() {
    qDebug() << "cancelStart";
    loading->stop();
    showVideoArea();
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    response.returnStatus = 0;
    emit KVSignaler::instance()->sig_meeting_startResponse(response);
}

// The counterpart of cancelStart() for a join, reporting status 5 through the join response. Once
// fakeShow() has connected onJoinResponse() to that signal, this response also comes back there
// and stops the wait timer, so no time-out follows a cancelled join.
void MeetingUIPrivate::cancelJoin() {
    qDebug() << "cancelJoin";
    showVideoArea();
    loading->stop();
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    response.returnStatus = 5;
    emit KVSignaler::instance()->sig_meeting_joinResponse(response);
}

void MeetingUIPrivate::onJoinResponse(bool ok) {
    // Only the first response after the join counts; later ones (the time-out's own) do not
    // set the presence again.
    if (!joinWaitTimer || !joinWaitTimer->property("waiting").toBool()) return;
    // Cleared before anything else, so that a further response finds no wait in progress and
    // returns at the check above.
    joinWaitTimer->setProperty("waiting", false);
    joinWaitTimer->stop();
    if (ok) stage.context().seams.setUserState(2);
}

void MeetingUIPrivate::onJoinTimeout() {
    // The flag goes down before the response is emitted below. That response comes back to
    // onJoinResponse(), which would otherwise take it for the awaited answer.
    joinWaitTimer->setProperty("waiting", false);
    loading->stop();
    showVideoArea();
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    // This class is not a QObject, so the text is looked up in MeetingUI's translation context.
    response.message = MeetingUI::tr("主席长时间无响应，请稍后再试.");
    response.returnStatus = 5;
    emit KVSignaler::instance()->sig_meeting_joinResponse(response);
}

// --- MeetingUI --------------------------------------------------------------------------------

// The parts build their widgets in this order because it is the order the widgets stack and
// take the focus in.
MeetingUI::MeetingUI(MeetingSession* manager, QWidget* parent)
    : QWidget(parent), IMeetingUI(false), d(std::make_shared<MeetingUIPrivate>(this, manager)) {
    MeetingStage::assertMainThread();
    // Qt can store arguments for a queued call only if their types are registered;
    // signal_toUIThread, connected below, carries these two pointers between threads.
    qRegisterMetaType<MsgHandler*>("MsgHandler*");
    qRegisterMetaType<CMsgMpNode*>("CMsgMpNode*");
    // The form comes first: the steps below reach their widgets through d->ui.
    d->frame.buildForm();
    setWindowTitle(tr("会议"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    d->frame.buildTitleBar();
    d->device.showDeviceButton();

    d->loading = new KVLoadingWidget(this, true, false);
    // The overlay dims what lies under it; the title bar stays above, its buttons working.
    d->ui->titleWidget->raise();
    // The button takes the same way as any other close, so closeEvent() decides whether the window
    // may go.
    connect(d->ui->shutdownBtn, &QPushButton::clicked, this, &QWidget::close);

    d->frame.buildStage();
    d->share.buildShareView();
    d->share.buildWbView();
    d->share.buildTip();
    d->frame.buildCornerBar();
    // The save and tiled-view buttons belong to the corner bar, so they are handed on only after
    // buildCornerBar(). The tiled-view button must be set before linkDeviceButtons() connects it.
    d->share.setSaveWbBtn(d->frame.getSaveWbBtn());
    d->device.setTiledBtn(d->frame.getTiledBtn());
    d->frame.watchEvents();

    // Framework messages arrive queued, in order; the window is published only once whole.
    connect(this, &MeetingUI::signal_toUIThread, this, &MeetingUI::slot_toUIThread, Qt::QueuedConnection);
    d->linkDeviceButtons();
    d->frame.takeMaxGeometry();
    publish();
}

MeetingUI::~MeetingUI() {
    qDebug() << "MeetingUI::~MeetingUI begin";
    // First of all: no framework thread may reach the window from here on.
    withdraw();
    // Comes after withdraw(), so that no new message can arrive behind the ones dropped here. Qt
    // discards queued calls to a destroyed object, so these messages would not be delivered any
    // more.
    d->router.dropPending();
    d->share.resetShareParent();
    d->share.releasePresentRequest();
    d->device.releaseAudioTestDialog();
    // Deleting the form object does not delete the widgets it points to; those that are children
    // of the window go later, in QWidget's destructor.
    delete d->ui->horizontalLayout_7;
    delete d->ui;
    // Clears the stage's pointer as well, because d->ui refers to it. The parts are destroyed
    // after this body, so their destructors must cope with a null form.
    d->ui = nullptr;
    qDebug() << "MeetingUI::~MeetingUI end";
}

MeetingUI* MeetingUI::share() {
    qDebug() << "MeetingUI::share";
    // Null when there is no current window, and also when the current one is another
    // implementation of IMeetingUI.
    return dynamic_cast<MeetingUI*>(IMeetingUI::share());
}

MeetingFrame& MeetingUI::frame() {
    return d->frame;
}

MeetingShareControl& MeetingUI::shares() {
    return d->share;
}

MeetingDeviceBar& MeetingUI::deviceBar() {
    return d->device;
}

Ui_MeetingUI* MeetingUI::ui() {
    return d->ui;
}

KvTitleBar* MeetingUI::titleBar() {
    return d->ui->titleWidget;
}

KVLoadingWidget* MeetingUI::loadingWidget() {
    return d->loading;
}

QWidget* MeetingUI::stage() {
    // The form's stacked widget, not the MeetingStage object that the parts share.
    return d->ui->stackedWidget;
}

void MeetingUI::setMeetingToolbar(MeetingToolbar* toolbar) {
    qDebug() << "MeetingUI::setMeetingToolbar";
    d->toolbar = toolbar;
}

MeetingToolbar* MeetingUI::meetingToolbar() const {
    // Null before setMeetingToolbar() and again once the tool bar has been destroyed, so callers
    // must check it.
    return d->toolbar;
}

// Picks the tool bar from the local user's record, and leaves the current one alone when the tool
// bar, the user manager or that record is not available.
void MeetingUI::switchUserToolBar() {
    qDebug() << "MeetingUI::switchUserToolBar";
    IConfDataContainer* c = d->stage.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    RoomUserInfo local;
    if (!d->toolbar || !users || !users->GetLocalUser(local)) return;
    // The order of the tests matters. Right 3 with DataState 2 gives the host bar, as the host
    // keeps it while presenting; Right 2 with DataState 2 gives the presenter bar; Right 2 with
    // another DataState gives the participant bar. Any other combination changes nothing.
    if (local.Right == 3)
        d->toolbar->switchTo(MeetingToolbar::HostBar);
    else if (local.DataState == 2)
        d->toolbar->switchTo(MeetingToolbar::PresenterBar);
    else if (local.Right == 2)
        d->toolbar->switchTo(MeetingToolbar::ParticipantBar);
}

QWidget* MeetingUI::parentOfMeetingToolbar() {
    return d->ui->toolWidgetCenter;
}

KVPushButton* MeetingUI::getCameraBtn() {
    return d->ui->cameraBtn;
}

KVPushButton* MeetingUI::getAudioBtn() {
    return d->ui->audioBtn;
}

// --- loading screen ---------------------------------------------------------------------------

void MeetingUI::setLoadType(LoadType type) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::setLoadType" << int(type);
    // Takes effect at the next fakeShow(); a loading screen already showing keeps its texts and
    // button.
    d->loadType = type;
}

// Shows the window with its loading screen before the meeting itself is ready. The load type sets
// up the label, the button and what the button does; then the video area is hidden and the overlay
// started. stopLoading() undoes these last two steps.
void MeetingUI::fakeShow() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::fakeShow";
    show();
    Focuser(this).focus();
    activateWindow();
    KVSignaler* hub = KVSignaler::instance();
    KVLoadingWidget* loading = d->loading;
    switch (d->loadType) {
        case Start:
            loading->setButtonText(tr("取消"));
            loading->updatePos();
            loading->doWhenBtnClick([this] { d->cancelStart(); });
            // fakeShow() may run several times, and Start and Join both make this connection; the
            // unique flag keeps it single. Once the signal arrives, the button's text is cleared.
            connect(hub, &KVSignaler::sig_meeting_frontUserLogining, this, &MeetingUI::slot_clearCancelButton,
                    Qt::UniqueConnection);
            break;
        case Join:
            setEnabled(true);
            d->frame.showJoining();
            loading->setButtonText(tr("取消"));
            loading->updatePos();
            loading->doWhenBtnClick([this] { d->cancelJoin(); });
            // Qt cannot make connections to lambdas unique, so they are tied to the creation of
            // the timer instead. Later joins reuse both the timer and the connections.
            if (!d->joinWaitTimer) {
                d->joinWaitTimer = new QTimer(this);
                d->joinWaitTimer->setSingleShot(true);
                connect(d->joinWaitTimer, &QTimer::timeout, this, [this] { d->onJoinTimeout(); });
                connect(hub, &KVSignaler::sig_meeting_joinResponse, this,
                        [this](MeetingResponse response) { d->onJoinResponse(response.ok); });
                connect(hub, &KVSignaler::sig_meeting_roomIsLocked, this, &MeetingUI::slot_meetingRoomIsLock);
                connect(hub, &KVSignaler::sig_meeting_frontUserLogining, this,
                        &MeetingUI::slot_clearCancelButton, Qt::UniqueConnection);
            }
            // Set before the timer starts, and set anew for each join, as the previous response or
            // time-out cleared it. Starting a timer that is still running begins its full interval
            // again.
            d->joinWaitTimer->setProperty("waiting", true);
            d->joinWaitTimer->start(d->stage.context().timings.joinWaitMs);
            break;
        case Reconnect:
            loading->setLabelText(tr("网络连接中断，正在恢复连接..."));
            loading->setButtonText(tr("取消"));
            // A blue that reads on the dark overlay.
            loading->setButtonColor(QColor(QStringLiteral("#29b9eb")));
            loading->updatePos();
            // Giving up a reconnection asks for the meeting to be closed; unlike the cancel
            // actions of Start and Join, it sends no start or join response.
            loading->doWhenBtnClick([this] {
                d->showVideoArea();
                d->loading->stop();
                emit KVSignaler::instance()->sig_meeting_closeRequest();
            });
            break;
        case T5Join:
            T5BeginLoading();
            break;
        default:
            break;
    }
    d->hideVideoArea();
    loading->start();
}

void MeetingUI::startLoading() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::startLoading";
    // Starts the overlay only. The video area stays as it is, whereas fakeShow() hides it as well.
    d->loading->start();
}

void MeetingUI::stopLoading() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::stopLoading";
    d->loading->stop();
    d->showVideoArea();
}

// The loading screen for a T5 join: a label and no button text, so no cancel action is offered.
// fakeShow() starts the overlay afterwards; other callers have to start it themselves.
void MeetingUI::T5BeginLoading() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::T5BeginLoading";
    d->loading->setLabelText(tr("Varlo 加载中..."));
    d->loading->showLabel();
    d->loading->clearButtonText();
}

void MeetingUI::loadingForbidClick() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::loadingForbidClick";
    d->loading->showButton(false);
}

void MeetingUI::slot_meetingRoomIsLock() {
    MeetingStage::assertMainThread();
    // Tells the user that the host has to let them in. The join timer keeps running meanwhile,
    // which is why the time-out message speaks of a host who did not respond.
    d->loading->setLabelText(tr("正在等待主席的批准进入..."));
    d->loading->showLabel();
}

void MeetingUI::slot_clearCancelButton() {
    MeetingStage::assertMainThread();
    d->loading->clearButtonText();
}

// --- the frame: window states, stage, titles -------------------------------------------------

void MeetingUI::onClickOnDock() {
    d->frame.onClickOnDock();
}

bool MeetingUI::isRealFullScreen() const {
    return d->frame.isRealFullScreen();
}

bool MeetingUI::isRealMax() const {
    return d->frame.isRealMax();
}

void MeetingUI::showQuitShareMode() {
    d->frame.showQuitShareMode();
}

void MeetingUI::loadMeetingId() {
    d->frame.loadMeetingId();
}

void MeetingUI::setMeetingTitleName(const QString& name) {
    d->frame.setMeetingTitleName(name);
}

void MeetingUI::retranslate() {
    MeetingStage::assertMainThread();
    // Rewrites the form's texts in the current language, so the window title and the meeting id
    // have to be set again after it.
    d->ui->retranslateUi(this);
    setWindowTitle(tr("会议"));
    loadMeetingId();
}

void MeetingUI::showWidgets() {
    d->frame.showWidgets();
}

void MeetingUI::setMultiVideo(CMultiVideoUI* videoArea) {
    d->frame.setMultiVideo(videoArea);
}

void MeetingUI::removeLayout(CMultiVideoUI* videoArea) {
    d->frame.removeLayout(videoArea);
}

void MeetingUI::focusex() {
    d->frame.focusex();
}

void MeetingUI::minBtnClicked() {
    d->frame.minBtnClicked();
}

void MeetingUI::maxBtnClicked() {
    d->frame.maxBtnClicked();
}

void MeetingUI::restoreBtnClicked() {
    d->frame.restoreBtnClicked();
}

void MeetingUI::activiceShow() {
    d->frame.activiceShow();
}

void MeetingUI::onFullScreenBtnClicked() {
    d->frame.onFullScreenBtnClicked();
}

void MeetingUI::setFullScreenBtnStyle() {
    d->frame.setFullScreenBtnStyle();
}

void MeetingUI::onMouseSleepTimeOn() {
    d->frame.onMouseSleepTimeOn();
}

bool MeetingUI::eventFilter(QObject* watched, QEvent* event) {
    // The frame only observes: its result is not used, and the base class returns false, so the
    // watched object still receives the event.
    d->frame.filterEvent(watched, event);
    return QWidget::eventFilter(watched, event);
}

void MeetingUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d->frame.resized();
}

void MeetingUI::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Runs on every repaint, so a changed title appears with the next paint. The update has to
    // settle: a text that differed each time would keep requesting new paints.
    d->frame.updateTitleText();
}

void MeetingUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // There may be no probe; the mark is then left out and the window shows as usual.
    if (platform::Probe* probe = platform::Probe::instance()) probe->mark("meeting_window_shown");
    d->frame.shown();
}

// --- the share control -----------------------------------------------------------------------

int MeetingUI::getCurShareState() {
    return d->share.getCurShareState();
}

uint32_t MeetingUI::getCurShareHostID() {
    return d->share.getCurShareHostID();
}

void MeetingUI::resizeShareView() {
    d->share.resizeShareView();
}

void MeetingUI::resizeWBView() {
    d->share.resizeWBView();
}

void MeetingUI::setDisplayDataExtraScreen(int screen) {
    d->share.setDisplayDataExtraScreen(screen);
}

int MeetingUI::getCurDisplayDataExtralScreen() const {
    return d->share.getCurDisplayDataExtralScreen();
}

bool MeetingUI::isCurShareWB() const {
    return d->share.isCurShareWB();
}

void MeetingUI::saveVideoLayout() {
    d->share.saveVideoLayout();
}

void MeetingUI::restoreVideoLayout() {
    d->share.restoreVideoLayout();
}

void MeetingUI::startVncHost() {
    d->share.startVncHost();
}

void MeetingUI::stopVncHost() {
    d->share.stopVncHost();
}

void MeetingUI::startVncView() {
    d->share.startVncView();
}

void MeetingUI::stopVncView() {
    d->share.stopVncView();
}

void MeetingUI::setWbMarkToolVisible(bool show) {
    d->share.setWbMarkToolVisible(show);
}

void MeetingUI::setShareShowEvent(bool shown) {
    d->share.setShareShowEvent(shown);
}

void MeetingUI::resetShareParent() {
    d->share.resetShareParent();
}

void MeetingUI::clientSaveWBBtnClicked() {
    d->share.clientSaveWBBtnClicked();
}

void MeetingUI::setMarkToolBar(IMarkToolBar* markToolBar) {
    d->share.setMarkToolBar(markToolBar);
}

// --- the device bar --------------------------------------------------------------------------

void MeetingUI::initChildWidget(CMultiVideoUI*) {
    // Second stage of the set-up, after the constructor. Until it has run, the arrow buttons and
    // the T5 results are not connected to the window.
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::initChildWidget";
    d->device.createAudioTestDialog();
    d->share.initWhiteBoard();
    d->linkDeviceSignals();
    // Has an effect only if setMeetingToolbar() has already run and the local user is known;
    // otherwise the bar waits for a later call.
    switchUserToolBar();
    d->device.ensureT5Page();
}

// Hands the choosers to the device bar and follows the meeting id that the microphone chooser
// reports. Call it once per chooser: the lambda connection cannot be made unique, so a second call
// would handle each change twice.
void MeetingUI::initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone) {
    d->device.initPopUpDialog(camera, microphone);
    if (!microphone) return;
    MeetingFrame* frame = &d->frame;
    connect(microphone, &MicrophoneChooseUI::meetingIdChagned, this, [this, frame](const QString& id) {
        // simplified() trims the ends and reduces inner runs of white space to one space: "  123
        // 456 " becomes "123 456".
        frame->setMeetingTitle(id.simplified());
        // Paints at once instead of waiting for the event loop; paintEvent() then brings the title
        // text up to date.
        repaint();
    });
}

void MeetingUI::restoreBackgroundImage() {
    d->device.restoreBackgroundImage();
}

void MeetingUI::initLocalDevice() {
    d->device.initLocalDevice();
}

void MeetingUI::cameraBtnClicked() {
    d->device.cameraBtnClicked();
}

void MeetingUI::audioBtnClicked() {
    d->device.audioBtnClicked();
}

void MeetingUI::setCameraBtnState(int state) {
    d->device.setCameraBtnState(state);
}

void MeetingUI::setAudioBtnState(int state) {
    d->device.setAudioBtnState(state);
}

void MeetingUI::switchToT5Mode(bool toDevice) {
    d->device.switchToT5Mode(toDevice);
}

bool MeetingUI::haveAudioDevice() {
    return d->device.haveAudioDevice();
}

bool MeetingUI::haveVideoDevice() {
    return d->device.haveVideoDevice();
}

void MeetingUI::resizeT5MeetingUI() {
    d->device.resizeT5MeetingUI();
}

void MeetingUI::cameraArrowClicked() {
    d->device.cameraArrowClicked();
}

void MeetingUI::audioArrowClicked() {
    d->device.audioArrowClicked();
}

void MeetingUI::T5BtnClicked() {
    d->device.T5BtnClicked();
}

void MeetingUI::onT5CameraOpen(uint64_t t5id, bool ok) {
    d->device.onT5CameraOpen(t5id, ok);
}

void MeetingUI::onT5MicrophoneOpen(bool ok) {
    d->device.onT5MicrophoneOpen(ok);
}

void MeetingUI::slot_t5StartMeetingUIClosed() {
    d->device.slot_t5StartMeetingUIClosed();
}

void MeetingUI::slot_t5joinMeeting(bool ok, uint64_t t5id) {
    d->device.slot_t5joinMeeting(ok, t5id);
}

void MeetingUI::slot_server_lostT5Control(uint64_t t5id) {
    d->device.slot_server_lostT5Control(t5id);
}

void MeetingUI::slot_getT5ControlBack(uint64_t t5id, bool ok, T5::Base::T5StateType state) {
    d->device.slot_getT5ControlBack(t5id, ok, state);
}

void MeetingUI::slot_flushT5DeviceInfo() {
    d->device.slot_flushT5DeviceInfo();
}

void MeetingUI::slot_deviceAdded(uint64_t t5id, bool ok, bool valid) {
    d->device.slot_deviceAdded(t5id, ok, valid);
}

void MeetingUI::slot_deviceDeleted(uint64_t t5id) {
    d->device.slot_deviceDeleted(t5id);
}

void MeetingUI::setTiledBtnStyle() {
    d->device.setTiledBtnStyle();
}

void MeetingUI::onTiledBtnClicked() {
    d->device.onTiledBtnClicked();
}

void MeetingUI::checkTiledBtn() {
    d->device.checkTiledBtn();
}

void MeetingUI::resetTiledBtnState() {
    d->device.resetTiledBtnState();
}

// --- notifications ---------------------------------------------------------------------------

void MeetingUI::postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) {
    // May run on any thread, hence no main-thread assertion here. Nothing on this path may touch a
    // widget before the queued signal has reached slot_toUIThread().
    d->router.postMsgToUIThread(handler, node);
}

void MeetingUI::slot_toUIThread(MsgHandler* target, CMsgMpNode* node) {
    d->router.slot_toUIThread(target, node);
}

void MeetingUI::OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState) {
    d->share.OnUserVNCState(dwStateUserID, bVNCState);
}

void MeetingUI::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    d->share.OnUserDataState(dwStateUserID, bDataState);
}

void MeetingUI::OnWndState(RoomWndState& state, VideoItemPosList, BOOL) {
    // The share control needs just the window state; the video positions and the flag are accepted
    // to match the notification and then dropped.
    d->share.OnWndState(state);
}

void MeetingUI::OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState) {
    d->share.OnUserWBMarkState(dwStateUserID, bWBMarkState);
}

void MeetingUI::OnUserKicked(DWORD dwKickUserID) {
    d->share.OnUserKicked(dwKickUserID);
}

void MeetingUI::OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState) {
    d->device.OnUserAudioState(dwStateUserID, bAudioState);
}

void MeetingUI::OnUserVideoState(DWORD dwStateUserID, BYTE bState, BYTE) {
    // The last byte of the notification is not passed on, so the device bar learns the user and
    // the state alone.
    d->device.OnUserVideoState(dwStateUserID, bState);
}

// --- closing ----------------------------------------------------------------------------------

void MeetingUI::closeEvent(QCloseEvent* event) {
    // Decides in three steps: refuse while a meeting is being created; outside a meeting, act by
    // the load type; inside one, close at once if the manager already calls for it, otherwise ask
    // the user. In that last case this close is refused, and the window goes with a later one that
    // meets an accepting condition.
    MeetingStage::assertMainThread();
    MeetingSession* manager = d->stage.manager;
    if (manager && manager->isCreateMeeting()) {
        qDebug() << "creating meeting, cancel close";
        event->ignore();
        return;
    }
    IConfDataContainer* container = manager ? manager->container() : nullptr;
    // Every case below returns, so the code after this block can rely on a manager and a container
    // that are not null.
    if (!container || !container->IsInMeeting()) {
        switch (d->loadType) {
            case Start:
                // Closing the window here counts as pressing the cancel button: the same signals
                // go out before the close is accepted.
                d->cancelStart();
                event->accept();
                return;
            case Join:
                d->cancelJoin();
                event->accept();
                return;
            case Reconnect:
            case T5Join:
                event->accept();
                return;
            default:
                // With no known load type there is nothing to cancel, so the window stays open.
                qDebug() << "MeetingUI::closeEvent case MeetingUI::Unknown";
                event->ignore();
                return;
        }
    }
    if (manager->isHostCloseMeeting() || manager->isNeedClose()) {
        emit KVSignaler::instance()->sig_meeting_closeRequest();
        event->accept();
        return;
    }
    // Refused before the question is put, so the window remains while the user decides.
    event->ignore();
    IUserManager* users = container->GetUserManager();
    QString text;
    // Without a user manager the local user is treated as an ordinary participant and asked about
    // leaving, not about ending the meeting.
    if (!users || users->GetHostUserID() != users->GetLocalUserID()) {
        text = tr("确定退出会议吗？");
    } else {
        const uint32_t online = users->GetOnlineUserCount();
        // The count includes the local user, so 5 online gives a text naming 4 others. With 0 or 1
        // the short text is used, which also keeps the unsigned subtraction from wrapping below
        // zero.
        text = online < 2 ? tr("你确定结束此会议吗？")
                          : tr("会议室还有 %1 个与会者，你确定结束此会议吗？").arg(online - 1);
    }
    d->stage.context().seams.question(tr("Korvani"), text, mapToGlobal(rect().center()), [](int answer) {
        // Answer 1 keeps the meeting; any other value requests the close. The callback only emits
        // a signal and does not touch the window, so it does not depend on the window still
        // existing.
        if (answer != 1) emit KVSignaler::instance()->sig_meeting_closeRequest();
    });
}
