/*
 * Shows another participant's screen and the whiteboard over the meeting stage, and starts and
 * ends this computer's own share. Room notices drive it: they update the shared fields shareState,
 * shareHostId and wbShown, then place the views, switch the video layout and adjust the device and
 * corner buttons. The field extraScreen decides whether a view lies on the stage or fills another
 * screen, and savedLayoutMode holds the video layout to return to when the data ends. The views,
 * the tip, the save button and both links must be set before the first notice, since the handlers
 * use them unchecked.
 */
#include "ui/meeting/MeetingShareControl.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/Focuser.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "t5/MeetingStator.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingStage.h"
#include "ui/meeting/MeetingUIForm.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/ShareControlToolUi.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"

namespace {

// The screen number that means "this window's stage".
constexpr int kStageScreen = 65535;
// Room window states whose DataActive is above this show a whiteboard.
constexpr int kLastNonWhiteBoardData = 9;
// The state of a presenter, of the host's right, of a granted annotation right.
constexpr uint8_t kPresenter = 2;
constexpr uint8_t kHostRight = 3;
constexpr uint8_t kMayAnnotate = 2;
// Whiteboard tools: the pen, and the code that selects no drawing tool.
constexpr uint32_t kPenTool = 7;
constexpr uint32_t kNormalTool = 6;
// Access modes of the whiteboard.
constexpr uint32_t kAccessFull = 65535;
constexpr uint32_t kAccessMark = 1;
constexpr uint32_t kAccessView = 0;
// Width in pixels to which a name in a caption or a toast is cut.
constexpr int kNameWidth = 100;
constexpr int kToastMs = 1500;
constexpr int kTipMs = 2000;

QRect screenRect(int screen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index outside the current screen list, such as the stage's 65535, gives an empty
    // rectangle instead of a read past the list's end.
    if (screen < 0 || screen >= screens.size()) return QRect();
    return screens[screen]->geometry();
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

MeetingShareControl::MeetingShareControl(MeetingStage& stage, IShareUI& shareUi)
    : d(stage), window(stage.window), shareUi(shareUi) {}

// The notice handlers call both parts without a null test, so this must run before the first share
// or whiteboard notice.
void MeetingShareControl::link(IMeetingDeviceMode* mode, IMeetingCornerBar* bar) {
    deviceMode = mode;
    cornerBar = bar;
}

void MeetingShareControl::setSaveWbBtn(QPushButton* button) {
    saveWbBtn = button;
    // Each call adds a connection, so a second call with the same button would save the whiteboard
    // twice per click. The window is the context: the connection ends with it.
    QObject::connect(saveWbBtn, &QPushButton::clicked, &window, [this] { clientSaveWBBtnClicked(); });
}

void MeetingShareControl::initWhiteBoard() {
    MeetingWindowHooks* hooks = d.hooks();
    if (hooks && wbUi) hooks->initWhiteBoardView(wbUi);
}

void MeetingShareControl::releasePresentRequest() {
    delete presentRequestUi.data();
}

void MeetingShareControl::buildShareView() {
    // The share view and the whiteboard view lie over the stage, placed by geometry.
    shareView = new QWidget(d.ui->stackedWidget, Qt::FramelessWindowHint);
    shareView->setObjectName(QStringLiteral("shareView"));
    auto* shareLayout = new QVBoxLayout(shareView);
    shareLayout->setSpacing(0);
    shareLayout->setContentsMargins(0, 0, 0, 0);
    shareControl = new ShareControlToolUi(shareView);
    // The strip keeps 40 pixels at the top and the share area takes the rest: a view 600 high
    // leaves 560 for the picture.
    shareControl->setFixedHeight(40);
    shareControl->SetShareUI(&shareUi);
    shareArea = new QWidget(shareView);
    shareArea->setObjectName(QStringLiteral("shareArea"));
    shareLayout->addWidget(shareControl);
    shareLayout->addWidget(shareArea);
    shareView->hide();
    shareState = 0;
    shareHostId = 0;
}

void MeetingShareControl::buildWbView() {
    wbView = new QWidget(d.ui->stackedWidget, Qt::FramelessWindowHint);
    wbView->setObjectName(QStringLiteral("wbView"));
    wbLayout = new QVBoxLayout(wbView);
    wbLayout->setSpacing(0);
    wbLayout->setContentsMargins(0, 0, 0, 0);
    // Without hooks, or when they make no whiteboard panel, wbView is still built, because the
    // resize and hide steps use it unchecked.
    if (MeetingWindowHooks* hooks = d.hooks()) {
        if (QWidget* wb = hooks->createPanel(MeetingWindowHooks::MultiWB).widget) {
            wbUi = wb;
            wbLayout->addWidget(wb);
            wb->installEventFilter(&window);
            if (d.manager) d.manager->setMultiWB(wb);
        }
        // A view built again keeps the request panel that already exists, so pending work in it is
        // not replaced by a second panel.
        if (!presentRequestUi) {
            const MadePanel made = hooks->createPanel(MeetingWindowHooks::PresentRequest);
            presentRequestUi = made.widget;
            presentRequests = made.presentRequests;
        }
    }
    wbView->hide();
}

void MeetingShareControl::buildTip() {
    tipLabel = new QLabel(&window);
    tipLabel->setObjectName(QStringLiteral("tipLabel"));
    tipLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    tipLabel->setMinimumWidth(400);
    tipLabel->setStyleSheet(QStringLiteral("background-color:black; color:white; font: 12px"));
    // Centred across the window and a fifth of the way down: with a window 1000 wide and a label
    // 400 wide, the left edge is 500 - 200 = 300. The place is set once; showTip changes the size
    // only, so a longer text grows from this corner.
    tipLabel->move(window.width() / 2 - tipLabel->width() / 2, window.height() / 5 - tipLabel->height() / 2);
    tipLabel->hide();
    // Whatever the link's target, it reveals the picture just saved.
    QObject::connect(tipLabel, &QLabel::linkActivated, &window, [this](const QString&) {
        if (!savedWbPath.isEmpty()) GuiCommon::openSelected(savedWbPath);
    });
    tipTimer = new QTimer(&window);
    // Starting a running timer restarts it, so a tip that replaces another gets its full 2000 ms.
    tipTimer->setSingleShot(true);
    tipTimer->setInterval(kTipMs);
    QObject::connect(tipTimer, &QTimer::timeout, tipLabel, &QWidget::close);
}

// --- helpers ----------------------------------------------------------------------------------

void MeetingShareControl::updateViewerRect(QWidget* widget) {
    IConfDataContainer* c = d.container();
    IVncViewMP* viewer = c ? c->GetVncView() : nullptr;
    if (!viewer || shareHostId == 0 || shareState != 2 || !widget) return;
    // The viewer's current settings are read first and only the rectangle is replaced, so that
    // writing them back leaves the rest as it was. The guard above lets this happen only while
    // another's screen is viewed.
    viewer->GetConfig(&viewConfig);
    viewConfig.viewRect = VNCRect{0, 0, widget->width(), widget->height()};
    viewer->SetConfig(&viewConfig);
}

// Mode 2 on any extra window means that the data is shown there; the two resize methods then leave
// the stage's views alone.
bool MeetingShareControl::extraScreenShowsData() const {
    if (!d.manager) return false;
    for (CMultiVideoUI* extra : *d.manager->getAllExtraVideoUi())
        if (extra && extra->getCurExtraScreenMode() == 2) return true;
    return false;
}

int MeetingShareControl::dataViewHeight(int stageHeight) const {
    const bool wholeHeight =
        (d.videoArea && d.videoArea->getVideoCount() == 0) || MeetingStator::instance()->isT5Meeting();
    // Videos need the lower quarter of the stage. With a stage 800 high the data view gets 600
    // while videos are shown, and all 800 with a video count of 0 or in a T5 meeting. Without a
    // video area the count is unknown and three quarters apply. Fractions are cut: 801 gives 600.
    return wholeHeight ? stageHeight : int(stageHeight * 0.75);
}

void MeetingShareControl::moveToScreen(QWidget* view, int screen) {
    view->setParent(nullptr);
    // Changing the parent or the window flags hides a widget, so show() has to come last.
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setGeometry(screenRect(screen));
    view->show();
}

void MeetingShareControl::dockOnStage(QWidget* view) {
    // A view already on the stage is left untouched, so it doesn't flicker. One that is brought
    // back stays hidden after the change of parent, and the caller shows it if there is still
    // data.
    if (view->parentWidget() == d.ui->stackedWidget) return;
    view->hide();
    view->setParent(d.ui->stackedWidget, Qt::FramelessWindowHint);
}

void MeetingShareControl::setVideoMode(int mode) {
    if (!d.videoArea) return;
    d.videoArea->setCurLayoutMode(mode);
    d.videoArea->layoutChange();
}

void MeetingShareControl::enterDataLayout() {
    if (!d.videoArea) return;
    // When data is already shown, as with a whiteboard opened during a share, the current mode is
    // NormalData. Saving that would lose the user's own layout, and the end of the share would
    // restore the data layout.
    if (d.videoArea->getCurLayoutMode() != CMultiVideoUI::NormalData)
        savedLayoutMode = d.videoArea->getCurLayoutMode();
    setVideoMode(CMultiVideoUI::NormalData);
}

void MeetingShareControl::placeMarkToolBar() {
    if (!markToolBar || !markToolBar->widget()) return;
    const QRect primary = d.context().seams.screenGeometry();
    // On a primary screen of 1920 by 1080 the bar's corner lands at 960, 216.
    markToolBar->widget()->move(int(primary.width() * 0.5), int(primary.height() * 0.2));
    markToolBar->enableDragBtn(true);
}

void MeetingShareControl::showTip(const QString& text, Qt::TextFormat format) {
    tipLabel->setTextFormat(format);
    tipLabel->setText(text);
    tipLabel->adjustSize();
    tipLabel->show();
    tipLabel->raise();
    tipTimer->start();
}

void MeetingShareControl::resizeDataViews() {
    if (shareState == 2) resizeShareView();
    if (wbShown) resizeWBView();
}

// Hides without touching shareState or wbShown, which is how showDataViewsOverStage later knows
// which views to bring back.
void MeetingShareControl::hideDataViews() {
    shareView->hide();
    wbView->hide();
    saveWbBtn->hide();
}

void MeetingShareControl::showDataViewsOverStage() {
    QWidget* stage = d.ui->stackedWidget;
    if (wbShown) {
        wbView->setGeometry(0, 0, stage->width(), stage->height());
        wbView->show();
    }
    if (shareState == 2) {
        shareView->setGeometry(0, 0, stage->width(), stage->height());
        shareView->show();
        updateViewerRect(shareArea);
    }
}

// Resets the records only: no host or viewer is stopped and no view is hidden. In OnUserVNCState
// it therefore comes after the stop calls, since stopVncHost returns early once shareState is no
// longer 1.
void MeetingShareControl::forgetShare() {
    shareState = 0;
    wbShown = false;
    shareHostId = 0;
    shareControl->resetWaitingState();
    shareControl->setTips(0);
}

// --- the share --------------------------------------------------------------------------------

int MeetingShareControl::getCurShareState() const {
    return shareState;
}

uint32_t MeetingShareControl::getCurShareHostID() const {
    return shareHostId;
}

void MeetingShareControl::startVncHost() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::startVncHost";
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr;
    if (!c || !c->GetVncHost() || !users || !writer) {
        shareState = 0;
        return;
    }
    // The share is announced here rather than started: the state is set to 1 and state 2 is
    // written for the local user. State 1 is also what stopVncHost requires before it will stop
    // anything.
    shareState = 1;
    writer->WriteUserVNCState(users->GetLocalUserID(), 2);
}

void MeetingShareControl::stopVncHost() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::stopVncHost";
    IConfDataContainer* c = d.container();
    if (!c || !c->GetVncHost() || shareState != 1) return;
    c->StopVncHost();
    // Cleared before the messages go out, so a repeated stop returns at the guard above, and also
    // when the user manager or the writer is absent.
    shareState = 0;
    IUserManager* users = c->GetUserManager();
    IConfMsgWriter* writer = c->GetMsgWriter();
    if (!users || !writer) return;
    const uint32_t local = users->GetLocalUserID();
    writer->WriteUserVNCState(local, 0);
    RoomUserInfo record;
    // The local record is changed at once instead of waiting for a notice, so that readers of the
    // user manager no longer see this user as sharing.
    if (users->GetLocalUser(record)) {
        record.VNCState = 0;
        users->ModifyUser(record.UserID, record);
    }
    writer->WriteUserVNCState(local, 0);
}

