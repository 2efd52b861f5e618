/*
 * Builds the meeting window's form and keeps its title bar, size states, stage and corner bar in
 * step. buildForm has to run before the other build steps, which use the widgets it creates.
 * windowState holds 0 for normal, 1 for maximised, 2 for minimised and 3 for full screen, and
 * prevWindowState the state before it. The title-bar buttons, the full-screen button and Escape
 * change these states, while a sleep timer hides the toolbar. Layout changes are passed on to the
 * video area, the data views and the corner bar, and title changes go through updateTitleText.
 */
#include "ui/meeting/MeetingFrame.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Focuser.h"
#include "core/container/IConfDataContainer.h"
#include "ui/meeting/MeetingSession.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/MeetingContext.h"
#include "ui/meeting/MeetingStage.h"
#include "ui/meeting/MeetingUIForm.h"
#include "ui/meeting/MeetingWindowHooks.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {

// Names the widget so that style rules such as #stackedWidget can pick it out.
QWidget* plainWidget(QWidget* parent, const char* name) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Places a toolbar button by hand, 40 high at y 7; the caller gives x and width. The type is a
// dynamic property that style rules can select on.
template <class Button>
Button* toolButton(QWidget* parent, const char* name, int x, int w, bool toolType) {
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, 7, w, 40);
    if (toolType) button->setProperty("type", QStringLiteral("toolWidgetBtn"));
    return button;
}

// Asked afresh on each call, unlike maxGeometry, which keeps the value read by takeMaxGeometry.
QRect primaryAvailable(const MeetingStage& d) {
    return d.context().seams.availableGeometry();
}

QRect primaryFull(const MeetingStage& d) {
    return d.context().seams.screenGeometry();
}

// An eight-digit room number as people read it: 123-456-78.
QString readableRoomNumber(uint32_t roomNumber) {
    // QString::mid past the end yields an empty string, so a shorter number is no error: 12345
    // comes out as 123-45-.
    const QString number = QString::number(roomNumber);
    return number.mid(0, 3) + MeetingUITr::tr("-") + number.mid(3, 3) + MeetingUITr::tr("-") +
           number.mid(6, 2);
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

    // A plain widget in spite of its name: there are no pages to switch, and currentIndex is just
    // a dynamic property. What the stage shows is decided by showing, hiding and raising its
    // children.
    stackedWidget = plainWidget(window, "stackedWidget");
    // The picture once, scaled over the stage as the empty video area draws it: repeated, its
    // copies read as tiles that do not fit. Named, so that nothing on the stage inherits it.
    stackedWidget->setStyleSheet(
        QStringLiteral("#stackedWidget { border-image: url(:/new/prefix1/image/skin/VideoDefault.png); }"));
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

    // The five buttons are placed by hand inside 220 pixels: camera from 20 to 60, its arrow to
    // 90, microphone to 130, its arrow to 160, and the device button from 170 to 210. Widening one
    // means moving its neighbours.
    toolWidgetLeft = plainWidget(toolWidget, "toolWidgetLeft");
    toolWidgetLeft->setMinimumSize(220, 58);
    cameraBtn = toolButton<KVPushButton>(toolWidgetLeft, "cameraBtn", 20, 40, true);
    cameraArrowBtn = toolButton<QPushButton>(toolWidgetLeft, "cameraArrowBtn", 60, 30, true);
    audioBtn = toolButton<KVPushButton>(toolWidgetLeft, "audioBtn", 90, 40, true);
    audioArrowBtn = toolButton<QPushButton>(toolWidgetLeft, "audioArrowBtn", 130, 30, true);
    T5Btn = toolButton<KVPushButton>(toolWidgetLeft, "T5Btn", 170, 40, false);
    horizontalLayout_5->addWidget(toolWidgetLeft);
    // The stretching spacers on both sides hold the fixed 280-pixel centre between the left and
    // right groups, which have the same minimum width.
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

    // These two come last: retranslateUi uses the buttons made above, and connectSlotsByName looks
    // children up by object name, so they must exist and be named by then.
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
    // The casts give the list a single element type; KVPushButton and QPushButton pointers mixed
    // could not be deduced.
    for (QPushButton* button :
         {static_cast<QPushButton*>(cameraBtn), cameraArrowBtn, static_cast<QPushButton*>(audioBtn),
          audioArrowBtn, static_cast<QPushButton*>(T5Btn), shutdownBtn, moreBtn})
        button->setText(QString());
}

