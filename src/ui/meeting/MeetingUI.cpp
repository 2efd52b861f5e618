#include "ui/meeting/MeetingUI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/Focuser.h"
#include "app/shell/GuiCommon.h"
#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "im/ImBizService.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "uikit/KVToast.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingUIPrivate.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "ui/meeting/PanelInterfaces.h"
#include "ui/meeting/ShareControlToolUi.h"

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
    if (screen < 0 || screen >= screens.size()) return QRect();
    return screens[screen]->geometry();
}

void assertMainThread() {
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "MeetingUI", "main thread only");
}

QWidget* plainWidget(QWidget* parent, const char* name) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template <class Button>
Button* toolButton(QWidget* parent, const char* name, int x, int w, bool toolType) {
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 7, w, 40);
    if (toolType) button->setProperty("type", QStringLiteral("toolWidgetBtn"));
    return button;
}

QRect primaryAvailable() {
    return MeetingUISeams::current().availableGeometry();
}

QRect primaryFull() {
    return MeetingUISeams::current().screenGeometry();
}

}  // namespace

// --- Ui_MeetingUI -----------------------------------------------------------------------------

void Ui_MeetingUI::setupUi(QWidget* window) {
    window->setObjectName(QStringLiteral("MeetingUI"));
    window->resize(904, 645);
    window->setStyleSheet(QString());
    verticalLayout_2 = new QVBoxLayout(window);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout_2->addLayout(verticalLayout);

    titleWidget = new KvTitleBar(window, true);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setMinimumHeight(35);
    // Installed nowhere, so no widget deletes it: the window does when it goes.
    horizontalLayout_7 = new QHBoxLayout;
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setSpacing(0);
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(titleWidget);

    stackedWidget = plainWidget(window, "stackedWidget");
    stackedWidget->setStyleSheet(
        QStringLiteral("background-image: url(:/new/prefix1/image/skin/VideoDefault.png);"));
    stackedWidget->setProperty("currentIndex", 0);
    stackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(stackedWidget);

    toolWidget = plainWidget(window, "toolWidget");
    toolWidget->setMinimumHeight(58);
    horizontalLayout_6 = new QHBoxLayout(toolWidget);
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    horizontalLayout_6->setSpacing(0);
    horizontalLayout_6->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_5 = new QHBoxLayout;
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(0);
    horizontalLayout_6->addLayout(horizontalLayout_5);
    verticalLayout->addWidget(toolWidget);

    toolWidgetLeft = plainWidget(toolWidget, "toolWidgetLeft");
    toolWidgetLeft->setMinimumSize(220, 58);
    cameraBtn = toolButton<KVPushButton>(toolWidgetLeft, "cameraBtn", 20, 40, true);
    cameraArrowBtn = toolButton<QPushButton>(toolWidgetLeft, "cameraArrowBtn", 60, 30, true);
    audioBtn = toolButton<KVPushButton>(toolWidgetLeft, "audioBtn", 90, 40, true);
    audioArrowBtn = toolButton<QPushButton>(toolWidgetLeft, "audioArrowBtn", 130, 30, true);
    T5Btn = toolButton<KVPushButton>(toolWidgetLeft, "T5Btn", 170, 40, false);
    horizontalLayout_5->addWidget(toolWidgetLeft);
    horizontalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolWidgetCenter = plainWidget(toolWidget, "toolWidgetCenter");
    toolWidgetCenter->setMinimumSize(280, 58);
    toolWidgetCenter->setMaximumSize(280, 58);
    toolWidgetCenter->setStyleSheet(QString());
    horizontalLayout_5->addWidget(toolWidgetCenter);
    horizontalLayout_5->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolWidgetRight = plainWidget(toolWidget, "toolWidgetRight");
    toolWidgetRight->setMinimumSize(220, 58);
    shutdownBtn = toolButton<QPushButton>(toolWidgetRight, "shutdownBtn", 154, 40, true);
    moreBtn = toolButton<QPushButton>(toolWidgetRight, "moreBtn", 100, 40, true);
    horizontalLayout_5->addWidget(toolWidgetRight);

    retranslateUi(window);
    QMetaObject::connectSlotsByName(window);
}

void Ui_MeetingUI::retranslateUi(QWidget* window) {
    window->setWindowTitle(QString());
    cameraBtn->setToolTip(QCoreApplication::translate("MeetingUI", "视频"));
    audioBtn->setToolTip(QCoreApplication::translate("MeetingUI", "音频"));
    T5Btn->setToolTip(QCoreApplication::translate("MeetingUI", "设备"));
    shutdownBtn->setToolTip(QCoreApplication::translate("MeetingUI", "结束会议"));
    moreBtn->setToolTip(QCoreApplication::translate("MeetingUI", "更多"));
    for (QPushButton* button :
         {static_cast<QPushButton*>(cameraBtn), cameraArrowBtn, static_cast<QPushButton*>(audioBtn),
          audioArrowBtn, static_cast<QPushButton*>(T5Btn), shutdownBtn, moreBtn})
        button->setText(QString());
}

// --- seams ------------------------------------------------------------------------------------

MeetingUISeams& MeetingUISeams::current() {
    static MeetingUISeams seams{
        [](const QString& title, const QString& text, QPoint centre, std::function<void(int)> reply) {
            MessageboxManage::instance()->question(
                5, [reply](MessageBoxReply answer) { reply(answer); }, title, text, MeessageBoxCell::OkButton,
                nullptr, KV::QUESTION, centre);
        },
        [](int state) { ImBizService::instance()->setUserState(static_cast<Im::ImUserStateType>(state)); },
        [] {
            QScreen* screen = QGuiApplication::primaryScreen();
            return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        },
        [] {
            QScreen* screen = QGuiApplication::primaryScreen();
            return screen ? screen->geometry() : QRect(0, 0, 1280, 800);
        }};
    return seams;
}

// --- MeetingUIPrivate -------------------------------------------------------------------------

MeetingUIPrivate::MeetingUIPrivate(MeetingUI* window)
    : owner(window), meetingTitle(MeetingUI::tr("New Meeting")) {}

void MeetingUIPrivate::showVideoArea() {
    if (videoArea) videoArea->show();
}

void MeetingUIPrivate::hideVideoArea() {
    if (videoArea) videoArea->hide();
}

void MeetingUIPrivate::cancelStart() {
    qDebug() << "cancelStart";
    loading->stop();
    showVideoArea();
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    response.returnStatus = 0;
    emit KVSignaler::instance()->sig_meeting_startResponse(response);
}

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
    joinWaitTimer->setProperty("waiting", false);
    joinWaitTimer->stop();
    if (ok) MeetingUISeams::current().setUserState(2);
}

