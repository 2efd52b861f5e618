/*
 * Runs the small stay-on-top control window used while this computer shares its screen or a
 * whiteboard. showWidget records what is shared in m_wndState.DataActive: 1 for the screen, 10 for
 * the whiteboard, 0 for nothing. For the screen, startHost starts the host, OnVncHostNotify brings
 * the login answer, and hostAccepted then announces the share. Stopping, pausing and a refused
 * login end the host through StopVncHost. The window also mirrors the camera and microphone
 * buttons of the meeting window. initChildWidget has to run before the setters that pass things to
 * the share list or the whiteboard form.
 */
#include "ui/meeting/FloatingWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/actions/IConfMainAction.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IScreenPaint.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CameraChooseUI.h"
#include "ui/meeting/MeetingMenu.h"
#include "ui/meeting/MeetingToolbar.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/MicrophoneChooseUI.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/ShareChooseUI.h"
#include "ui/meeting/ShareListForm.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"

namespace {
// Both rows and the window share this width; the fixed positions in the top row are worked out for
// it.
constexpr int kWidth = 294;
constexpr uint32_t kToolNone = 6;
constexpr uint32_t kToolPen = 7;
const char* const kPauseStyle =
    "QPushButton{image: url(:/new/prefix1/image/skin/PauseShare_Nor.png);}"
    "QPushButton:hover{image: url(:/new/prefix1/image/skin/PauseShare_Hove.png);}"
    "QPushButton:pressed{image: url(:/new/prefix1/image/skin/PauseShare_Pressed.png);}";
// Worn while the share is paused, when the button offers to go on; showWidget and a resume put
// kPauseStyle back.
const char* const kResumeStyle =
    "QPushButton{image: url(:/new/prefix1/image/skin/StartShare_Nor.png);}"
    "QPushButton:hover{image: url(:/new/prefix1/image/skin/StartShare_Hove.png);}"
    "QPushButton:pressed{image: url(:/new/prefix1/image/skin/StartShare_Pressed.png);}";
const char* const kStoppedStyle = "QPushButton{image: url(:/new/prefix1/image/skin/PauseShareNormal.png);}";

// Returns the button it was given, so creating and placing fit in one expression. The result is a
// plain QPushButton pointer, which is why the KVPushButton members are assigned first and placed
// in a second step.
QPushButton* placed(QPushButton* button, const char* name, int x, int y, int w, int h) {
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, y, w, h);
    button->setText(QString());
    return button;
}

void bottomButton(QPushButton* button, const char* name) {
    button->setObjectName(QLatin1String(name));
    button->setMinimumSize(30, 30);
    button->setMaximumWidth(30);
    button->setText(QString());
}
}  // namespace