// --- construction -----------------------------------------------------------------------------

MeetingFrame::MeetingFrame(MeetingStage& stage)
    : d(stage),
      window(stage.window),
      meetingTitle(MeetingUITr::tr("New Meeting")),
      moreMenu(nullptr, stage.hooks()) {}

void MeetingFrame::setDataViews(IMeetingDataViews* views) {
    dataViews = views;
}

// d.ui is shared through the stage, so the device bar reads its widgets from here too.
void MeetingFrame::buildForm() {
    d.ui = new Ui_MeetingUI;
    d.ui->setupUi(&window);
}

void MeetingFrame::buildTitleBar() {
    QWidget* w = &window;
    KvTitleBar* bar = d.ui->titleWidget;
    bar->dontMoveButtons();
    bar->clearAllFunc();
    bar->setFlags(62);
    // Minimise, maximise and restore go through these handlers because they keep windowState
    // right. Close goes to the widget itself, whose close event can still refuse it.
    bar->resetMinFunc([this] { minBtnClicked(); });
    bar->resetMaxFunc([this] { maxBtnClicked(); });
    bar->resetRestoreFunc([this] { restoreBtnClicked(); });
    bar->resetClosefunc([w] { return w->close(); });
    bar->logoLabel()->setObjectName(QStringLiteral("meetingIDLabel"));
    // The room's name and number come from the server: never read as markup.
    bar->logoLabel()->setTextFormat(Qt::PlainText);
    bar->title()->setTextFormat(Qt::PlainText);
    // The window starts in the normal state, so maximise is offered and restore is not; applyMax
    // and applyNormal swap the two.
    bar->restoreButton()->hide();
    bar->maxButton()->show();
}

void MeetingFrame::buildStage() {
    // The stage holds the video container as its only layout item; the corner bar lies over it.
    auto* stageLayout = new QVBoxLayout(d.ui->stackedWidget);
    stageLayout->setSpacing(0);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    videoContainer = new QWidget(d.ui->stackedWidget);
    videoContainer->setStyleSheet(QStringLiteral("background-color: black;"));
    videoLayout = new QVBoxLayout(videoContainer);
    videoLayout->setSpacing(0);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    stageLayout->addWidget(videoContainer);
    // Hidden until showWidgets has a video area to put in it; shown earlier, its black background
    // would cover the stage's picture.
    videoContainer->hide();
}

void MeetingFrame::buildCornerBar() {
    tiledBtn = new KVPushButton(d.ui->stackedWidget);
    tiledBtn->setObjectName(QStringLiteral("tiledBtn"));
    tiledBtn->setFixedSize(44, 29);
    tiledBtn->setState(0);
    tiledBtn->setToolTip(MeetingUITr::tr("平铺视图"));
    fullScreenBtn = new KVPushButton(d.ui->stackedWidget);
    fullScreenBtn->setObjectName(QStringLiteral("fullScreenBtn"));
    fullScreenBtn->setFixedSize(44, 29);
    QObject::connect(fullScreenBtn, &QPushButton::clicked, &window, [this] { onFullScreenBtnClicked(); });
    // Its click is the share control's, which the window hands the button to.
    saveWbBtn = new QPushButton(d.ui->stackedWidget);
    saveWbBtn->setObjectName(QStringLiteral("meetingui_clientSaveWBBtn"));
    saveWbBtn->setFixedSize(44, 29);
    toolBtnBar = new QWidget(d.ui->stackedWidget);
    toolBtnBar->setObjectName(QStringLiteral("toolBtnBar"));
    auto* barLayout = new QHBoxLayout(toolBtnBar);
    barLayout->setSpacing(5);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // The bar takes the size its visible buttons need and shrinks when one is hidden;
    // resizeToolBtnBar works out the same width.
    barLayout->setSizeConstraint(QLayout::SetFixedSize);
    barLayout->addWidget(saveWbBtn);
    barLayout->addWidget(tiledBtn);
    barLayout->addWidget(fullScreenBtn);
    // Hidden and shown explicitly, because resizeToolBtnBar counts the buttons by isHidden().
    saveWbBtn->hide();
    tiledBtn->hide();
    fullScreenBtn->show();
    setFullScreenBtnStyle();
}