// Expects shareHostId to be set by the caller. The viewer takes its first size from the share
// area, so the view should have its place before this runs.
void MeetingShareControl::startVncView() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::startVncView";
    VNCViewConfig& config = viewConfig;
    // Nothing of this computer's keyboard, pointer or clipboard reaches the sharer.
    config.allowKeyEvent = 0;
    config.allowPointerEvent = 0;
    config.allowSendCutText = 0;
    config.nativeWindow = nullptr;
    // The viewer draws into a child of this widget.
    config.parentView = shareArea;
    config.bumpScroll = 1;
    config.viewRect = VNCRect{0, 0, shareArea->width(), shareArea->height()};
    IConfDataContainer* c = d.container();
    if (c && c->StartVncView(shareHostId, config)) {
        shareState = 2;
    } else {
        qDebug() << "MeetingUI::startVncView the viewer did not start for" << shareHostId;
        // After a failed start the sharer is forgotten too. Later resizes then leave the viewer
        // alone, and the sharer's end notice does not try to stop it.
        shareState = 0;
        shareHostId = 0;
    }
}

void MeetingShareControl::stopVncView() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::stopVncView begin";
    IConfDataContainer* c = d.container();
    // Without a viewer the fields stay as they are; OnUserVNCState clears them afterwards through
    // forgetShare.
    if (c && c->GetVncView()) {
        c->StopVncView();
        shareHostId = 0;
        shareState = 0;
        viewConfig.nativeWindow = nullptr;
    }
    qDebug() << "MeetingUI::stopVncView end";
}

