#include "ui/meeting/MeetingUI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "app/Focuser.h"
#include "app/HubRecords.h"
#include "app/KVSignaler.h"
#include "app/MessageboxManage.h"
#include "core/IConfDataContainer.h"
#include "core/IUserManager.h"
#include "im/ImBizService.h"
#include "t5/T5BizService.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "ui/common/KVLabel.h"
#include "ui/common/KVLoadingWidget.h"
#include "ui/common/KVPushButton.h"
#include "ui/common/KvTitleBar.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingUIPrivate.h"
#include "ui/meeting/MeetingWindowHooks.h"

namespace {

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
    cameraBtn->setToolTip(QStringLiteral("视频"));
    audioBtn->setToolTip(QStringLiteral("音频"));
    T5Btn->setToolTip(QStringLiteral("设备"));
    shutdownBtn->setToolTip(QStringLiteral("结束会议"));
    moreBtn->setToolTip(QStringLiteral("更多"));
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

    d->tiledBtn = new KVPushButton(d->ui->stackedWidget);
    d->tiledBtn->setObjectName(QStringLiteral("tiledBtn"));
    d->tiledBtn->setFixedSize(44, 29);
    d->tiledBtn->setState(0);
    d->tiledBtn->setToolTip(QStringLiteral("平铺视图"));
    d->fullScreenBtn = new KVPushButton(d->ui->stackedWidget);
    d->fullScreenBtn->setObjectName(QStringLiteral("fullScreenBtn"));
    d->fullScreenBtn->setFixedSize(44, 29);
    connect(d->fullScreenBtn, &QPushButton::clicked, this, &MeetingUI::onFullScreenBtnClicked);
    d->saveWbBtn = new QPushButton(d->ui->stackedWidget);
    d->saveWbBtn->setObjectName(QStringLiteral("meetingui_clientSaveWBBtn"));
    d->saveWbBtn->setFixedSize(44, 29);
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
    installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(d->ui->cameraBtn), static_cast<QWidget*>(d->ui->cameraArrowBtn),
                       static_cast<QWidget*>(d->ui->audioBtn), static_cast<QWidget*>(d->ui->audioArrowBtn),
                       static_cast<QWidget*>(d->ui->T5Btn), static_cast<QWidget*>(d->ui->moreBtn),
                       static_cast<QWidget*>(d->ui->shutdownBtn)})
        w->installEventFilter(this);

    // Framework messages arrive queued, in order; the window is published only once whole.
    connect(this, &MeetingUI::signal_toUIThread, this, &MeetingUI::slot_toUIThread, Qt::QueuedConnection);
    d->maxGeometry = primaryAvailable();
    publish();
}

MeetingUI::~MeetingUI() {
    qDebug() << "MeetingUI::~MeetingUI begin";
    // First of all: no framework thread may reach the window from here on.
    withdraw();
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
    d->loading->setLabelText(QStringLiteral("Varlo 加载中..."));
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
    emit signal_toUIThread(handler, node);
}

void MeetingUI::slot_toUIThread(MsgHandler* target, CMsgMpNode* node) {
    assertMainThread();
    if (target) target->handleMsg(node);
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
        d->fullScreenBtn->setToolTip(QStringLiteral("全屏"));
    } else {
        d->fullScreenBtn->setState(0);
        d->fullScreenBtn->setToolTip(QStringLiteral("退出全屏"));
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
            }
            break;
        case QEvent::KeyPress: {
            qDebug() << "------------------------- esc";
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && isRealFullScreen() &&
                (!d->manager || d->manager->currentMeetingType() == 0)) {
                qDebug() << "---------------- in";
                onFullScreenBtnClicked();
            }
            break;
        }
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