void MeetingFrame::watchEvents() {
    // Single shot: once it has hidden the toolbar, the timer rests until a mouse press or a fresh
    // entry into full screen starts it again.
    mouseSleepTimer.setSingleShot(true);
    mouseSleepTimer.setInterval(d.context().timings.toolbarSleepMs);
    QObject::connect(&mouseSleepTimer, &QTimer::timeout, &window, [this] { onMouseSleepTimeOn(); });
    // setMenu does not take ownership, and the menu is a member made without a parent widget, so
    // it goes with this object.
    d.ui->moreBtn->setMenu(&moreMenu);
    moreMenu.installEventFilter(&window);
    // The window filters its own events as well as those of the menu, the toolbar buttons and the
    // stage; filterEvent tells them apart by the watched object.
    window.installEventFilter(&window);
    for (QWidget* w : {static_cast<QWidget*>(d.ui->cameraBtn), static_cast<QWidget*>(d.ui->cameraArrowBtn),
                       static_cast<QWidget*>(d.ui->audioBtn), static_cast<QWidget*>(d.ui->audioArrowBtn),
                       static_cast<QWidget*>(d.ui->T5Btn), static_cast<QWidget*>(d.ui->moreBtn),
                       static_cast<QWidget*>(d.ui->shutdownBtn)})
        w->installEventFilter(&window);
    // The corner bar follows the stage whoever sizes it (its layout, or the full-screen steps).
    d.ui->stackedWidget->installEventFilter(&window);
}

// Has to run before the first applyMax, which uses the stored rectangle and does not ask the
// screen again.
void MeetingFrame::takeMaxGeometry() {
    maxGeometry = primaryAvailable(d);
}

QWidget* MeetingFrame::getToolBtnBar() const {
    return toolBtnBar;
}

KVPushButton* MeetingFrame::getFullScreenBtn() const {
    return fullScreenBtn;
}

KVPushButton* MeetingFrame::getTiledBtn() const {
    return tiledBtn;
}

QPushButton* MeetingFrame::getSaveWbBtn() const {
    return saveWbBtn;
}

MoreMenu* MeetingFrame::getMoreMenu() {
    return &moreMenu;
}

int MeetingFrame::getWindowState() const {
    return windowState;
}

int MeetingFrame::getPrevWindowState() const {
    return prevWindowState;
}

// While joining, a loading text stands in for the room's name. The room number is looked up on
// each call, since it may still be 0 at first; a number of 0 or a missing container gives the text
// without it.
QString MeetingFrame::getMeetingTitle() const {
    if (!joining) return meetingTitle;
    // The flow records the number of the join just after the loading screen shows.
    IConfDataContainer* container = d.manager ? d.manager->container() : nullptr;
    const uint32_t number = container ? container->GetCurrentRoom().LoginRoomNo : 0;
    return number ? MeetingUITr::tr("正在加入会议 %1").arg(readableRoomNumber(number))
                  : MeetingUITr::tr("正在加入会议...");
}

// --- window states ----------------------------------------------------------------------------

void MeetingFrame::applyNormal() {
    // Centres the window: on a 1920 by 1080 screen x is (1920 - 900) / 2 = 510 and y is (1080 -
    // 645) / 2 = 217, the half being dropped.
    const QRect screen = primaryFull(d);
    window.setGeometry((screen.width() - 900) / 2, (screen.height() - 645) / 2, 900, 645);
    d.ui->titleWidget->maxButton()->show();
    d.ui->titleWidget->restoreButton()->hide();
    d.ui->titleWidget->setMovable(true);
    // Saved before windowState is overwritten; the other order would lose the state being left.
    prevWindowState = windowState;
    windowState = 0;
}

void MeetingFrame::applyMax() {
    d.ui->titleWidget->setMovable(false);
    d.ui->titleWidget->restoreButton()->show();
    d.ui->titleWidget->maxButton()->hide();
    // Maximised here is a plain geometry, not Qt's own maximised state, so windowState 1 is what
    // records it. The title bar is made immovable above so that dragging cannot shift the window
    // out of place.
    window.setGeometry(maxGeometry);
    prevWindowState = windowState;
    windowState = 1;
}