void MeetingShareControl::resizeShareView() {
    MeetingStage::assertMainThread();
    if (extraScreenShowsData()) return;
    QWidget* stage = d.ui->stackedWidget;
    // A view that was moved to its own window on another screen has no parent on the stage and
    // must keep that screen's geometry.
    if (shareView->parentWidget() != stage) return;
    // A stage of 1000 by 800 with videos gives a view of 1000 by 600 and, below the 40 pixel
    // strip, a picture area of 1000 by 560.
    shareView->setGeometry(0, 0, stage->width(), dataViewHeight(stage->height()));
    // The area's size is taken at once, shown or not.
    shareView->layout()->activate();
    updateViewerRect(shareArea);
}

void MeetingShareControl::resizeWBView() {
    MeetingStage::assertMainThread();
    if (extraScreenShowsData()) return;
    QWidget* stage = d.ui->stackedWidget;
    if (wbView->parentWidget() != stage) return;
    wbView->setGeometry(0, 0, stage->width(), dataViewHeight(stage->height()));
}

void MeetingShareControl::setDisplayDataExtraScreen(int screen) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::setDisplayDataExtraScreen" << screen;
    // Kept even when nothing is shown now: the next share or whiteboard reads it and opens on that
    // screen.
    extraScreen = screen;
    if (screen == kStageScreen) {
        if (shareState == 2) {
            dockOnStage(shareView);
            shareView->show();
            resizeShareView();
            setVideoMode(CMultiVideoUI::NormalData);
        }
        if (wbShown) {
            dockOnStage(wbView);
            wbView->show();
            resizeWBView();
            setVideoMode(CMultiVideoUI::NormalData);
        }
        return;
    }
    if (shareState == 2) {
        moveToScreen(shareView, screen);
        updateViewerRect(shareView);
        // With the data on another screen the stage is free again, so the videos leave the data
        // layout for the normal one.
        setVideoMode(CMultiVideoUI::Normal);
    }
    if (wbShown) {
        moveToScreen(wbView, screen);
        setVideoMode(CMultiVideoUI::Normal);
    }
}