void Ui_FloatingWindow::setupUi(QWidget* window) {
    if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("FloatingWindow"));
    window->resize(kWidth, 86);
    window->setStyleSheet(QString());
    verticalLayout = new QVBoxLayout(window);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Ties the window's size to the layout's hint. When the top bar is hidden the window shrinks
    // by itself from 86 pixels (45 + 41) to the 41 of the bottom row, and grows back when the bar
    // is shown.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

    // This row has no layout. From the left: camera 0 to 40, its arrow to 50, microphone to 90,
    // its arrow to 100, share_toolbar to 250 and the more button to 290, of 294. Widening one item
    // means moving all those to its right.
    m_widgetTop = new QWidget(window);
    m_widgetTop->setObjectName(QStringLiteral("m_widgetTop"));
    m_widgetTop->setFixedSize(kWidth, 45);
    cameraBtn = new KVPushButton(m_widgetTop);
    placed(cameraBtn, "cameraBtn", 0, 5, 40, 40);
    videoMoreBtn = placed(new QPushButton(m_widgetTop), "videoMoreBtn", 40, 20, 10, 10);
    audioBtn = new KVPushButton(m_widgetTop);
    placed(audioBtn, "audioBtn", 50, 5, 40, 40);
    audioMoreBtn = placed(new QPushButton(m_widgetTop), "audioMoreBtn", 90, 20, 10, 10);
    share_toolbar = new QWidget(m_widgetTop);
    share_toolbar->setObjectName(QStringLiteral("share_toolbar"));
    share_toolbar->setGeometry(100, 5, 150, 40);
    moreBtn = placed(new QPushButton(m_widgetTop), "moreBtn", 250, 5, 40, 40);
    verticalLayout->addWidget(m_widgetTop);

    m_widget_Bottom = new QWidget(window);
    m_widget_Bottom->setObjectName(QStringLiteral("m_widget_Bottom"));
    m_widget_Bottom->setFixedSize(kWidth, 41);
    horizontalLayout = new QHBoxLayout(m_widget_Bottom);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(1);
    horizontalLayout->setContentsMargins(1, 1, 1, 1);
    // This spacer and its twin at the end of the row share the free width, so the group stays
    // centred when the pause or mark button is hidden.
    horizontalLayout->addItem(new QSpacerItem(21, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    movechange = new QWidget(m_widget_Bottom);
    movechange->setObjectName(QStringLiteral("movechange"));
    movechange->setMinimumSize(120, 30);
    movechange->setMaximumSize(150, 30);
    horizontalLayout_2 = new QHBoxLayout(movechange);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    labelMeetingID = new QLabel(movechange);
    labelMeetingID->setObjectName(QStringLiteral("labelMeetingID"));
    labelMeetingID->setFixedSize(120, 30);
    labelMeetingID->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(labelMeetingID);
    horizontalLayout->addWidget(movechange);
    stopShareBtn = new QPushButton(m_widget_Bottom);
    bottomButton(stopShareBtn, "stopShareBtn");
    horizontalLayout->addWidget(stopShareBtn);
    pauseShareBtn = new QPushButton(m_widget_Bottom);
    bottomButton(pauseShareBtn, "pauseShareBtn");
    horizontalLayout->addWidget(pauseShareBtn);
    markBtn = new KVPushButton(m_widget_Bottom);
    bottomButton(markBtn, "markBtn");
    horizontalLayout->addWidget(markBtn);
    horizontalLayout->addItem(new QSpacerItem(21, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(m_widget_Bottom);
    retranslateUi(window);
}

void Ui_FloatingWindow::retranslateUi(QWidget* window) {
    window->setWindowTitle(QString());
    cameraBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "视频"));
    audioBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "音频"));
    moreBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "更多"));
    labelMeetingID->setText(QCoreApplication::translate("FloatingWindow", "ID:692-58-66"));
    stopShareBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "停止共享"));
    pauseShareBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "暂停共享"));
    markBtn->setToolTip(QCoreApplication::translate("FloatingWindow", "标注"));
}

// Hands out a reference, so the delay can be changed from outside; showWidget reads it each time
// it starts a screen share.
int& FloatingWindow::topBarCollapseMs() {
    static int ms = 500;
    return ms;
}