void MeetingUIPrivate::onJoinTimeout() {
    joinWaitTimer->setProperty("waiting", false);
    loading->stop();
    showVideoArea();
    emit KVSignaler::instance()->sig_meeting_cancelStart();
    MeetingResponse response;
    response.message = MeetingUI::tr("主席长时间无响应，请稍后再试.");
    response.returnStatus = 5;
    emit KVSignaler::instance()->sig_meeting_joinResponse(response);
}

void MeetingUIPrivate::applyNormal() {
    const QRect screen = primaryFull();
    owner->setGeometry((screen.width() - 900) / 2, (screen.height() - 645) / 2, 900, 645);
    ui->titleWidget->maxButton()->show();
    ui->titleWidget->restoreButton()->hide();
    ui->titleWidget->setMovable(true);
    prevWindowState = windowState;
    windowState = 0;
}

void MeetingUIPrivate::applyMax() {
    ui->titleWidget->setMovable(false);
    ui->titleWidget->restoreButton()->show();
    ui->titleWidget->maxButton()->hide();
    owner->setGeometry(maxGeometry);
    prevWindowState = windowState;
    windowState = 1;
}

// --- MeetingUI --------------------------------------------------------------------------------

MeetingUI::MeetingUI(CMeetingManager* manager, QWidget* parent)
    : QWidget(parent), IMeetingUI(false), d(std::make_shared<MeetingUIPrivate>(this)) {
    assertMainThread();
    qRegisterMetaType<MsgHandler*>("MsgHandler*");
    qRegisterMetaType<CMsgMpNode*>("CMsgMpNode*");
    d->manager = manager;
    d->ui = new Ui_MeetingUI;
    d->ui->setupUi(this);
    setWindowTitle(tr("会议"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    KvTitleBar* title = d->ui->titleWidget;
    title->dontMoveButtons();
    title->clearAllFunc();
    title->setFlags(62);
    title->resetMinFunc([this] { minBtnClicked(); });
    title->resetMaxFunc([this] { maxBtnClicked(); });
    title->resetRestoreFunc([this] { restoreBtnClicked(); });
    title->resetClosefunc([this] { return close(); });
    title->logoLabel()->setObjectName(QStringLiteral("meetingIDLabel"));
    // The room's name and number come from the server: never read as markup.
    title->logoLabel()->setTextFormat(Qt::PlainText);
    title->title()->setTextFormat(Qt::PlainText);
    title->restoreButton()->hide();
    title->maxButton()->show();

    d->ui->T5Btn->setVisible(!T5::T5BizService::instance()->getLocalT5DevicesInDB().isEmpty());

    d->loading = new KVLoadingWidget(this, true, false);
    connect(d->ui->shutdownBtn, &QPushButton::clicked, this, &QWidget::close);

    // The stage holds the video container as its only layout item; the corner bar lies over it.
    auto* stageLayout = new QVBoxLayout(d->ui->stackedWidget);
    stageLayout->setSpacing(0);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    d->videoContainer = new QWidget(d->ui->stackedWidget);
    d->videoContainer->setStyleSheet(QStringLiteral("background-color: black;"));
    d->videoLayout = new QVBoxLayout(d->videoContainer);
    d->videoLayout->setSpacing(0);
    d->videoLayout->setContentsMargins(0, 0, 0, 0);
    stageLayout->addWidget(d->videoContainer);
    d->videoContainer->hide();

    // The share view and the whiteboard view lie over the stage, placed by geometry.
    d->shareView = new QWidget(d->ui->stackedWidget, Qt::FramelessWindowHint);
    d->shareView->setObjectName(QStringLiteral("shareView"));
    auto* shareLayout = new QVBoxLayout(d->shareView);
    shareLayout->setSpacing(0);
    shareLayout->setContentsMargins(0, 0, 0, 0);
    d->shareControl = new ShareControlToolUi(d->shareView);
    d->shareControl->setFixedHeight(40);
    d->shareControl->SetShareUI(this);
    d->shareArea = new QWidget(d->shareView);
    d->shareArea->setObjectName(QStringLiteral("shareArea"));
    shareLayout->addWidget(d->shareControl);
    shareLayout->addWidget(d->shareArea);
    d->shareView->hide();
    d->shareState = 0;
    d->shareHostId = 0;

    d->wbView = new QWidget(d->ui->stackedWidget, Qt::FramelessWindowHint);
    d->wbView->setObjectName(QStringLiteral("wbView"));
    d->wbLayout = new QVBoxLayout(d->wbView);
    d->wbLayout->setSpacing(0);
    d->wbLayout->setContentsMargins(0, 0, 0, 0);
    if (MeetingWindowHooks* hooks = MeetingWindowHooks::current()) {
        if (QWidget* wb = hooks->createPanel(MeetingWindowHooks::MultiWB)) {
            d->wbUi = wb;
            d->wbLayout->addWidget(wb);
            wb->installEventFilter(this);
            if (d->manager) d->manager->setMultiWB(wb);
        }
        if (!d->presentRequestUi)
            d->presentRequestUi = hooks->createPanel(MeetingWindowHooks::PresentRequest);
    }
    d->wbView->hide();

    d->tipLabel = new QLabel(this);
    d->tipLabel->setObjectName(QStringLiteral("tipLabel"));
    d->tipLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    d->tipLabel->setMinimumWidth(400);
    d->tipLabel->setStyleSheet(QStringLiteral("background-color:black; color:white; font: 12px"));
    d->tipLabel->move(width() / 2 - d->tipLabel->width() / 2, height() / 5 - d->tipLabel->height() / 2);
    d->tipLabel->hide();
    // Whatever the link's target, it reveals the picture just saved.
    connect(d->tipLabel, &QLabel::linkActivated, this, [this](const QString&) {
        if (!d->savedWbPath.isEmpty()) GuiCommon::openSelected(d->savedWbPath);
    });
    d->tipTimer = new QTimer(this);
    d->tipTimer->setSingleShot(true);
    d->tipTimer->setInterval(kTipMs);
    connect(d->tipTimer, &QTimer::timeout, d->tipLabel, &QWidget::close);

    d->tiledBtn = new KVPushButton(d->ui->stackedWidget);
    d->tiledBtn->setObjectName(QStringLiteral("tiledBtn"));
    d->tiledBtn->setFixedSize(44, 29);
    d->tiledBtn->setState(0);
    d->tiledBtn->setToolTip(tr("平铺视图"));
    d->fullScreenBtn = new KVPushButton(d->ui->stackedWidget);
    d->fullScreenBtn->setObjectName(QStringLiteral("fullScreenBtn"));
    d->fullScreenBtn->setFixedSize(44, 29);
    connect(d->fullScreenBtn, &QPushButton::clicked, this, &MeetingUI::onFullScreenBtnClicked);
    d->saveWbBtn = new QPushButton(d->ui->stackedWidget);
    d->saveWbBtn->setObjectName(QStringLiteral("meetingui_clientSaveWBBtn"));
    d->saveWbBtn->setFixedSize(44, 29);
    connect(d->saveWbBtn, &QPushButton::clicked, this, &MeetingUI::clientSaveWBBtnClicked);
    d->toolBtnBar = new QWidget(d->ui->stackedWidget);
    d->toolBtnBar->setObjectName(QStringLiteral("toolBtnBar"));
    auto* barLayout = new QHBoxLayout(d->toolBtnBar);
    barLayout->setSpacing(5);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSizeConstraint(QLayout::SetFixedSize);
    barLayout->addWidget(d->saveWbBtn);
    barLayout->addWidget(d->tiledBtn);
    barLayout->addWidget(d->fullScreenBtn);
    d->saveWbBtn->hide();
    d->tiledBtn->hide();
    d->fullScreenBtn->show();
    setFullScreenBtnStyle();

    d->mouseSleepTimer.setSingleShot(true);
    d->mouseSleepTimer.setInterval(MeetingTimings::current().toolbarSleepMs);
    connect(&d->mouseSleepTimer, &QTimer::timeout, this, &MeetingUI::onMouseSleepTimeOn);
    d->ui->moreBtn->setMenu(&d->moreMenu);
    d->moreMenu.installEventFilter(this);
    installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(d->ui->cameraBtn), static_cast<QWidget*>(d->ui->cameraArrowBtn),
                       static_cast<QWidget*>(d->ui->audioBtn), static_cast<QWidget*>(d->ui->audioArrowBtn),
                       static_cast<QWidget*>(d->ui->T5Btn), static_cast<QWidget*>(d->ui->moreBtn),
                       static_cast<QWidget*>(d->ui->shutdownBtn)})
        w->installEventFilter(this);

    // Framework messages arrive queued, in order; the window is published only once whole.
    connect(this, &MeetingUI::signal_toUIThread, this, &MeetingUI::slot_toUIThread, Qt::QueuedConnection);
    d->linkDeviceButtons();
    d->maxGeometry = primaryAvailable();
    publish();
}