int MeetingShareControl::getCurDisplayDataExtralScreen() const {
    return extraScreen;
}

void MeetingShareControl::OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::OnUserVNCState" << dwStateUserID << bVNCState;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    RoomUserInfo local;
    // Without the local record it can't be told whether the notice is about this computer's own
    // share, so nothing is changed.
    if (!users || !users->GetLocalUser(local)) return;
    const bool localShares = dwStateUserID == local.UserID;
    // State 2 starts a share and 0 ends it; other values are ignored. For example, 2 from user 7
    // sets shareHostId to 7 and, if the viewer starts, shareState to 2; a later 0 from user 7
    // stops the viewer and clears both.
    if (bVNCState == 2) {
        if (!localShares) {
            resizeShareView();
            shareView->show();
            shareView->raise();
            // This has to precede the switch to the normal layout below. It saves the layout the
            // user had before the data, and after the switch it would save Normal instead.
            enterDataLayout();
            if (extraScreen != kStageScreen) {
                moveToScreen(shareView, extraScreen);
                updateViewerRect(shareView);
                setVideoMode(CMultiVideoUI::Normal);
            }
            // The account's own share from another place is shown, but not viewed here.
            if (dwStateUserID != users->GetAccountUserID()) {
                // Set before startVncView, which connects to this id and clears it if the viewer
                // fails.
                shareHostId = dwStateUserID;
                startVncView();
            }
            RoomUserInfo sharer;
            users->GetUser(dwStateUserID, sharer);
            const QString name = window.fontMetrics().elidedText(QString::fromStdWString(sharer.DisplayName),
                                                                 Qt::ElideRight, kNameWidth);
            shareControl->setText(QObject::tr("正在查看%1的桌面").arg(name));
        }
        deviceMode->setTiledBtnVisible(false);
        deviceMode->deviceTileStep(local.DataState == kPresenter);
        cornerBar->resizeToolBtnBar();
        return;
    }
    if (bVNCState != 0) return;
    if (d.videoArea) {
        resizeShareView();
        // Back to the layout that enterDataLayout or saveVideoLayout stored before the data took
        // the stage.
        setVideoMode(savedLayoutMode);
    }
    shareView->hide();
    // Only the side that was running is stopped: the host for the local user, the viewer when the
    // notice names the viewed sharer. The account's own share from another place never had a
    // viewer here.
    if (localShares)
        stopVncHost();
    else if (dwStateUserID == shareHostId)
        stopVncView();
    // Tiling needs at least two videos, so with one or none the button stays hidden.
    deviceMode->setTiledBtnVisible(d.videoArea && d.videoArea->getVideoCount() > 1);
    // The view whose share just ended goes back onto the stage.
    if (extraScreen != kStageScreen) dockOnStage(shareView);
    cornerBar->resizeToolBtnBar();
    forgetShare();
    if (MeetingStator::instance()->isT5Control() && local.DataState != kPresenter) {
        deviceMode->runTileToggle();
        deviceMode->showDevicePage();
    }
}