FloatingWindow::FloatingWindow(QWidget* parent, MeetingSession* manager)
    : QWidget(parent), ui(new Ui_FloatingWindow), m_pManager(manager) {
    // Registers the resource collection by hand, which is needed when resources are linked in from
    // a static library.
    Q_INIT_RESOURCE(meeting);
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(tr("共享"));
    setWindowOpacity(0.8);
    ui->cameraBtn->setState(0);
    ui->audioBtn->setState(1);
    ui->markBtn->setState(0);

    // The defaults of the sharing host; viewers never control this computer.
    std::memset(&m_hostConfig, 0, sizeof m_hostConfig);
    m_hostConfig.useCopyRect = 1;
    m_hostConfig.useLocalCursor = 1;
    m_hostConfig.useDesktopSize = 1;
    m_hostConfig.encoding = 8;
    m_hostConfig.imageQuality = 2;
    m_hostConfig.acceptKeyEvents = 0;
    m_hostConfig.acceptPointerEvents = 0;
    m_hostConfig.acceptCutText = 0;
    m_wndState.Mode = 1;

    if (m_pManager) {
        if (IMeetingUI* meeting = m_pManager->getMeetingUi()) {
            // The cast is unchecked: whatever the session returns as its meeting window must be a
            // MeetingUI. The two links are kept so that the destructor can cut them itself.
            auto* window = static_cast<MeetingUI*>(meeting);
            m_buttonLinks << connect(window->getCameraBtn(), &KVPushButton::stateChanged, this,
                                     &FloatingWindow::cameraBtnStateChanged)
                          << connect(window->getAudioBtn(), &KVPushButton::stateChanged, this,
                                     &FloatingWindow::audioBtnStateChanged);
        }
    }
    // The menu is made without a parent, so nothing but the destructor here deletes it.
    m_pShareMenu = new ShareMenu(nullptr, m_pManager ? m_pManager->context().hooks : nullptr);
    // Queued, so the meeting window is closed from the event loop, after the menu has finished the
    // handler that sent the signal.
    connect(
        m_pShareMenu, &ShareMenu::sig_endAction, this,
        [this] {
            if (m_pManager && m_pManager->getMeetingUi()) m_pManager->getMeetingUi()->widget()->close();
        },
        Qt::QueuedConnection);
    connect(
        m_pShareMenu, &MeetingMenu::sig_hide, this, [this] { ui->m_widgetTop->hide(); },
        Qt::QueuedConnection);
    connect(m_pShareMenu, &ShareMenu::sig_clickInvite, this, [this] {
        if (m_pToolbar) m_pToolbar->activeInviteUI();
    });
    // The filters let eventFilter follow the mouse over the two rows and catch the menu being
    // shown.
    ui->movechange->installEventFilter(this);
    ui->m_widgetTop->installEventFilter(this);
    ui->labelMeetingID->installEventFilter(this);
    m_pShareMenu->installEventFilter(this);
    connect(MeetingStator::instance(), &MeetingStator::sig_flushT5DeviceInfo, this,
            &FloatingWindow::slot_flushT5DeviceInfo);
}

FloatingWindow::~FloatingWindow() {
    qDebug() << "FloatingWindow::~FloatingWindow() begin";
    // Cut before ui is deleted. QObject would drop the links too, but not until its own
    // destructor, when the slots' ui pointer is already dead.
    for (const QMetaObject::Connection& link : m_buttonLinks) disconnect(link);
    delete m_pShareMenu;
    if (m_pWBForm) delete m_pWBForm;
    delete ui;
    qDebug() << "FloatingWindow::~FloatingWindow() end";
}

QWidget* FloatingWindow::parentOfMeetingToolbar() const {
    return ui->share_toolbar;
}

KVPushButton* FloatingWindow::getCameraBtn() const {
    return ui->cameraBtn;
}

KVPushButton* FloatingWindow::getAudioBtn() const {
    return ui->audioBtn;
}

// Writes the number in groups of three, three and two digits: 12345678 becomes ID:123-456-78.
// Without a session the number is 0.
void FloatingWindow::loadMeetingId() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    const qint32 number = c ? qint32(c->GetCurrentRoom().LoginRoomNo) : 0;
    const QString n = QString::number(number);
    ui->labelMeetingID->setText(tr("ID:") + n.mid(0, 3) + tr("-") + n.mid(3, 3) + tr("-") + n.mid(6, 2));
}

// Call this once: the click connections are added on each call, and a doubled one would switch the
// camera on and straight off again. The share list and the whiteboard form are made here, the form
// just when the session has hooks, so later code checks both for null.
void FloatingWindow::initChildWidget(CMultiVideoUI* video) {
    ui->moreBtn->setMenu(m_pShareMenu);
    connect(ui->moreBtn, &QPushButton::clicked, m_pShareMenu, [this] { m_pShareMenu->show(); });
    connect(ui->cameraBtn, &QPushButton::clicked, this, &FloatingWindow::cameraBtnClicked);
    connect(ui->videoMoreBtn, &QPushButton::clicked, this, &FloatingWindow::cameraArrowClicked);
    connect(ui->audioBtn, &QPushButton::clicked, this, &FloatingWindow::audioBtnClicked);
    connect(ui->audioMoreBtn, &QPushButton::clicked, this, &FloatingWindow::audioArrowClicked);
    connect(ui->stopShareBtn, &QPushButton::clicked, this, &FloatingWindow::stopBtnClicked);
    connect(ui->pauseShareBtn, &QPushButton::clicked, this, &FloatingWindow::pauseBtnClicked);
    connect(ui->markBtn, &QPushButton::clicked, this, &FloatingWindow::markBtnClicked);
    if (!m_pShareListForm) {
        m_pShareListForm = new ShareListForm(this);
        m_pShareListForm->setMultiVideo(nullptr);
        m_pShareListForm->move(x() + 100, y() + 200);
        m_pShareListForm->hide();
    }
    (void)video;
    if (!m_pWBForm)
        if (MeetingWindowHooks* hooks = m_pManager ? m_pManager->context().hooks : nullptr)
            m_pWBForm = hooks->createTabWhiteBoardForm();
}