MeetingUI::~MeetingUI() {
    qDebug() << "MeetingUI::~MeetingUI begin";
    // First of all: no framework thread may reach the window from here on.
    withdraw();
    d->dropPending();
    resetShareParent();
    delete d->presentRequestUi.data();
    delete d->audioTestDialog;
    d->audioTestDialog = nullptr;
    delete d->ui->horizontalLayout_7;
    delete d->ui;
    d->ui = nullptr;
    qDebug() << "MeetingUI::~MeetingUI end";
}

MeetingUI* MeetingUI::share() {
    qDebug() << "MeetingUI::share";
    return dynamic_cast<MeetingUI*>(IMeetingUI::share());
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
    return d->ui->stackedWidget;
}

QWidget* MeetingUI::toolBtnBar() {
    return d->toolBtnBar;
}

void MeetingUI::setMeetingToolbar(MeetingToolbar* toolbar) {
    qDebug() << "MeetingUI::setMeetingToolbar";
    d->toolbar = toolbar;
}

MeetingToolbar* MeetingUI::meetingToolbar() const {
    return d->toolbar;
}

MoreMenu* MeetingUI::moreMenu() const {
    return &d->moreMenu;
}

void MeetingUI::switchUserToolBar() {
    qDebug() << "MeetingUI::switchUserToolBar";
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    RoomUserInfo local;
    if (!d->toolbar || !users || !users->GetLocalUser(local)) return;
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

IMeetingUI::LoadType MeetingUI::loadType() const {
    return d->loadType;
}

int MeetingUI::currentWindowState() const {
    return d->windowState;
}

int MeetingUI::previousWindowState() const {
    return d->prevWindowState;
}

QString MeetingUI::meetingTitle() const {
    return d->meetingTitle;
}

// --- loading screen ---------------------------------------------------------------------------

void MeetingUI::setLoadType(LoadType type) {
    assertMainThread();
    qDebug() << "MeetingUI::setLoadType" << int(type);
    d->loadType = type;
}

void MeetingUI::fakeShow() {
    assertMainThread();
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
            connect(hub, &KVSignaler::sig_meeting_frontUserLogining, this, &MeetingUI::slot_clearCancelButton,
                    Qt::UniqueConnection);
            break;
        case Join:
            setEnabled(true);
            loading->setButtonText(tr("取消"));
            loading->updatePos();
            loading->doWhenBtnClick([this] { d->cancelJoin(); });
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
            d->joinWaitTimer->setProperty("waiting", true);
            d->joinWaitTimer->start(MeetingTimings::current().joinWaitMs);
            break;
        case Reconnect:
            loading->setLabelText(tr("网络连接中断，正在恢复连接..."));
            loading->setButtonText(tr("取消"));
            loading->setButtonColor(QColor(Qt::blue));
            loading->updatePos();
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
    assertMainThread();
    qDebug() << "MeetingUI::startLoading";
    d->loading->start();
}

void MeetingUI::stopLoading() {
    assertMainThread();
    qDebug() << "MeetingUI::stopLoading";
    d->loading->stop();
    d->showVideoArea();
}

void MeetingUI::T5BeginLoading() {
    assertMainThread();
    qDebug() << "MeetingUI::T5BeginLoading";
    d->loading->setLabelText(tr("Varlo 加载中..."));
    d->loading->showLabel();
    d->loading->clearButtonText();
}

void MeetingUI::loadingForbidClick() {
    assertMainThread();
    qDebug() << "MeetingUI::loadingForbidClick";
    d->loading->showButton(false);
}

void MeetingUI::slot_meetingRoomIsLock() {
    assertMainThread();
    d->loading->setLabelText(tr("正在等待主席的批准进入..."));
    d->loading->showLabel();
}

void MeetingUI::slot_clearCancelButton() {
    assertMainThread();
    d->loading->clearButtonText();
}

// --- bridge -----------------------------------------------------------------------------------

void MeetingUI::postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) {
    qDebug() << "MeetingUI::postMsgToUIThread";
    // Held over the emission, so that the list is in the order the events are delivered.
    std::lock_guard<std::mutex> guard(d->pendingLock);
    d->pending.emplace_back(handler, node);
    emit signal_toUIThread(handler, node);
}

void MeetingUI::slot_toUIThread(MsgHandler* target, CMsgMpNode* node) {
    assertMainThread();
    {
        std::lock_guard<std::mutex> guard(d->pendingLock);
        const auto it = std::find(d->pending.begin(), d->pending.end(), std::make_pair(target, node));
        if (it != d->pending.end()) d->pending.erase(it);
    }
    if (target) target->handleMsg(node);
}