// Keeps the state being left so that shown() or onClickOnDock can put it back: minimising from 1
// gives state 2 with previous 1.
void MeetingFrame::minBtnClicked() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::minBtnClicked";
    window.showMinimized();
    prevWindowState = windowState;
    windowState = 2;
}

void MeetingFrame::maxBtnClicked() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::maxBtnClicked";
    // A second maximise would write 1 over prevWindowState and lose the state before it.
    if (windowState == 1) return;
    applyMax();
}

void MeetingFrame::restoreBtnClicked() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::restoreBtnClicked";
    if (windowState != 1) return;
    applyNormal();
}

// Undoes the state change of minBtnClicked when the window appears again: state 2 with previous 1
// becomes state 1 with previous 2. In other states a show changes nothing.
void MeetingFrame::shown() {
    if (windowState == 2) {
        windowState = prevWindowState;
        prevWindowState = 2;
    }
}

void MeetingFrame::onClickOnDock() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::onClickOnDock";
    if (!window.isVisible()) window.setVisible(true);
    // showNormal would take the window out of full screen, so state 3 skips it.
    if (windowState != 3) {
        window.showNormal();
        // The same swap as in shown(). Whichever runs first takes windowState off 2, and the other
        // then finds nothing to do.
        if (windowState == 2) {
            windowState = prevWindowState;
            prevWindowState = 2;
        }
    }
    if (window.isHidden()) window.show();
    if (!window.isActiveWindow()) window.activateWindow();
    Focuser(&window).focus();
}

void MeetingFrame::activiceShow() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::activiceShow";
    // While the floating window is visible it stands in for this one, which is then left as it is.
    if (d.manager) {
        IFloatingWindow* floating = d.manager->getShareUi();
        if (floating && floating->widget()->isVisible()) return;
    }
    window.show();
    window.activateWindow();
}

void MeetingFrame::focusex() {
    MeetingStage::assertMainThread();
    Focuser(&window).focus();
}

// Also counts a window taller than the screen's free area. The comparison is strict, so a
// maximised window does not pass: with 1040 of 1080 pixels free, a height of 1040 is not full
// screen and 1080 is.
bool MeetingFrame::isRealFullScreen() const {
    return windowState == 3 || window.height() > primaryAvailable(d).height();
}

bool MeetingFrame::isRealMax() const {
    return windowState == 1;
}

void MeetingFrame::onFullScreenBtnClicked() {
    MeetingStage::assertMainThread();
    if (isRealFullScreen()) {
        qDebug() << "-------------- is fullscreen";
        // The sleep timer may have hidden the toolbar, so both bars are shown again.
        // prevWindowState then picks the size: maximising, entering full screen and leaving it
        // takes windowState through 0, 1, 3 and back to 1.
        d.ui->titleWidget->show();
        d.ui->toolWidget->show();
        window.showNormal();
        if (prevWindowState == 1)
            applyMax();
        else
            applyNormal();
        // A timer left running would hide the toolbar of the ordinary window, because
        // onMouseSleepTimeOn does so without testing for full screen.
        mouseSleepTimer.stop();
    } else {
        qDebug() << "------------ is not full";
        window.showFullScreen();
        d.ui->titleWidget->hide();
        mouseSleepTimer.start(d.context().timings.toolbarSleepMs);
        prevWindowState = windowState;
        windowState = 3;
    }
    // Both calls read isRealFullScreen, so they come after the window and its state have changed.
    setFullScreenBtnStyle();
    updateTitleText();
}

// The button shows what a click will do: state 1 offers full screen, state 0 offers to leave it.
void MeetingFrame::setFullScreenBtnStyle() {
    if (!isRealFullScreen()) {
        fullScreenBtn->setState(1);
        fullScreenBtn->setToolTip(MeetingUITr::tr("全屏"));
    } else {
        fullScreenBtn->setState(0);
        fullScreenBtn->setToolTip(MeetingUITr::tr("退出全屏"));
    }
}