void FloatingWindow::initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone) {
    m_pCameraChooseUI = camera;
    m_pMicrophoneChooseUI = microphone;
}

// The chooser is not stored. Filtering its events means that a mouse leaving it can also fold the
// top bar.
void FloatingWindow::setShareChooseUI(ShareChooseUI* chooser) {
    if (chooser) chooser->installEventFilter(this);
}

void FloatingWindow::setMultiVideo(CMultiVideoUI* video) {
    if (m_pShareListForm) m_pShareListForm->setMultiVideo(video);
}

// The bar learns of the whiteboard form at this moment, so the form must exist by then.
void FloatingWindow::setMarkToolBar(IMarkToolBar* bar) {
    m_pMarkToolBar = bar;
    if (m_pMarkToolBar && m_pWBForm) m_pMarkToolBar->setWBForm(m_pWBForm);
}

void FloatingWindow::setMultiWBUI(QWidget* view) {
    if (m_pWBForm) m_pWBForm->setMultiWBUI(view);
}

bool FloatingWindow::twoScreens() {
    return QGuiApplication::screens().size() >= 2;
}

// With a single screen there is nothing to follow. Otherwise each extra video window gets the
// current m_wndState and an empty position list, so callers change the state first.
void FloatingWindow::extraScreensFollow() {
    if (!twoScreens() || !m_pManager) return;
    for (CMultiVideoUI* extra : *m_pManager->getAllExtraVideoUi())
        if (extra) extra->OnWndState(m_wndState, VideoItemPosList(), true);
}

// Places the bar by its own size. With the window at (800, 0) and a bar of 200 by 40, it goes to x
// = 800 + 200 = 1000 and y = 2 * 40 + 6 = 86.
void FloatingWindow::placeMarkToolBar() {
    if (!m_pMarkToolBar) return;
    QWidget* bar = m_pMarkToolBar->widget();
    const int w = bar->width();
    const int h = bar->height();
    bar->setGeometry(x() + w, y() + 2 * h + 6, w, h);
}

// True means that the host was started, not that the share is up: the login answer is still to
// come through OnVncHostNotify, and m_bAwaitingLogin marks that wait. On false the caller runs
// hostRefused.
bool FloatingWindow::startHost() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (!c || !c->StartVncHost(m_hostConfig)) {
        m_nHostState = 0;
        return false;
    }
    m_nHostState = 1;
    m_bAwaitingLogin = true;
    return true;
}

// The one place where a screen share is announced: the user's state 2 first, then the window
// state. DataActive must already be 1 here, as both showWidget and a resume see to.
void FloatingWindow::hostAccepted() {
    m_bAwaitingLogin = false;
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr;
    if (users && writer) writer->WriteUserVNCState(users->GetLocalUserID(), 2);
    wndStateChange();
}

void FloatingWindow::OnVncHostNotify(unsigned int code) {
    // A stopped host's late word changes nothing.
    if (m_nHostState != 1) return;
    // The first word after a start is the login answer: 1 accepts, any other code refuses.
    if (m_bAwaitingLogin) {
        if (code == 1) {
            hostAccepted();
            return;
        }
        qDebug() << "FloatingWindow: the sharing server refused the host" << code;
        // Called while m_bAwaitingLogin is still set, so StopVncHost knows that this host was not
        // announced and sends no state 0 for it.
        StopVncHost();
        hostRefused();
        return;
    }
    // After the login, these three codes end the share just as the stop button does; other codes
    // are ignored.
    if (code == 2 || code == 3 || code == 4) stopBtnClicked();
}