void MeetingUIPrivate::dropPending() {
    std::deque<std::pair<MsgHandler*, CMsgMpNode*>> left;
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        left.swap(pending);
    }
    // As the hand-off does with a node no window takes: back to the handler's own pool.
    for (const auto& [handler, node] : left)
        if (auto* owner = dynamic_cast<MsgDropHandler*>(handler)) owner->dropMsg(node, true);
}

// --- window states ----------------------------------------------------------------------------

void MeetingUI::minBtnClicked() {
    assertMainThread();
    qDebug() << "MeetingUI::minBtnClicked";
    showMinimized();
    d->prevWindowState = d->windowState;
    d->windowState = 2;
}

void MeetingUI::maxBtnClicked() {
    assertMainThread();
    qDebug() << "MeetingUI::maxBtnClicked";
    if (d->windowState == 1) return;
    d->applyMax();
}

void MeetingUI::restoreBtnClicked() {
    assertMainThread();
    qDebug() << "MeetingUI::restoreBtnClicked";
    if (d->windowState != 1) return;
    d->applyNormal();
}

void MeetingUI::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (d->windowState == 2) {
        d->windowState = d->prevWindowState;
        d->prevWindowState = 2;
    }
}

void MeetingUI::onClickOnDock() {
    assertMainThread();
    qDebug() << "MeetingUI::onClickOnDock";
    if (!isVisible()) setVisible(true);
    if (d->windowState != 3) {
        showNormal();
        if (d->windowState == 2) {
            d->windowState = d->prevWindowState;
            d->prevWindowState = 2;
        }
    }
    if (isHidden()) show();
    if (!isActiveWindow()) activateWindow();
    Focuser(this).focus();
}

void MeetingUI::activiceShow() {
    assertMainThread();
    qDebug() << "MeetingUI::activiceShow";
    if (d->manager) {
        IFloatingWindow* floating = d->manager->getShareUi();
        if (floating && floating->widget()->isVisible()) return;
    }
    show();
    activateWindow();
}

void MeetingUI::focusex() {
    assertMainThread();
    Focuser(this).focus();
}

bool MeetingUI::isRealFullScreen() const {
    return d->windowState == 3 || height() > primaryAvailable().height();
}

bool MeetingUI::isRealMax() const {
    return d->windowState == 1;
}

void MeetingUI::onFullScreenBtnClicked() {
    assertMainThread();
    if (isRealFullScreen()) {
        qDebug() << "-------------- is fullscreen";
        d->ui->titleWidget->show();
        d->ui->toolWidget->show();
        showNormal();
        if (d->prevWindowState == 1)
            d->applyMax();
        else
            d->applyNormal();
        d->mouseSleepTimer.stop();
    } else {
        qDebug() << "------------ is not full";
        showFullScreen();
        d->ui->titleWidget->hide();
        d->mouseSleepTimer.start(MeetingTimings::current().toolbarSleepMs);
        d->prevWindowState = d->windowState;
        d->windowState = 3;
    }
    setFullScreenBtnStyle();
    d->updateTitleText();
}

void MeetingUI::setFullScreenBtnStyle() {
    if (!isRealFullScreen()) {
        d->fullScreenBtn->setState(1);
        d->fullScreenBtn->setToolTip(tr("全屏"));
    } else {
        d->fullScreenBtn->setState(0);
        d->fullScreenBtn->setToolTip(tr("退出全屏"));
    }
}

void MeetingUI::showQuitShareMode() {
    assertMainThread();
    qDebug() << "MeetingUI::showQuitShareMode";
    const int previous = d->prevWindowState;
    switch (d->windowState) {
        case 1:
            showNormal();
            d->applyMax();
            break;
        case 3:
            setGeometry(primaryFull());
            showFullScreen();
            d->ui->titleWidget->hide();
            d->mouseSleepTimer.start(MeetingTimings::current().toolbarSleepMs);
            break;
        default:
            showNormal();
            d->applyNormal();
            break;
    }
    d->prevWindowState = previous;
}

void MeetingUI::onMouseSleepTimeOn() {
    assertMainThread();
    if (isRealFullScreen()) d->ui->stackedWidget->setGeometry(primaryFull());
    d->ui->toolWidget->hide();
    d->ui->stackedWidget->show();
    if (d->videoArea) {
        d->videoArea->RelayWindow();
        if (d->videoArea->getVideoCount() == 0) d->ui->stackedWidget->setGeometry(0, 0, width(), height());
    }
    d->resizeDataViews();
    resizeToolBtnBar();
}

void MeetingUI::showWidgets() {
    assertMainThread();
    qDebug() << "MeetingUI::showWidgets";
    if (d->videoArea) {
        d->videoContainer->show();
        d->videoLayout->removeWidget(d->videoArea);
        d->videoArea->setParent(nullptr);
        d->videoLayout->addWidget(d->videoArea);
        d->videoArea->show();
        d->videoArea->setCurLayoutMode(CMultiVideoUI::Normal);
        d->videoArea->RelayWindow();
    }
    resizeToolBtnBar();
}

void MeetingUI::setMultiVideo(CMultiVideoUI* videoArea) {
    assertMainThread();
    qDebug() << "MeetingUI::setMultiVideo";
    d->videoArea = videoArea;
}

void MeetingUI::removeLayout(CMultiVideoUI* videoArea) {
    assertMainThread();
    qDebug() << "MeetingUI::removeLayout";
    if (videoArea) d->videoLayout->removeWidget(videoArea);
}

CMultiVideoUI* MeetingUI::multiVideo() const {
    return d->videoArea;
}