void MeetingFrame::showQuitShareMode() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::showQuitShareMode";
    // applyMax and applyNormal overwrite prevWindowState, but coming back from sharing is no new
    // step in that history. A maximised window with previous 0 would otherwise end up with
    // previous 1.
    const int previous = prevWindowState;
    switch (windowState) {
        case 1:
            window.showNormal();
            applyMax();
            break;
        case 3:
            window.setGeometry(primaryFull(d));
            window.showFullScreen();
            d.ui->titleWidget->hide();
            mouseSleepTimer.start(d.context().timings.toolbarSleepMs);
            break;
        // State 2 lands here as well as 0, so a window that was minimised comes back at normal
        // size.
        default:
            window.showNormal();
            applyNormal();
            break;
    }
    prevWindowState = previous;
}

void MeetingFrame::onMouseSleepTimeOn() {
    MeetingStage::assertMainThread();
    // The stage is sized by hand to take the hidden toolbar's room. The video area, the data views
    // and the corner bar are then fitted in that order; the bar comes last because
    // resizeToolBtnBar raises it above the others.
    if (isRealFullScreen()) d.ui->stackedWidget->setGeometry(primaryFull(d));
    d.ui->toolWidget->hide();
    d.ui->stackedWidget->show();
    if (d.videoArea) {
        d.videoArea->RelayWindow();
        // With no video to fill it, the stage is stretched over the window's own area instead.
        if (d.videoArea->getVideoCount() == 0)
            d.ui->stackedWidget->setGeometry(0, 0, window.width(), window.height());
    }
    if (dataViews) dataViews->resizeDataViews();
    resizeToolBtnBar();
}

// --- stage ------------------------------------------------------------------------------------

void MeetingFrame::showWidgets() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::showWidgets";
    if (d.videoArea) {
        videoContainer->show();
        // Taking the area out first means a repeated call does not add it twice.
        // setParent(nullptr) hides a widget, so show() has to follow once addWidget has given it
        // the container as parent.
        videoLayout->removeWidget(d.videoArea);
        d.videoArea->setParent(nullptr);
        videoLayout->addWidget(d.videoArea);
        d.videoArea->show();
        d.videoArea->setCurLayoutMode(CMultiVideoUI::Normal);
        d.videoArea->RelayWindow();
    }
    resizeToolBtnBar();
}

void MeetingFrame::setMultiVideo(CMultiVideoUI* videoArea) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::setMultiVideo";
    // Shared through the stage: the device bar reads the layout mode and the video count from it.
    // Null stands for no video area, and users of the pointer test for it.
    d.videoArea = videoArea;
}

void MeetingFrame::removeLayout(CMultiVideoUI* videoArea) {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::removeLayout";
    // Takes the area out of the layout and no more: it keeps its parent and is not deleted.
    if (videoArea) videoLayout->removeWidget(videoArea);
}

CMultiVideoUI* MeetingFrame::getMultiVideo() const {
    return d.videoArea;
}

void MeetingFrame::resizeToolBtnBar() {
    int n = 0;
    // isHidden() rather than isVisible(): the latter is false for all the buttons while the window
    // itself is not shown, and the count would be 0.
    for (QWidget* button : {static_cast<QWidget*>(saveWbBtn), static_cast<QWidget*>(tiledBtn),
                            static_cast<QWidget*>(fullScreenBtn)})
        if (!button->isHidden()) ++n;
    const int stageWidth = d.ui->stackedWidget->width();
    const int w = fullScreenBtn->width();
    // The bar ends 10 pixels before the stage's right edge. With a stage 900 wide and two buttons
    // of 44, left is 900 - 5 - 10 - 88 = 797 and the last column is 889. QRect counts both
    // corners, so the width is 93: two buttons and the gap of 5.
    const int left = stageWidth - 5 - 5 * n - w * n;
    toolBtnBar->setGeometry(QRect(QPoint(left, 5), QPoint(stageWidth - 11, 33)));
    // Siblings such as the device page are raised over the stage, so the bar is brought back to
    // the top each time.
    toolBtnBar->raise();
}

// --- events -----------------------------------------------------------------------------------