// --- the whiteboard ---------------------------------------------------------------------------

void MeetingShareControl::OnWndState(RoomWndState& state) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::OnWndState" << state.Mode << state.DataActive;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    // The incoming state is compared with the one the floating share window last sent. An equal
    // Mode and DataActive means that this computer caused the notice or already has that state, so
    // the opening steps are skipped.
    const RoomWndState last = d.manager ? d.manager->floatingRoomWndState() : RoomWndState();
    const bool unchanged = state.Mode == last.Mode && state.DataActive == last.DataActive;
    // DataActive 10 or more opens the whiteboard. A changed state of 9 or less only puts the
    // marking tools away, and 0 also runs the closing steps further down.
    if (!unchanged && state.DataActive > kLastNonWhiteBoardData) {
        RoomUserInfo local;
        if (users) users->GetLocalUser(local);
        const bool presenter = local.DataState == kPresenter;
        // The presenter does not get the whiteboard over the stage, nor the loading notice or the
        // data layout.
        if (!presenter) {
            wbShown = true;
            resizeWBView();
            wbView->show();
            wbView->raise();
            saveWbBtn->show();
            deviceMode->setTiledBtnVisible(false);
            if (wb && wb->GetWBServerStatus() != 5 && users) {
                uint32_t presenterId = users->GetDataUserID();
                // With no presenter the id is 0, and the host's name is shown instead.
                if (presenterId == 0) presenterId = users->GetHostUserID();
                RoomUserInfo who;
                QString text;
                if (users->GetUser(presenterId, who))
                    text = QObject::tr("正在加载%1的电子白板")
                               .arg(window.fontMetrics().elidedText(QString::fromStdWString(who.DisplayName),
                                                                    Qt::ElideRight, kNameWidth));
                KVToast::instance()->showInWidget(&window, text, kToastMs);
            }
            if (MeetingStator::instance()->isT5Control()) deviceMode->setTiledBtnVisible(true);
            cornerBar->resizeToolBtnBar();
            enterDataLayout();
        }
        // Independent of the presenter test above: whoever holds the annotation right or is the
        // host gets the tool bar, and wbShown is set for a presenter too.
        if ((local.WBMarkState == kMayAnnotate || local.Right == kHostRight) && wb) {
            placeMarkToolBar();
            wbShown = true;
            setWbMarkToolVisible(true);
        }
        if (!presenter && MeetingStator::instance()->isT5Meeting()) deviceMode->runTileToggle();
        if (extraScreen != kStageScreen) {
            moveToScreen(wbView, extraScreen);
            setVideoMode(CMultiVideoUI::Normal);
        }
    } else if (!unchanged) {
        setWbMarkToolVisible(false);
    }
    // Stands outside the comparison with the last state, so DataActive 0 takes the whiteboard down
    // even when the notice repeats what was last sent.
    if (state.DataActive == 0) {
        RoomUserInfo local;
        if (users) users->GetLocalUser(local);
        wbShown = false;
        wbView->hide();
        saveWbBtn->hide();
        deviceMode->setTiledBtnVisible(false);
        setWbMarkToolVisible(false);
        if (d.videoArea) {
            deviceMode->setTiledBtnVisible(d.videoArea->getVideoCount() > 1);
            setVideoMode(savedLayoutMode);
        }
        cornerBar->resizeToolBtnBar();
        if (MeetingStator::instance()->isT5Meeting() && local.DataState != kPresenter) {
            deviceMode->runTileToggle();
            deviceMode->showDevicePage();
        }
        // The view whose whiteboard just ended goes back onto the stage.
        if (extraScreen != kStageScreen) dockOnStage(wbView);
    }
    Focuser(&window).focus();
}