void MeetingUI::initChildWidget(CMultiVideoUI*) {
    assertMainThread();
    qDebug() << "MeetingUI::initChildWidget";
    MeetingWindowHooks* hooks = MeetingWindowHooks::current();
    if (!d->audioTestDialog && hooks) d->audioTestDialog = hooks->createAudioTestDialog();
    // The room's whiteboard component exists from now on; the window was built before it.
    if (hooks && d->wbUi) hooks->initWhiteBoardView(d->wbUi);
    if (!d->deviceSignalsLinked) {
        d->deviceSignalsLinked = true;
        connect(d->ui->cameraArrowBtn, &QPushButton::clicked, this, &MeetingUI::cameraArrowClicked);
        connect(d->ui->audioArrowBtn, &QPushButton::clicked, this, &MeetingUI::audioArrowClicked);
        T5::T5BizService* t5 = T5::T5BizService::instance();
        connect(t5, &T5::T5BizService::signal_openT5Camera, this, &MeetingUI::onT5CameraOpen);
        connect(t5, &T5::T5BizService::signal_openT5Microphone, this, &MeetingUI::onT5MicrophoneOpen);
        connect(t5, &T5::T5BizService::signal_t5joinMeeting, this, &MeetingUI::slot_t5joinMeeting);
        connect(t5, &T5::T5BizService::signal_server_lostT5Control, this,
                &MeetingUI::slot_server_lostT5Control);
        connect(t5, &T5::T5BizService::signal_getT5Control, this, &MeetingUI::slot_getT5ControlBack);
        connect(t5, &T5::T5BizService::signal_deviceAdded, this, &MeetingUI::slot_deviceAdded);
        connect(KVSignaler::instance(), &KVSignaler::sig_t5StartMeetingUIClosed, this,
                &MeetingUI::slot_t5StartMeetingUIClosed);
        connect(MeetingStator::instance(), &MeetingStator::sig_flushT5DeviceInfo, this,
                &MeetingUI::slot_flushT5DeviceInfo);
    }
    switchUserToolBar();
    d->ensureT5Page();
}

void MeetingUI::resizeToolBtnBar() {
    int n = 0;
    for (QWidget* button : {static_cast<QWidget*>(d->saveWbBtn), static_cast<QWidget*>(d->tiledBtn),
                            static_cast<QWidget*>(d->fullScreenBtn)})
        if (!button->isHidden()) ++n;
    const int stageWidth = d->ui->stackedWidget->width();
    const int w = d->fullScreenBtn->width();
    const int left = stageWidth - 5 - 5 * n - w * n;
    d->toolBtnBar->setGeometry(QRect(QPoint(left, 5), QPoint(stageWidth - 11, 33)));
    d->toolBtnBar->raise();
}

// --- events -----------------------------------------------------------------------------------

bool MeetingUI::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (isRealFullScreen() && d->ui->toolWidget->isHidden()) {
                d->mouseSleepTimer.stop();
                d->ui->toolWidget->show();
                d->mouseSleepTimer.start(MeetingTimings::current().toolbarSleepMs);
                if (d->videoArea) d->videoArea->RelayWindow();
                d->resizeDataViews();
            }
            break;
        case QEvent::KeyPress: {
            qDebug() << "------------------------- esc";
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && isRealFullScreen() &&
                (!d->manager || d->manager->currentMeetingType() == 0)) {
                qDebug() << "---------------- in";
                onFullScreenBtnClicked();
                d->resizeDataViews();
            }
            break;
        }
        case QEvent::Show:
            // The menu opens above the button, overlapping its top edge.
            if (watched == &d->moreMenu) {
                QPushButton* more = d->ui->moreBtn;
                const QPoint at = more->mapToGlobal(QPoint(0, 0));
                d->moreMenu.move(at.x() - more->width() / 2, at.y() - d->moreMenu.height() + 10);
            }
            break;
        case QEvent::Leave:
            if (watched != this)
                if (auto* w = qobject_cast<QWidget*>(watched)) w->setAttribute(Qt::WA_UnderMouse, false);
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (d->videoArea) d->videoArea->RelayWindow();
    d->resizeDataViews();
    resizeToolBtnBar();
    d->updateTitleText();
}

void MeetingUI::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    d->updateTitleText();
}

void MeetingUIPrivate::updateTitleText() {
    KVLabel* label = ui->titleWidget->title();
    if (!label) return;
    const QString text =
        owner->isRealFullScreen()
            ? meetingTitle
            : label->fontMetrics().elidedText(meetingTitle, Qt::ElideRight, ui->titleWidget->width() / 3);
    if (label->text() != text) label->setText(text);
}

// --- titles -----------------------------------------------------------------------------------

void MeetingUI::loadMeetingId() {
    assertMainThread();
    qDebug() << "MeetingUI::loadMeetingId";
    IConfDataContainer* container = d->manager ? d->manager->container() : nullptr;
    if (!container) return;
    RoomInfo& room = container->GetCurrentRoom();
    d->meetingTitle = QString::fromStdWString(room.RoomName).simplified();
    const QString number = QString::number(room.LoginRoomNo);
    d->ui->titleWidget->logoLabel()->setText(tr("会议 ID:") + number.mid(0, 3) + tr("-") + number.mid(3, 3) +
                                             tr("-") + number.mid(6, 2));
    d->updateTitleText();
    update();
}

void MeetingUI::setMeetingTitleName(const QString& name) {
    assertMainThread();
    d->meetingTitle = name.simplified();
    d->updateTitleText();
    update();
}

void MeetingUI::retranslate() {
    assertMainThread();
    d->ui->retranslateUi(this);
    setWindowTitle(tr("会议"));
    loadMeetingId();
}

// --- share and whiteboard views ---------------------------------------------------------------

IConfDataContainer* MeetingUIPrivate::container() const {
    return manager ? manager->container() : nullptr;
}

void MeetingUIPrivate::updateViewerRect(QWidget* widget) {
    IConfDataContainer* c = container();
    IVncViewMP* viewer = c ? c->GetVncView() : nullptr;
    if (!viewer || shareHostId == 0 || shareState != 2 || !widget) return;
    viewer->GetConfig(&viewConfig);
    viewConfig.viewRect = VNCRect{0, 0, widget->width(), widget->height()};
    viewer->SetConfig(&viewConfig);
}

bool MeetingUIPrivate::extraScreenShowsData() const {
    if (!manager) return false;
    for (CMultiVideoUI* extra : *manager->getAllExtraVideoUi())
        if (extra && extra->getCurExtraScreenMode() == 2) return true;
    return false;
}

int MeetingUIPrivate::dataViewHeight(int stageHeight) const {
    const bool wholeHeight =
        (videoArea && videoArea->getVideoCount() == 0) || MeetingStator::instance()->isT5Meeting();
    return wholeHeight ? stageHeight : int(stageHeight * 0.75);
}

void MeetingUIPrivate::moveToScreen(QWidget* view, int screen) {
    view->setParent(nullptr);
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setGeometry(screenRect(screen));
    view->show();
}

void MeetingUIPrivate::dockOnStage(QWidget* view) {
    if (view->parentWidget() == ui->stackedWidget) return;
    view->hide();
    view->setParent(ui->stackedWidget, Qt::FramelessWindowHint);
}

void MeetingUIPrivate::setVideoMode(int mode) {
    if (!videoArea) return;
    videoArea->setCurLayoutMode(mode);
    videoArea->layoutChange();
}

void MeetingUIPrivate::enterDataLayout() {
    if (!videoArea) return;
    if (videoArea->getCurLayoutMode() != CMultiVideoUI::NormalData)
        savedLayoutMode = videoArea->getCurLayoutMode();
    setVideoMode(CMultiVideoUI::NormalData);
}