// The common end of a failed start, from showWidget, from a resume and from a refused login. The
// flags are cleared before the session leaves share mode, so anything that call sets off finds no
// share running.
void FloatingWindow::hostRefused() {
    qDebug() << "FloatingWindow: the sharing host did not start";
    m_wndState.DataActive = 0;
    m_bPaused = false;
    KVToast::instance()->showInScreen(tr("屏幕共享启动失败"), 1500);
    if (m_pManager) m_pManager->switchToShareMode(false, false);
}

void FloatingWindow::showWidget(bool whiteboard) {
    ui->pauseShareBtn->setStyleSheet(QLatin1String(kPauseStyle));
    ui->pauseShareBtn->setToolTip(tr("暂停共享"));
    ui->markBtn->hide();
    ui->markBtn->setState(0);
    ui->markBtn->setEnabled(true);
    ui->pauseShareBtn->hide();
    m_bPaused = false;
    // An earlier share is ended before the new one begins: a whiteboard by announcing state 0, a
    // screen share by stopping its host. The buttons above are reset first, so the new share does
    // not inherit a paused look.
    if (m_wndState.DataActive == 10) {
        m_wndState.DataActive = 0;
        wndStateChange();
    } else if (m_wndState.DataActive == 1) {
        StopVncHost();
    }
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (whiteboard) {
        show();
        ui->markBtn->show();
        ui->markBtn->setState(0);
        ui->horizontalLayout->addStretch(0);
        // Set before the extra windows follow and before wndStateChange at the end, as both pass
        // on m_wndState as it stands.
        m_wndState.DataActive = 10;
        if (m_pWBForm) m_pWBForm->showWidget();
        if (m_pShareListForm) m_pShareListForm->showWidget();
        if (m_pMarkToolBar) {
            m_pMarkToolBar->showWidget(KV_TOOL_WHITEBOARD);
            m_pMarkToolBar->init();
        }
        ui->markBtn->setState(1);
        // After showWidget and init, because the position is computed from the bar's current size.
        placeMarkToolBar();
        extraScreensFollow();
    } else {
        m_hostConfig.shareMode = 0;
        m_hostConfig.encoding = 8;
        // Set ahead of startHost, since hostAccepted later sends this state out.
        m_wndState.DataActive = 1;
        show();
        if (m_pShareListForm) m_pShareListForm->showWidget();
        QPointer<QWidget> top(ui->m_widgetTop);
        // The top bar is seen briefly, half a second by default, and then folds away; moving the
        // mouse onto the number label's area brings it back.
        QTimer::singleShot(topBarCollapseMs(), this, [top] {
            if (top) top->hide();
        });
        IUserManager* users = c ? c->GetUserManager() : nullptr;
        RoomUserInfo local;
        if (!users || !users->GetLocalUser(local) || local.DataState != 2) {
            qDebug() << "不是主讲,没有共享权限";
            return;
        }
        if (!startHost()) {
            hostRefused();
            return;
        }
        ui->markBtn->show();
        ui->markBtn->setState(0);
        ui->pauseShareBtn->show();
        updateDeviceButtons();
        // Leaves without wndStateChange: the others hear of the share when hostAccepted runs, not
        // while the login is open.
        return;
    }
    wndStateChange();
    updateDeviceButtons();
}

// A controlled device brings its own camera and microphone, so both buttons are enabled without
// asking this computer's devices. Otherwise a button is disabled when its medium is switched off
// in the configuration or has no device.
void FloatingWindow::updateDeviceButtons() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (MeetingStator::instance()->isT5Control()) {
        ui->cameraBtn->setEnabled(true);
        ui->audioBtn->setEnabled(true);
        ui->videoMoreBtn->hide();
        return;
    }
    ClientConfig config;
    if (c && c->GetConfConfig()) c->GetConfConfig()->ReadClientConfig(config);
    if (!config.EnableVideo || !c || c->GetVideoDeviceCount() < 1) ui->cameraBtn->setEnabled(false);
    IAudioDevice* audio = c ? c->GetAudioDevice() : nullptr;
    const int captures = audio ? audio->GetCapDevicesCount() : 0;
    if (!audio || !config.EnableAudio || captures < 1) ui->audioBtn->setEnabled(false);
    RoomUserInfo local;
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    // The camera arrow depends on the local user's video channels, the microphone arrow on the
    // capture devices. With one of either there is nothing to choose and the arrow stays hidden.
    const bool manyCameras = users && users->GetLocalUser(local) && local.VideoChannels.GetChannelCount() > 1;
    ui->videoMoreBtn->setVisible(manyCameras);
    ui->audioMoreBtn->setVisible(audio && captures > 1);
}