void MeetingFrame::filterEvent(QObject* watched, QEvent* event) {
    // Returns nothing, so it reacts to events but cannot itself hold one back from its widget.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press in full screen wakes the hidden toolbar for one sleep period. A press while
            // the toolbar is showing does not extend that period.
            if (isRealFullScreen() && d.ui->toolWidget->isHidden()) {
                mouseSleepTimer.stop();
                d.ui->toolWidget->show();
                mouseSleepTimer.start(d.context().timings.toolbarSleepMs);
                if (d.videoArea) d.videoArea->RelayWindow();
                if (dataViews) dataViews->resizeDataViews();
            }
            break;
        case QEvent::KeyPress: {
            qDebug() << "------------------------- esc";
            auto* key = static_cast<QKeyEvent*>(event);
            // Escape leaves full screen but does not enter it, and with a manager present the
            // meeting type has to be 0.
            if (key->key() == Qt::Key_Escape && isRealFullScreen() &&
                (!d.manager || d.manager->currentMeetingType() == 0)) {
                qDebug() << "---------------- in";
                onFullScreenBtnClicked();
                if (dataViews) dataViews->resizeDataViews();
            }
            break;
        }
        case QEvent::Show:
            // The menu opens above the button, overlapping its top edge.
            if (watched == &moreMenu) {
                QPushButton* more = d.ui->moreBtn;
                const QPoint at = more->mapToGlobal(QPoint(0, 0));
                // With the button at x 700, y 600 and 40 wide, a menu 120 high opens at x 680, y
                // 490, so its bottom reaches 10 pixels below the button's top.
                moreMenu.move(at.x() - more->width() / 2, at.y() - moreMenu.height() + 10);
            }
            break;
        case QEvent::Resize:
            // The corner bar is not part of the stage's layout, so its place has to be worked out
            // again.
            if (watched == d.ui->stackedWidget) resizeToolBtnBar();
            break;
        case QEvent::Leave:
            // Clears Qt's hover mark by hand, so that a button the pointer has left is not still
            // drawn as hovered. The window itself is left out.
            if (watched != &window)
                if (auto* w = qobject_cast<QWidget*>(watched)) w->setAttribute(Qt::WA_UnderMouse, false);
            break;
        default:
            break;
    }
}

// The title is refreshed too, because the width it may take depends on the title bar's.
void MeetingFrame::resized() {
    if (d.videoArea) d.videoArea->RelayWindow();
    if (dataViews) dataViews->resizeDataViews();
    resizeToolBtnBar();
    updateTitleText();
}

// --- titles -----------------------------------------------------------------------------------

void MeetingFrame::updateTitleText() {
    KVLabel* label = d.ui->titleWidget->title();
    if (!label) return;
    const QString title = getMeetingTitle();
    // In a window the title gets a third of the title bar: at 900 wide, a text over 300 pixels is
    // cut and ends in an ellipsis. In full screen it is kept whole.
    const QString text = isRealFullScreen() ? title
                                            : label->fontMetrics().elidedText(title, Qt::ElideRight,
                                                                              d.ui->titleWidget->width() / 3);
    // An unchanged text is skipped, since this runs on each resize and mostly has nothing new to
    // set.
    if (label->text() != text) label->setText(text);
}

void MeetingFrame::loadMeetingId() {
    MeetingStage::assertMainThread();
    qDebug() << "MeetingUI::loadMeetingId";
    IConfDataContainer* container = d.manager ? d.manager->container() : nullptr;
    if (!container) return;
    RoomInfo& room = container->GetCurrentRoom();
    // simplified() turns line breaks and runs of spaces in the name into single spaces, so the
    // title stays on one line.
    meetingTitle = QString::fromStdWString(room.RoomName).simplified();
    // Cleared before updateTitleText runs, or getMeetingTitle would still return the joining text.
    joining = false;
    d.ui->titleWidget->logoLabel()->setText(MeetingUITr::tr("会议 ID:") +
                                            readableRoomNumber(room.LoginRoomNo));
    updateTitleText();
    window.update();
}

// Replaces the room's name in the title alone; the label with the meeting number keeps its text.
void MeetingFrame::setMeetingTitleName(const QString& name) {
    MeetingStage::assertMainThread();
    meetingTitle = name.simplified();
    joining = false;
    updateTitleText();
    window.update();
}

// Stores the text as given and draws nothing; the title bar changes at the next updateTitleText.
void MeetingFrame::setMeetingTitle(const QString& text) {
    meetingTitle = text;
    joining = false;
}

// meetingTitle is kept, but the joining text covers it until loadMeetingId or one of the title
// setters clears the flag.
void MeetingFrame::showJoining() {
    joining = true;
    updateTitleText();
}