void MeetingUIPrivate::placeMarkToolBar() {
    if (!markToolBar || !markToolBar->widget()) return;
    const QRect primary = MeetingUISeams::current().screenGeometry();
    markToolBar->widget()->move(int(primary.width() * 0.5), int(primary.height() * 0.2));
    markToolBar->enableDragBtn(true);
}

void MeetingUIPrivate::deviceTileStep(bool presenter) {
    if (!MeetingStator::instance()->isT5Control() || presenter) return;
    tiledBtn->show();
    t5TileToggle = true;
    owner->onTiledBtnClicked();
}

void MeetingUIPrivate::showDevicePage() {
    owner->resizeT5MeetingUI();
    if (t5Page) t5Page->show();
}

void MeetingUIPrivate::showTip(const QString& text, Qt::TextFormat format) {
    tipLabel->setTextFormat(format);
    tipLabel->setText(text);
    tipLabel->adjustSize();
    tipLabel->show();
    tipLabel->raise();
    tipTimer->start();
}

void MeetingUIPrivate::resizeDataViews() {
    if (shareState == 2) owner->resizeShareView();
    if (wbShown) owner->resizeWBView();
}

int MeetingUI::getCurShareState() {
    return d->shareState;
}

uint32_t MeetingUI::getCurShareHostID() {
    return d->shareHostId;
}

void MeetingUI::startVncHost() {
    assertMainThread();
    qDebug() << "MeetingUI::startVncHost";
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IConfMsgWriter* writer = c ? c->GetMsgWriter() : nullptr;
    if (!c || !c->GetVncHost() || !users || !writer) {
        d->shareState = 0;
        return;
    }
    d->shareState = 1;
    writer->WriteUserVNCState(users->GetLocalUserID(), 2);
}

void MeetingUI::stopVncHost() {
    assertMainThread();
    qDebug() << "MeetingUI::stopVncHost";
    IConfDataContainer* c = d->container();
    if (!c || !c->GetVncHost() || d->shareState != 1) return;
    c->StopVncHost();
    d->shareState = 0;
    IUserManager* users = c->GetUserManager();
    IConfMsgWriter* writer = c->GetMsgWriter();
    if (!users || !writer) return;
    const uint32_t local = users->GetLocalUserID();
    writer->WriteUserVNCState(local, 0);
    RoomUserInfo record;
    if (users->GetLocalUser(record)) {
        record.VNCState = 0;
        users->ModifyUser(record.UserID, record);
    }
    writer->WriteUserVNCState(local, 0);
}

void MeetingUI::startVncView() {
    assertMainThread();
    qDebug() << "MeetingUI::startVncView";
    VNCViewConfig& config = d->viewConfig;
    // Nothing of this computer's keyboard, pointer or clipboard reaches the sharer.
    config.allowKeyEvent = 0;
    config.allowPointerEvent = 0;
    config.allowSendCutText = 0;
    config.nativeWindow = nullptr;
    // The viewer draws into a child of this widget.
    config.parentView = d->shareArea;
    config.bumpScroll = 1;
    config.viewRect = VNCRect{0, 0, d->shareArea->width(), d->shareArea->height()};
    IConfDataContainer* c = d->container();
    if (c && c->StartVncView(d->shareHostId, config)) {
        d->shareState = 2;
    } else {
        qDebug() << "MeetingUI::startVncView the viewer did not start for" << d->shareHostId;
        d->shareState = 0;
        d->shareHostId = 0;
    }
}

void MeetingUI::stopVncView() {
    assertMainThread();
    qDebug() << "MeetingUI::stopVncView begin";
    IConfDataContainer* c = d->container();
    if (c && c->GetVncView()) {
        c->StopVncView();
        d->shareHostId = 0;
        d->shareState = 0;
        d->viewConfig.nativeWindow = nullptr;
    }
    qDebug() << "MeetingUI::stopVncView end";
}

void MeetingUI::resizeShareView() {
    assertMainThread();
    if (d->extraScreenShowsData()) return;
    QWidget* stage = d->ui->stackedWidget;
    if (d->shareView->parentWidget() != stage) return;
    d->shareView->setGeometry(0, 0, stage->width(), d->dataViewHeight(stage->height()));
    // The area's size is taken at once, shown or not.
    d->shareView->layout()->activate();
    d->updateViewerRect(d->shareArea);
}

void MeetingUI::resizeWBView() {
    assertMainThread();
    if (d->extraScreenShowsData()) return;
    QWidget* stage = d->ui->stackedWidget;
    if (d->wbView->parentWidget() != stage) return;
    d->wbView->setGeometry(0, 0, stage->width(), d->dataViewHeight(stage->height()));
}

void MeetingUI::setDisplayDataExtraScreen(int screen) {
    assertMainThread();
    qDebug() << "MeetingUI::setDisplayDataExtraScreen" << screen;
    d->extraScreen = screen;
    if (screen == kStageScreen) {
        if (d->shareState == 2) {
            d->dockOnStage(d->shareView);
            d->shareView->show();
            resizeShareView();
            d->setVideoMode(CMultiVideoUI::NormalData);
        }
        if (d->wbShown) {
            d->dockOnStage(d->wbView);
            d->wbView->show();
            resizeWBView();
            d->setVideoMode(CMultiVideoUI::NormalData);
        }
        return;
    }
    if (d->shareState == 2) {
        d->moveToScreen(d->shareView, screen);
        d->updateViewerRect(d->shareView);
        d->setVideoMode(CMultiVideoUI::Normal);
    }
    if (d->wbShown) {
        d->moveToScreen(d->wbView, screen);
        d->setVideoMode(CMultiVideoUI::Normal);
    }
}

int MeetingUI::getCurDisplayDataExtralScreen() const {
    return d->extraScreen;
}