// Takes the windows off the screen and leaves the share itself alone: the host, DataActive and
// m_bMarking are not touched. markBtnClicked relies on this when it hides everything for a moment.
void FloatingWindow::hideWidget() {
    if (m_pShareListForm) m_pShareListForm->hide();
    if (m_pWBForm) {
        // Returned to normal first, so that a maximized or full-screen form does not keep that
        // state for its next showing.
        m_pWBForm->widget()->showNormal();
        m_pWBForm->widget()->hide();
    }
    if (m_pMarkToolBar) {
        m_pMarkToolBar->hideWidget();
        IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
        if (IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr)
            wb->SetDrawTool(wb->GetActiveWB(), kToolNone);
    }
    ui->markBtn->setState(0);
    hide();
}

// Does nothing unless a host is running, so callers need not check. The local user's record is set
// back to VNC state 0 in any case; the message to the others goes out just for a host that was
// announced.
void FloatingWindow::StopVncHost() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (!c || !c->GetVncHost() || m_nHostState != 1) return;
    // Ends the marking while the host still runs; the click handler flips m_bMarking back to
    // false.
    if (m_bMarking) markBtnClicked();
    c->StopVncHost();
    m_nHostState = 0;
    // A host whose login was never answered was never announced.
    const bool announced = !m_bAwaitingLogin;
    m_bAwaitingLogin = false;
    IUserManager* users = c->GetUserManager();
    RoomUserInfo local;
    // local is a filled-in copy: the change takes effect through ModifyUser, and the other fields
    // go back as they were read.
    if (users && users->GetLocalUser(local)) {
        local.VNCState = 0;
        users->ModifyUser(local.UserID, local);
    }
    if (IConfMsgWriter* writer = c->GetMsgWriter(); writer && users && announced)
        writer->WriteUserVNCState(users->GetLocalUserID(), 0);
}

// Sends m_wndState as it is now, so the fields must be set before the call. Without a session or
// writer nothing is sent.
void FloatingWindow::wndStateChange() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr) writer->WriteWndState(m_wndState, {}, 1);
}

// Serves the button, the host's end codes and OnUserDataState. For a whiteboard (10) or a paused
// share (0) there is no host to stop, and just the state 0 is announced.
void FloatingWindow::stopBtnClicked() {
    if (m_wndState.DataActive == 1) {
        ui->pauseShareBtn->setStyleSheet(QLatin1String(kStoppedStyle));
        StopVncHost();
    }
    m_wndState.DataActive = 0;
    wndStateChange();
    // The session is told to leave share mode only if this window is on screen.
    if (isVisible() && m_pManager) m_pManager->switchToShareMode(false, false);
    extraScreensFollow();
}

void FloatingWindow::pauseBtnClicked() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    if (!m_bPaused) {
        // First, because StopVncHost closes a running marking by looking at m_bMarking, which is
        // cleared further down.
        StopVncHost();
        m_wndState.DataActive = 0;
        wndStateChange();
        ui->pauseShareBtn->setStyleSheet(QLatin1String(kResumeStyle));
        ui->pauseShareBtn->setToolTip(tr("继续共享"));
        ui->markBtn->setEnabled(false);
        if (m_pMarkToolBar) m_pMarkToolBar->widget()->hide();
        if (IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr)
            wb->SetDrawTool(wb->GetActiveWB(), kToolNone);
        ui->markBtn->setState(0);
        m_bMarking = false;
    } else {
        // Resuming starts a new host with a new login, so hostAccepted announces it again.
        if (!startHost()) {
            hostRefused();
            // Returns before the flip at the end: hostRefused has already cleared m_bPaused, and
            // flipping it would turn it back to true.
            return;
        }
        m_wndState.DataActive = 1;
        ui->pauseShareBtn->setStyleSheet(QLatin1String(kPauseStyle));
        ui->pauseShareBtn->setToolTip(tr("暂停共享"));
        ui->markBtn->setEnabled(true);
        if (m_pShareListForm) {
            m_pShareListForm->showWidget();
            if (twoScreens()) m_pShareListForm->hide();
        }
    }
    m_bPaused = !m_bPaused;
}