void MeetingShareControl::setWbMarkToolVisible(bool show) {
    MeetingStage::assertMainThread();
    IConfDataContainer* c = d.container();
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    // Without a whiteboard nothing happens, not even to the tool bar. Without a tool bar the
    // whiteboard's tool is still switched, to 7 for showing and 6 for hiding.
    if (!wb) return;
    if (show) {
        if (markToolBar) markToolBar->showWidget(KV_TOOL_WHITEBOARD);
        wb->SetDrawTool(wb->GetActiveWB(), kPenTool);
        if (markToolBar) markToolBar->init();
        return;
    }
    if (markToolBar) markToolBar->hideWidget();
    wb->SetDrawTool(wb->GetActiveWB(), kNormalTool);
}

bool MeetingShareControl::isCurShareWB() const {
    return wbShown;
}

void MeetingShareControl::OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::OnUserWBMarkState" << dwStateUserID << bWBMarkState;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    const bool haveLocal = users->GetLocalUser(local);
    const bool presenter = local.DataState == kPresenter;
    const bool host = local.Right == kHostRight;
    if (haveLocal && dwStateUserID == local.UserID && wb) {
        // The presenter's role wins over the mark state: he gets 65535 whatever it says. A host
        // whose mark state is 0 still gets 1, and another participant with 0 may only look.
        const uint32_t mode = presenter                                ? kAccessFull
                              : (bWBMarkState == kMayAnnotate || host) ? kAccessMark
                                                                       : kAccessView;
        wb->SetAccessMode(mode);
    }
    // From here on only the local user's own right matters; a change for someone else alters no
    // tool here.
    if (dwStateUserID != users->GetLocalUserID()) return;
    if (bWBMarkState == kMayAnnotate) {
        // A right granted while no whiteboard is shown changes the access mode only. OnWndState
        // reads the right from the local record when a whiteboard opens and shows the tools then.
        if (!wbShown) return;
        if (!host) KVToast::instance()->showInWidget(&window, QObject::tr("你现在可以白板标注了"), kToastMs);
        placeMarkToolBar();
        setWbMarkToolVisible(true);
        if (onResetMarkToolToPencil) onResetMarkToolToPencil();
    } else if (bWBMarkState == 0) {
        // A presenter or host may draw without a granted right, so its withdrawal leaves him the
        // pen and shows no notice.
        if (presenter || host) {
            if (wb) wb->SetDrawTool(wb->GetActiveWB(), kPenTool);
        } else if (wbShown) {
            KVToast::instance()->showInWidget(&window, QObject::tr("你的标注权限已被取消!"), kToastMs);
            setWbMarkToolVisible(false);
        }
    }
}