void MeetingUI::OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState) {
    assertMainThread();
    qDebug() << "MeetingUI::OnUserVNCState" << dwStateUserID << bVNCState;
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    const bool localShares = dwStateUserID == local.UserID;
    if (bVNCState == 2) {
        if (!localShares) {
            resizeShareView();
            d->shareView->show();
            d->shareView->raise();
            d->enterDataLayout();
            if (d->extraScreen != kStageScreen) {
                d->moveToScreen(d->shareView, d->extraScreen);
                d->updateViewerRect(d->shareView);
                d->setVideoMode(CMultiVideoUI::Normal);
            }
            // The account's own share from another place is shown, but not viewed here.
            if (dwStateUserID != users->GetAccountUserID()) {
                d->shareHostId = dwStateUserID;
                startVncView();
            }
            RoomUserInfo sharer;
            users->GetUser(dwStateUserID, sharer);
            const QString name = fontMetrics().elidedText(QString::fromStdWString(sharer.DisplayName),
                                                          Qt::ElideRight, kNameWidth);
            d->shareControl->setText(QObject::tr("正在查看%1的桌面").arg(name));
        }
        d->tiledBtn->hide();
        d->deviceTileStep(local.DataState == kPresenter);
        resizeToolBtnBar();
        return;
    }
    if (bVNCState != 0) return;
    if (d->videoArea) {
        resizeShareView();
        d->setVideoMode(d->savedLayoutMode);
    }
    d->shareView->hide();
    if (localShares)
        stopVncHost();
    else if (dwStateUserID == d->shareHostId)
        stopVncView();
    d->tiledBtn->setVisible(d->videoArea && d->videoArea->getVideoCount() > 1);
    // The view whose share just ended goes back onto the stage.
    if (d->extraScreen != kStageScreen) d->dockOnStage(d->shareView);
    resizeToolBtnBar();
    d->shareState = 0;
    d->wbShown = false;
    d->shareHostId = 0;
    d->shareControl->resetWaitingState();
    d->shareControl->setTips(0);
    if (MeetingStator::instance()->isT5Control() && local.DataState != kPresenter) {
        d->t5TileToggle = true;
        onTiledBtnClicked();
        d->showDevicePage();
    }
}

void MeetingUI::OnUserDataState(DWORD dwStateUserID, BYTE bDataState) {
    assertMainThread();
    qDebug() << "MeetingUI::OnUserDataState" << dwStateUserID << bDataState;
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    const bool haveLocal = users->GetLocalUser(local);
    if (haveLocal && local.UserID == users->GetHostUserID())
        if (auto* requests = dynamic_cast<IPresentRequestUI*>(d->presentRequestUi.data()))
            requests->OnUserDataState(dwStateUserID, bDataState);
    if (bDataState != kPresenter) return;
    if (dwStateUserID == users->GetHostUserID()) {
        if (d->shareState == 2) OnUserVNCState(d->shareHostId, 0);
        if (d->wbShown) {
            RoomWndState none;
            none.Mode = 1;
            OnWndState(none, VideoItemPosList(), 1);
        }
    }
    d->shareState = 0;
    d->wbShown = false;
    d->shareHostId = 0;
    d->shareControl->resetWaitingState();
    d->shareControl->setTips(0);
    if (dwStateUserID == local.UserID && MeetingStator::instance()->isT5Control()) d->showDevicePage();
}

void MeetingUI::OnWndState(RoomWndState& state, VideoItemPosList, BOOL) {
    assertMainThread();
    qDebug() << "MeetingUI::OnWndState" << state.Mode << state.DataActive;
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    const RoomWndState last = d->manager ? d->manager->floatingRoomWndState() : RoomWndState();
    const bool unchanged = state.Mode == last.Mode && state.DataActive == last.DataActive;
    if (!unchanged && state.DataActive > kLastNonWhiteBoardData) {
        RoomUserInfo local;
        if (users) users->GetLocalUser(local);
        const bool presenter = local.DataState == kPresenter;
        if (!presenter) {
            d->wbShown = true;
            resizeWBView();
            d->wbView->show();
            d->wbView->raise();
            d->saveWbBtn->show();
            d->tiledBtn->hide();
            if (wb && wb->GetWBServerStatus() != 5 && users) {
                uint32_t presenterId = users->GetDataUserID();
                if (presenterId == 0) presenterId = users->GetHostUserID();
                RoomUserInfo who;
                QString text;
                if (users->GetUser(presenterId, who))
                    text = QObject::tr("正在加载%1的电子白板")
                               .arg(fontMetrics().elidedText(QString::fromStdWString(who.DisplayName),
                                                             Qt::ElideRight, kNameWidth));
                KVToast::instance()->showInWidget(this, text, kToastMs);
            }
            if (MeetingStator::instance()->isT5Control()) d->tiledBtn->show();
            resizeToolBtnBar();
            d->enterDataLayout();
        }
        if ((local.WBMarkState == kMayAnnotate || local.Right == kHostRight) && wb) {
            d->placeMarkToolBar();
            d->wbShown = true;
            setWbMarkToolVisible(true);
        }
        if (!presenter && MeetingStator::instance()->isT5Meeting()) {
            d->t5TileToggle = true;
            onTiledBtnClicked();
        }
        if (d->extraScreen != kStageScreen) {
            d->moveToScreen(d->wbView, d->extraScreen);
            d->setVideoMode(CMultiVideoUI::Normal);
        }
    } else if (!unchanged) {
        setWbMarkToolVisible(false);
    }
    if (state.DataActive == 0) {
        RoomUserInfo local;
        if (users) users->GetLocalUser(local);
        d->wbShown = false;
        d->wbView->hide();
        d->saveWbBtn->hide();
        d->tiledBtn->hide();
        setWbMarkToolVisible(false);
        if (d->videoArea) {
            d->tiledBtn->setVisible(d->videoArea->getVideoCount() > 1);
            d->setVideoMode(d->savedLayoutMode);
        }
        resizeToolBtnBar();
        if (MeetingStator::instance()->isT5Meeting() && local.DataState != kPresenter) {
            d->t5TileToggle = true;
            onTiledBtnClicked();
            d->showDevicePage();
        }
        // The view whose whiteboard just ended goes back onto the stage.
        if (d->extraScreen != kStageScreen) d->dockOnStage(d->wbView);
    }
    Focuser(this).focus();
}

void MeetingUI::setWbMarkToolVisible(bool show) {
    assertMainThread();
    IConfDataContainer* c = d->container();
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    if (!wb) return;
    if (show) {
        if (d->markToolBar) d->markToolBar->showWidget(KV_TOOL_WHITEBOARD);
        wb->SetDrawTool(wb->GetActiveWB(), kPenTool);
        if (d->markToolBar) d->markToolBar->init();
        return;
    }
    if (d->markToolBar) d->markToolBar->hideWidget();
    wb->SetDrawTool(wb->GetActiveWB(), kNormalTool);
}

bool MeetingUI::isCurShareWB() const {
    return d->wbShown;
}