// With a screen painter, m_bMarking true means that drawing is on, and a click ends it. Without
// one the flag works the other way round: showWidget opens the bar for a whiteboard without
// setting it, so from false the first click hides the bar and the second brings it back with the
// pen.
void FloatingWindow::markBtnClicked() {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    IScreenPaint* paint = c ? c->GetScreenPaint() : nullptr;
    if (paint) {
        if (m_bMarking) {
            paint->Show(false);
            paint->EnablePaint(int8_t(false));
            if (m_pMarkToolBar) m_pMarkToolBar->hideWidget();
            ui->markBtn->setState(0);
            if (m_pShareListForm) {
                m_pShareListForm->showWidget();
                if (twoScreens()) m_pShareListForm->hide();
            }
        } else {
            if (m_pToolbar) m_pToolbar->hidePopWidget();
            // Clears this window, the share list and the whiteboard form off the screen. It also
            // hides the mark bar and sets the mark button to 0, so both are set up again further
            // down.
            hideWidget();
            // Lets the window system catch up with the hiding before painting is enabled. Qt
            // handles pending events during this call, so other slots may run here while
            // m_bMarking is still false.
            QGuiApplication::sync();
            paint->EnablePaint(int8_t(true));
            paint->Show(true);
            placeMarkToolBar();
            if (m_pMarkToolBar) {
                m_pMarkToolBar->showWidget(KV_TOOL_SCREEN);
                m_pMarkToolBar->init();
            }
            ui->markBtn->setState(1);
            if (m_pToolbar) m_pToolbar->reShowPopWidget();
            show();
        }
    } else if (m_bMarking) {
        if (m_pMarkToolBar) m_pMarkToolBar->widget()->show();
        ui->markBtn->setState(1);
        if (IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr)
            wb->SetDrawTool(wb->GetActiveWB(), kToolPen);
    } else {
        if (m_pMarkToolBar) m_pMarkToolBar->hideWidget();
        ui->markBtn->setState(0);
    }
    m_bMarking = !m_bMarking;
}

// Any non-zero state goes to 0, and 0 goes to 2. The button's stateChanged is emitted for it, so
// its listeners follow, then the main action switches the video. In a device meeting the device's
// camera is opened for 2 and closed for 0.
void FloatingWindow::cameraBtnClicked() {
    m_nCameraState = m_nCameraState ? 0 : 2;
    ui->cameraBtn->setState(m_nCameraState);
    emit ui->cameraBtn->stateChanged(m_nCameraState);
    if (m_pManager && m_pManager->getMainAction())
        m_pManager->getMainAction()->DoSwitchVideoState(m_nCameraState);
    MeetingStator* stator = MeetingStator::instance();
    if (stator->isT5Meeting())
        T5::T5BizService::instance()->openT5Camera(MeetingStator::widen(stator->t5id()), m_nCameraState == 2);
}

void FloatingWindow::audioBtnClicked() {
    m_nAudioState = m_nAudioState ? 0 : 2;
    ui->audioBtn->setState(m_nAudioState);
    emit ui->audioBtn->stateChanged(m_nAudioState);
    if (m_pManager && m_pManager->getMainAction())
        m_pManager->getMainAction()->DoSwitchMicState(m_nAudioState);
}

// A second click while the chooser is open does nothing. The chooser opens one top bar height
// below the arrow: an arrow at (440, 120) puts it at (440, 165).
void FloatingWindow::cameraArrowClicked() {
    if (!m_pCameraChooseUI || m_pCameraChooseUI->isVisible()) return;
    const QPoint p = ui->videoMoreBtn->mapToGlobal(QPoint(0, 0));
    m_pCameraChooseUI->showWidget();
    m_pCameraChooseUI->move(p.x(), p.y() + ui->m_widgetTop->height());
}