void MeetingShareControl::saveVideoLayout() {
    MeetingStage::assertMainThread();
    // The data layout is never stored, for the same reason as in enterDataLayout: restoring it
    // later would leave the videos arranged around data that is gone.
    if (d.videoArea && d.videoArea->getCurLayoutMode() != CMultiVideoUI::NormalData)
        savedLayoutMode = d.videoArea->getCurLayoutMode();
}

void MeetingShareControl::restoreVideoLayout() {
    MeetingStage::assertMainThread();
    setVideoMode(savedLayoutMode);
}

void MeetingShareControl::setShareShowEvent(bool shown) {
    shareShowEvent = shown;
}

void MeetingShareControl::clientSaveWBBtnClicked() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::clientSaveWBBtnClicked";
    const QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = QStringLiteral("%1/Korvani/WB").arg(base);
    // mkpath also makes missing parent folders. A failure is only logged, since the result of the
    // save below decides which notice the user sees.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) qDebug() << "MeetingUI cannot make" << folder;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // Stored before the save because the tip's link opens this path; the failure notice is plain
    // text and carries no link.
    savedWbPath = QStringLiteral("%1/new1_%2.tiff").arg(folder, stamp);
    IConfDataContainer* c = d.container();
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    const std::wstring path = savedWbPath.toStdWString();
    const HRESULT saved = wb ? wb->Save(wb->GetActiveWB(), 3, path.c_str()) : E_FAIL;
    if (saved != S_OK) {
        // Nothing was written: the notice says so instead of offering a file that is not there.
        qDebug() << "MeetingUI::clientSaveWBBtnClicked the whiteboard was not saved" << saved;
        showTip(QObject::tr("电子白板保存失败"), Qt::PlainText);
        return;
    }
    // The translated words and the stamp are escaped, so a character such as & or < in a
    // translation can't break the markup; only the link itself is read as HTML.
    const QString text =
        (QObject::tr("电子白板 new1_") + stamp + QObject::tr(".tiff已保存。打开")).toHtmlEscaped() +
        QStringLiteral("<a href=\"folder\" style=\"color:#00AEFF;\">%1</a>")
            .arg(QObject::tr("文件夹").toHtmlEscaped());
    showTip(text, Qt::RichText);
}