void MeetingUI::OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState) {
    assertMainThread();
    qDebug() << "MeetingUI::OnUserWBMarkState" << dwStateUserID << bWBMarkState;
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    if (!users) return;
    RoomUserInfo local;
    const bool haveLocal = users->GetLocalUser(local);
    const bool presenter = local.DataState == kPresenter;
    const bool host = local.Right == kHostRight;
    if (haveLocal && dwStateUserID == local.UserID && wb) {
        const uint32_t mode = presenter                                ? kAccessFull
                              : (bWBMarkState == kMayAnnotate || host) ? kAccessMark
                                                                       : kAccessView;
        wb->SetAccessMode(mode);
    }
    if (dwStateUserID != users->GetLocalUserID()) return;
    if (bWBMarkState == kMayAnnotate) {
        if (!d->wbShown) return;
        if (!host) KVToast::instance()->showInWidget(this, QObject::tr("你现在可以白板标注了"), kToastMs);
        d->placeMarkToolBar();
        setWbMarkToolVisible(true);
        emit sgl_resetMarkTool2Pencil();
    } else if (bWBMarkState == 0) {
        if (presenter || host) {
            if (wb) wb->SetDrawTool(wb->GetActiveWB(), kPenTool);
        } else if (d->wbShown) {
            KVToast::instance()->showInWidget(this, QObject::tr("你的标注权限已被取消!"), kToastMs);
            setWbMarkToolVisible(false);
        }
    }
}

void MeetingUI::OnUserKicked(DWORD dwKickUserID) {
    assertMainThread();
    qDebug() << "MeetingUI::OnUserKicked" << dwKickUserID;
    IConfDataContainer* c = d->container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    if (!users) return;
    // The core names the participant who was removed; only this user's own removal ends the
    // meeting here. The one who removes participants is the host.
    if (dwKickUserID != users->GetLocalUserID()) return;
    RoomUserInfo remover;
    users->GetUser(users->GetHostUserID(), remover);
    // The box shows its text as plain text, so the name goes in as it stands.
    const QString text = QObject::tr("你已被%1请出会议室").arg(QString::fromStdWString(remover.DisplayName));
    QPointer<CMeetingManager> manager = d->manager;
    MessageboxManage::instance()->infomation(
        4,
        [manager](MessageBoxReply) {
            if (manager) manager->setCloseFlag(true);
            emit KVSignaler::instance()->sig_meeting_closeRequest();
        },
        QObject::tr("Korvani"), text, MeessageBoxCell::OkButton, this, KV::QUESTION);
}

void MeetingUI::saveVideoLayout() {
    assertMainThread();
    if (d->videoArea && d->videoArea->getCurLayoutMode() != CMultiVideoUI::NormalData)
        d->savedLayoutMode = d->videoArea->getCurLayoutMode();
}

void MeetingUI::restoreVideoLayout() {
    assertMainThread();
    d->setVideoMode(d->savedLayoutMode);
}

void MeetingUI::setShareShowEvent(bool shown) {
    d->shareShowEvent = shown;
}

void MeetingUI::clientSaveWBBtnClicked() {
    assertMainThread();
    qDebug() << "MeetingUI::clientSaveWBBtnClicked";
    const QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = QStringLiteral("%1/Korvani/WB").arg(base);
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) qDebug() << "MeetingUI cannot make" << folder;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    d->savedWbPath = QStringLiteral("%1/new1_%2.tiff").arg(folder, stamp);
    IConfDataContainer* c = d->container();
    IWMultiWhiteBoard* wb = c ? c->GetWhiteBoard() : nullptr;
    const std::wstring path = d->savedWbPath.toStdWString();
    const HRESULT saved = wb ? wb->Save(wb->GetActiveWB(), 3, path.c_str()) : E_FAIL;
    if (saved != S_OK) {
        // Nothing was written: the notice says so instead of offering a file that is not there.
        qDebug() << "MeetingUI::clientSaveWBBtnClicked the whiteboard was not saved" << saved;
        d->showTip(QObject::tr("电子白板保存失败"), Qt::PlainText);
        return;
    }
    const QString text =
        (QObject::tr("电子白板 new1_") + stamp + QObject::tr(".tiff已保存。打开")).toHtmlEscaped() +
        QStringLiteral("<a href=\"folder\" style=\"color:#00AEFF;\">%1</a>")
            .arg(QObject::tr("文件夹").toHtmlEscaped());
    d->showTip(text, Qt::RichText);
}

void MeetingUI::resetShareParent() {
    qDebug() << "MeetingUI::resetShareParent begin";
    for (QWidget** view : {&d->shareView, &d->wbView}) {
        if (!*view) continue;
        (*view)->setParent(nullptr);
        delete *view;
        *view = nullptr;
    }
    d->shareControl = nullptr;
    d->shareArea = nullptr;
    d->wbLayout = nullptr;
    qDebug() << "MeetingUI::resetShareParent end";
}

void MeetingUI::setMarkToolBar(IMarkToolBar* markToolBar) {
    assertMainThread();
    qDebug() << "MeetingUI::setMarkToolBar";
    d->markToolBar = markToolBar;
}

void MeetingUI::checkTiledBtn() {
    assertMainThread();
    const bool show = d->videoArea && d->videoArea->getVideoCount() >= 2 && !d->wbShown && d->shareState != 2;
    d->tiledBtn->setVisible(show);
    resizeToolBtnBar();
}

QWidget* MeetingUI::shareView() const {
    return d->shareView;
}

QWidget* MeetingUI::shareArea() const {
    return d->shareArea;
}

ShareControlToolUi* MeetingUI::shareControl() const {
    return d->shareControl;
}

QWidget* MeetingUI::wbView() const {
    return d->wbView;
}

QLabel* MeetingUI::tipLabel() const {
    return d->tipLabel;
}

QString MeetingUI::savedWbPath() const {
    return d->savedWbPath;
}

const VNCViewConfig& MeetingUI::viewConfig() const {
    return d->viewConfig;
}

int MeetingUI::savedLayoutMode() const {
    return d->savedLayoutMode;
}

// --- closing ----------------------------------------------------------------------------------

void MeetingUI::closeEvent(QCloseEvent* event) {
    assertMainThread();
    CMeetingManager* manager = d->manager;
    if (manager && manager->isCreateMeeting()) {
        qDebug() << "creating meeting, cancel close";
        event->ignore();
        return;
    }
    IConfDataContainer* container = manager ? manager->container() : nullptr;
    if (!container || !container->IsInMeeting()) {
        switch (d->loadType) {
            case Start:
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
    event->ignore();
    IUserManager* users = container->GetUserManager();
    QString text;
    if (!users || users->GetHostUserID() != users->GetLocalUserID()) {
        text = tr("确定退出会议吗？");
    } else {
        const uint32_t online = users->GetOnlineUserCount();
        text = online < 2 ? tr("你确定结束此会议吗？")
                          : tr("会议室还有 %1 个与会者，你确定结束此会议吗？").arg(online - 1);
    }
    MeetingUISeams::current().question(tr("Korvani"), text, mapToGlobal(rect().center()), [](int answer) {
        if (answer != 1) emit KVSignaler::instance()->sig_meeting_closeRequest();
    });
}