void FloatingWindow::audioArrowClicked() {
    if (!m_pMicrophoneChooseUI || m_pMicrophoneChooseUI->isVisible()) return;
    const QPoint p = ui->audioMoreBtn->mapToGlobal(QPoint(0, 0));
    m_pMicrophoneChooseUI->showWidget();
    m_pMicrophoneChooseUI->move(p.x(), p.y() + ui->m_widgetTop->height());
}

// Takes over the state of the meeting window's camera button, so the next click here starts from
// it: after 2 a click gives 0.
void FloatingWindow::cameraBtnStateChanged(int state) {
    ui->cameraBtn->setState(state);
    m_nCameraState = state;
}

void FloatingWindow::audioBtnStateChanged(int state) {
    ui->audioBtn->setState(state);
    m_nAudioState = state;
}

// Applies to device meetings alone. Two microphones, or two sound entries, show the arrow; with at
// most one of each the arrow goes, and a chooser left open is closed with it.
void FloatingWindow::slot_flushT5DeviceInfo() {
    MeetingStator* stator = MeetingStator::instance();
    if (!stator->isT5Meeting()) return;
    const T5::T5DeviceInfoList list = stator->getCurT5DeviceList();
    if (list.microphone.size() > 1 || list.sound.size() > 1) {
        ui->audioMoreBtn->show();
        return;
    }
    ui->audioMoreBtn->hide();
    if (m_pMicrophoneChooseUI) m_pMicrophoneChooseUI->hide();
}

// Other users' changes are ignored. State 2 stops whatever is shared here, and state 0 does so
// only while this window is visible.
void FloatingWindow::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    IConfDataContainer* c = m_pManager ? m_pManager->container() : nullptr;
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users || dwStateUserID != users->GetLocalUserID()) return;
    if (bDataState == 2 || (bDataState == 0 && isVisible())) stopBtnClicked();
}

bool FloatingWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pShareMenu && event->type() == QEvent::Show) {
        const QPoint p = ui->moreBtn->mapToGlobal(QPoint(0, 0));
        m_pShareMenu->move(p.x() + ui->moreBtn->width(),
                           ui->m_widgetTop->y() + ui->m_widgetTop->height() / 2);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Leave) {
        // A Leave also comes when the mouse moves from the bottom row up into the top bar, so the
        // position decides. With the bar 45 pixels high, (100, 20) keeps it open and (100, 60)
        // folds it. An open share menu keeps it as well, since it hangs on a button in that bar.
        const QPoint cursor = mapFromGlobal(QCursor::pos());
        const QRect top(0, 0, ui->m_widgetTop->width(), ui->m_widgetTop->height());
        if (!top.contains(cursor) && !m_pShareMenu->isVisible()) {
            ui->m_widgetTop->hide();
            return true;
        }
    }
    if (watched == ui->movechange && event->type() == QEvent::Enter) {
        ui->m_widgetTop->show();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move((area.width() - width()) / 2, area.top());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Closes at once without a session, when the host has closed the meeting, or when the session says
// a close is due; that mark is then changed back through changeCloseFlag. In other cases the user
// is asked.
void FloatingWindow::closeEvent(QCloseEvent* event) {
    if (!m_pManager || m_pManager->isHostCloseMeeting()) {
        QWidget::closeEvent(event);
        return;
    }
    if (m_pManager->isNeedClose()) {
        m_pManager->changeCloseFlag();
        QWidget::closeEvent(event);
        return;
    }
    // The answer comes through a callback, so this close is dropped; on reply 0 the callback
    // changes the session's flag and asks for a new close by signal.
    event->ignore();
    // Guards the callback against a session that is gone by the time the user answers.
    QPointer<MeetingSession> manager(m_pManager);
    MessageboxManage::instance()->question(
        EN_MESSAGEBOX_LEVEL(5),
        [manager](MessageBoxReply reply) {
            if (reply != 0) return;
            if (manager) manager->changeCloseFlag();
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        },
        tr("Korvani"), tr("你确定结束此会议吗？"), MeessageBoxCell::OkButton, nullptr, KV::QUESTION,
        QPoint(0, 0));
}

void FloatingWindow::retranslate() {
    ui->retranslateUi(this);
    setWindowTitle(tr("共享"));
    // Last, because retranslateUi has just replaced the meeting number in the label with its own
    // fixed text.
    loadMeetingId();
}

void FloatingWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
