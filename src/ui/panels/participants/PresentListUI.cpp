/*
 * Runs the participant panel: a title with the head count, the list, and a row of buttons that
 * send room commands. initConnect() follows construction; it joins the panel to the room's signals
 * and picks the buttons by the local user's Right, with 3 getting the meeting controls and others
 * the button to apply as presenter. The mark and apply buttons hold their own state: click
 * handlers read it to choose the next command, and room signals set it again. The toggling buttons
 * change before their command is written, without waiting for an answer. Closing or hiding the
 * panel takes the row menu with it.
 */
#include "ui/panels/participants/PresentListUI.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

#include "app/shell/GuiCommon.h"
#include "platform/qt/WindowFlags.h"
#include "ui/panels/participants/PanelAccess.h"
#include "ui/panels/participants/PresentCellMenu.h"
#include "ui/panels/participants/PresentListView.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"
#include "uikit/KvMovable.h"
#include "uikit/KvTitleBar.h"

class Ui_PresentListUI {
public:
    QWidget* widget;
    QVBoxLayout* verticalLayout;
    KvTitleBar* titleWidget;
    PresentListView* presenterList;
    QWidget* widget_2;
    KvMovable* widget_3;
    QHBoxLayout* horizontalLayout_2;
    QHBoxLayout* layout_bottom;
    KVPushButton* PresentListUI_muteAllBtn;
    KVPushButton* PresentListUI_lockRoomBtn;
    KVPushButton* PresentListUI_allowMarkBtn;
    KVPushButton* PresentListUI_cancelPresentBtn;

    void setupUi(QWidget* panel, PanelRoom* room) {
        panel->setObjectName(QStringLiteral("PresentListUI"));
        panel->resize(300, 480);
        panel->setMinimumSize(300, 360);
        panel->setStyleSheet(QString());
        panel->setProperty("type", QStringLiteral("floatWidget"));
        widget = new QWidget(panel);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setGeometry(1, 1, 298, 478);
        verticalLayout = new QVBoxLayout(widget);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        titleWidget = new KvTitleBar(widget);
        titleWidget->setObjectName(QStringLiteral("titleWidget"));
        titleWidget->setMinimumHeight(40);
        titleWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        verticalLayout->addWidget(titleWidget);
        presenterList = new PresentListView(room, widget);
        presenterList->setObjectName(QStringLiteral("presenterList"));
        presenterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        verticalLayout->addWidget(presenterList);
        widget_2 = new QWidget(widget);
        widget_2->setObjectName(QStringLiteral("widget_2"));
        widget_2->setMinimumHeight(45);
        widget_3 = new KvMovable(widget_2);
        widget_3->setObjectName(QStringLiteral("widget_3"));
        widget_3->setGeometry(0, -1, 298, 45);
        widget_3->setMinimumHeight(45);
        horizontalLayout_2 = new QHBoxLayout(widget_3);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        layout_bottom = new QHBoxLayout();
        layout_bottom->setObjectName(QStringLiteral("layout_bottom"));
        layout_bottom->setSpacing(0);
        // The two arrays run in parallel, and their order is also left to right on screen; a new
        // button needs an entry in both and a higher loop bound.
        KVPushButton** buttons[] = {&PresentListUI_muteAllBtn, &PresentListUI_lockRoomBtn,
                                    &PresentListUI_allowMarkBtn, &PresentListUI_cancelPresentBtn};
        const char* names[] = {"PresentListUI_muteAllBtn", "PresentListUI_lockRoomBtn",
                               "PresentListUI_allowMarkBtn", "PresentListUI_cancelPresentBtn"};
        for (int i = 0; i < 4; ++i) {
            *buttons[i] = new KVPushButton(widget_3);
            (*buttons[i])->setObjectName(QLatin1String(names[i]));
            (*buttons[i])->setFixedSize(35, 35);
            layout_bottom->addWidget(*buttons[i]);
        }
        // Takes up the spare width so the buttons stay at the left; those hidden later leave no
        // gap, as Qt layouts skip hidden widgets.
        layout_bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        horizontalLayout_2->addLayout(layout_bottom);
        verticalLayout->addWidget(widget_2);
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel) {
        panel->setWindowTitle(QString());
        PresentListUI_muteAllBtn->setToolTip(QCoreApplication::translate("PresentListUI", "全场静音"));
        PresentListUI_lockRoomBtn->setToolTip(QCoreApplication::translate("PresentListUI", "锁定会议室"));
        PresentListUI_allowMarkBtn->setToolTip(QString());
    }
};