void MeetingShareControl::resetShareParent() {
    qDebug() << "MeetingUI::resetShareParent begin";
    for (QWidget** view : {&shareView, &wbView}) {
        if (!*view) continue;
        (*view)->setParent(nullptr);
        // Qt deletes a widget's children and layout with it, which is why the pointers into both
        // views are cleared after the loop. The resize and notice methods use the views unchecked,
        // so none may run until they are built again. A second call finds null views and skips
        // them.
        delete *view;
        *view = nullptr;
    }
    shareControl = nullptr;
    shareArea = nullptr;
    wbLayout = nullptr;
    qDebug() << "MeetingUI::resetShareParent end";
}

void MeetingShareControl::setMarkToolBar(IMarkToolBar* toolBar) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::setMarkToolBar";
    markToolBar = toolBar;
}

QWidget* MeetingShareControl::getShareView() const {
    return shareView;
}

QWidget* MeetingShareControl::getShareArea() const {
    return shareArea;
}

ShareControlToolUi* MeetingShareControl::getShareControl() const {
    return shareControl;
}

QWidget* MeetingShareControl::getWbView() const {
    return wbView;
}

QWidget* MeetingShareControl::getWbUi() const {
    return wbUi;
}

QPushButton* MeetingShareControl::getSaveWbBtn() const {
    return saveWbBtn;
}

QLabel* MeetingShareControl::getTipLabel() const {
    return tipLabel;
}

QString MeetingShareControl::getSavedWbPath() const {
    return savedWbPath;
}

const VNCViewConfig& MeetingShareControl::getViewConfig() const {
    return viewConfig;
}

int MeetingShareControl::getSavedLayoutMode() const {
    return savedLayoutMode;
}

// --- the presenter and the removal -----------------------------------------------------------

void MeetingShareControl::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::OnUserDataState" << dwStateUserID << bDataState;
    IConfDataContainer* c = d.container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    const bool haveLocal = users->GetLocalUser(local);
    // Requests to present are the host's business, so the panel hears of a changed state only when
    // the local user is the host.
    if (haveLocal && local.UserID == users->GetHostUserID())
        if (presentRequestUi && presentRequests) presentRequests->OnUserDataState(dwStateUserID, bDataState);
    if (bDataState != kPresenter) return;
    if (dwStateUserID == users->GetHostUserID()) {
        // The host taking over ends the share being viewed, through the same steps as the sharer's
        // own end notice. The id is passed by value, so it stays valid while stopVncView sets
        // shareHostId to 0.
        if (shareState == 2) OnUserVNCState(shareHostId, 0);
        if (wbShown) {
            RoomWndState none;
            // A state built here stands in for the room's notice, so that the whiteboard is
            // handled by OnWndState like any other change.
            none.Mode = 1;
            OnWndState(none);
        }
    }
    // Any new presenter starts with no share recorded, whether or not he is the host. It follows
    // the closing steps because they test shareState and wbShown.
    forgetShare();
    if (dwStateUserID == local.UserID && MeetingStator::instance()->isT5Control())
        deviceMode->showDevicePage();
}

void MeetingShareControl::OnUserKicked(DWORD dwKickUserID) {
    MeetingStage::assertMainThread();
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
    // The reply may come after the manager is gone; the guarded pointer is then null and the flag
    // is skipped, while the close request is still sent.
    QPointer<MeetingSession> manager = d.manager;
    MessageboxManage::instance()->infomation(
        4,
        [manager](MessageBoxReply) {
            // The flag is set before the request goes out, so whatever handles the request
            // directly already finds the meeting marked as closing.
            if (manager) manager->setCloseFlag(true);
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        },
        QObject::tr("Korvani"), text, MeessageBoxCell::OkButton, &window, KV::QUESTION);
}