PresentListUI::PresentListUI(PanelRoom* room, QWidget* parent)
    : MeetingSubUI(parent), ui(new Ui_PresentListUI), m_room(room) {
    Q_INIT_RESOURCE(panels);
    ui->setupUi(this, room);
    GuiCommon::loadQss(this, QStringLiteral("participants.qss"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // setWindowFlags() hides a widget that is already visible, so this belongs before the first
    // show.
    setWindowFlags(platform::windowFlags(windowFlags() | Qt::BypassWindowManagerHint |
                                         Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    ui->presenterList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KvTitleBar* title = ui->titleWidget;
    title->dontMoveButtons();
    title->clearAllFunc();
    title->setFlags(0x13);
    title->resetClosefunc([this] { return close(); });
    title->setTitle(tr("参会人"));
    // These string-based connections are checked only at run time: a renamed slot still compiles,
    // and the only sign of the dead button is a warning in the log.
    connect(ui->PresentListUI_muteAllBtn, SIGNAL(clicked(bool)), this, SLOT(onMuteAllAudioBtnClicked()));
    connect(ui->PresentListUI_lockRoomBtn, SIGNAL(clicked(bool)), this, SLOT(onLockRoomBtnClicked()));
    connect(ui->PresentListUI_allowMarkBtn, SIGNAL(clicked(bool)), this, SLOT(onAllowWBMarkBtnClicked()));
    connect(ui->PresentListUI_cancelPresentBtn, SIGNAL(clicked(bool)), this, SLOT(onApplySpeakBtnClicked()));
    for (KVPushButton* b : {ui->PresentListUI_muteAllBtn, ui->PresentListUI_lockRoomBtn,
                            ui->PresentListUI_allowMarkBtn, ui->PresentListUI_cancelPresentBtn})
        ui->widget_3->dontMove(b);
    title->setMoveBy(this);
    ui->widget_3->setMoveBy(this);
    ui->PresentListUI_lockRoomBtn->setState(0);
    SwitchPresentBtn(0);
    switchAllowMark(false);
}

PresentListUI::~PresentListUI() {
    delete ui;
}

PresentListView* PresentListUI::listView() const {
    return ui->presenterList;
}

KvTitleBar* PresentListUI::titleBar() const {
    return ui->titleWidget;
}

// Meant to run once per panel: a second call would connect the room's signals again and run each
// slot twice. The room must already know the local user, otherwise the function returns before any
// button is hidden.
void PresentListUI::initConnect() {
    if (PanelRoom* room = m_room) {
        connect(room, &PanelRoom::hostNotifySignal, this, &PresentListUI::hostNotifySlot);
        connect(room, &PanelRoom::userEnter, this, &PresentListUI::userEnterSlot);
        connect(room, &PanelRoom::userLeave, this, &PresentListUI::userLeaveSlot);
        connect(room, &PanelRoom::userDataState, this, &PresentListUI::onUserDateState);
        connect(room, &PanelRoom::userWBMarkState, this, &PresentListUI::onUserWBMarkState);
    }
    IUserManager* users = panels::userManager(m_room);
    RoomUserInfo local;
    if (!users || !users->GetUser(users->GetLocalUserID(), local)) return;
    if (local.Right == 3) {
        ui->PresentListUI_cancelPresentBtn->hide();
    } else {
        ui->PresentListUI_muteAllBtn->hide();
        ui->PresentListUI_lockRoomBtn->hide();
        ui->PresentListUI_allowMarkBtn->hide();
    }
}

void PresentListUI::setMeetingUI(QWidget* window) {
    m_pMeetingUI = window;
}

// Takes the data state as the button state: 0 offers to apply, while 1 (applied) and 2
// (presenting) both offer to cancel. hostNotifySlot() later tells 1 from 2 by this value, so it
// must not be reduced to on and off.
void PresentListUI::SwitchPresentBtn(int state) {
    ui->PresentListUI_cancelPresentBtn->setState(state);
    ui->PresentListUI_cancelPresentBtn->setToolTip(state == 0 ? tr("申请主讲") : tr("取消主讲"));
}

void PresentListUI::switchAllowMark(bool allowed) {
    ui->PresentListUI_allowMarkBtn->setState(allowed ? 1 : 0);
    ui->PresentListUI_allowMarkBtn->setToolTip(allowed ? tr("禁止白板标注") : tr("允许白板标注"));
}

// Shows the count the list holds at this moment, such as 参会人(5), so the list has to take in an
// arrival or departure before this runs.
void PresentListUI::refreshTitleName() {
    ui->titleWidget->setTitle(tr("参会人") + QStringLiteral("(") +
                              QString::number(ui->presenterList->presenterCount()) + QStringLiteral(")"));
}

void PresentListUI::retranslate() {
    ui->titleWidget->setTitle(tr("参会人"));
    // Resets tooltips to their default wording, so the state-dependent ones have to follow. In a
    // locked room the lock button first gets the text for locking, then, with state 1, the text
    // for letting everyone in.
    ui->retranslateUi(this);
    ui->PresentListUI_lockRoomBtn->setToolTip(
        ui->PresentListUI_lockRoomBtn->getState() == 1 ? tr("允许全部进入") : tr("锁定会议室"));
    switchAllowMark(ui->PresentListUI_allowMarkBtn->getState() == 1);
    SwitchPresentBtn(ui->PresentListUI_cancelPresentBtn->getState());
    refreshTitleName();
}

void PresentListUI::onMuteAllAudioBtnClicked() {
    IUserManager* users = panels::userManager(m_room);
    if (!users) return;
    std::vector<RoomUserInfo> online;
    users->GetUserList(online, IUserManager::kWithLocal);
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    if (!writer) return;
    // Passes over users with Right 3, the presenter, and microphones already at 0. A user with
    // Right 1, data state 0 and audio state 2 is sent 0; the same user with data state 2 is left
    // alone.
    for (const RoomUserInfo& u : online)
        if (u.Right != 3 && u.DataState != 2 && u.Audio.State != 0)
            writer->WriteUserAudioState(u.UserID, u.Audio.ID, 0);
}

void PresentListUI::onLockRoomBtnClicked() {
    if (!panels::container(m_room)) return;
    m_bLocked = !m_bLocked;
    ui->PresentListUI_lockRoomBtn->setState(m_bLocked ? 1 : 0);
    ui->PresentListUI_lockRoomBtn->setToolTip(m_bLocked ? tr("允许全部进入") : tr("锁定会议室"));
    if (IConfMsgWriter* writer = panels::msgWriter(m_room)) writer->WriteRoomLock(m_bLocked ? 1 : 0);
}

void PresentListUI::onAllowWBMarkBtnClicked() {
    if (!panels::container(m_room)) return;
    const bool allow = ui->PresentListUI_allowMarkBtn->getState() != 1;
    switchAllowMark(allow);
    IUserManager* users = panels::userManager(m_room);
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    if (!users || !writer) return;
    std::vector<RoomUserInfo> online;
    users->GetUserList(online, IUserManager::kWithLocal);
    // The two directions differ. Allowing raises only users at 0 to 2; forbidding takes only users
    // at 2 back to 0 and spares those with Right 3. One command with the overall value follows the
    // single ones.
    for (const RoomUserInfo& u : online) {
        if (allow && u.WBMarkState == 0) writer->WriteUserWBMarkState(u.UserID, 2);
        if (!allow && u.Right != 3 && u.WBMarkState == 2) writer->WriteUserWBMarkState(u.UserID, 0);
    }
    writer->WriteAllowAllWBMarkState(allow ? 2 : 0);
}

void PresentListUI::onApplySpeakBtnClicked() {
    IUserManager* users = panels::userManager(m_room);
    if (!users) return;
    const uint32_t local = users->GetLocalUserID();
    const int s = ui->PresentListUI_cancelPresentBtn->getState();
    // Any state but 0 goes back to 0, so the same click withdraws an application or gives up the
    // role. As the button is set before the command is written, a later notification with data
    // state 0 finds 0 as the earlier state, and hostNotifySlot() does not report a refusal.
    SwitchPresentBtn(s == 0 ? 1 : 0);
    if (IConfMsgWriter* writer = panels::msgWriter(m_room)) writer->WriteUserDataState(local, s == 0 ? 1 : 0);
}

void PresentListUI::hostNotifySlot(DWORD userId) {
    IUserManager* users = panels::userManager(m_room);
    if (!users) return;
    RoomUserInfo user, local;
    users->GetUser(userId, user);
    users->GetLocalUser(local);
    if (userId != local.UserID || local.Right == 3) return;
    // The old state has to be read before SwitchPresentBtn() below overwrites it, because data
    // state 0 alone does not say what happened. From 1 to 0 the application was refused, from 2 to
    // 0 the role was withdrawn, and from 0 to 0 no message appears.
    const int before = ui->PresentListUI_cancelPresentBtn->getState();
    QWidget* place = m_pMeetingUI.data();
    if (user.DataState == 2) {
        switchAllowMark(user.WBMarkState == 2);
        KVToast::instance()->showInScreen(tr("你已获得主讲权。"), 2000);
    } else if (user.DataState == 0 && (before == 1 || before == 2)) {
        const QString text = before == 1 ? tr("主席拒绝了你的主讲申请。") : tr("你被取消主讲。");
        if (place)
            KVToast::instance()->showInWidget(place, text, 2000);
        else
            KVToast::instance()->showInScreen(text, 2000);
    }
    SwitchPresentBtn(user.DataState);
}

void PresentListUI::userEnterSlot(RoomUserInfo&) {
    refreshTitleName();
}

void PresentListUI::userLeaveSlot(DWORD) {
    refreshTitleName();
}

// For a local user without Right 3 the mute-all and mark buttons come and go with the presenter
// role; the lock button stays hidden, as initConnect() left it.
void PresentListUI::onUserDateState(DWORD userId, BYTE state) {
    IUserManager* users = panels::userManager(m_room);
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    if (local.Right == 3 || local.UserID != userId) return;
    ui->PresentListUI_muteAllBtn->setVisible(state == 2);
    ui->PresentListUI_allowMarkBtn->setVisible(state == 2);
}

void PresentListUI::onUserWBMarkState(DWORD, BYTE state) {
    IUserManager* users = panels::userManager(m_room);
    RoomUserInfo local;
    if (!users || !users->GetLocalUser(local)) return;
    // switchAllowMark() changes only the button's state and tooltip and writes nothing to the
    // room, so news set off by a click on that button cannot start another round of commands.
    if (local.DataState == 2 || local.Right == 3) switchAllowMark(state == 2);
}

void PresentListUI::closeEvent(QCloseEvent* event) {
    // The menu is one shared window created without a parent, so it would not close along with
    // this panel.
    if (presentCellMenu::exists()) presentCellMenu::instance()->close();
    MeetingSubUI::closeEvent(event);
}

// Hiding without closing does not pass through closeEvent(), so the menu is taken down here as
// well.
void PresentListUI::hideEvent(QHideEvent* event) {
    if (presentCellMenu::exists()) presentCellMenu::instance()->hide();
    MeetingSubUI::hideEvent(event);
}

void PresentListUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    MeetingSubUI::changeEvent(event);
}
