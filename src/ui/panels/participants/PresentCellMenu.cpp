/*
 * Shows a small window of up to four labels for one participant and turns a press on it into a
 * room command. The opener sets the room and the user id, then calls showWidget(), which copies
 * the participant's audio and data state and words the labels to match. mousePressEvent() picks
 * the entry from the height of the press; the presenter and mute handlers start from those copies.
 * Data state is 0 for no role, 1 for an application to present, 2 for the presenter.
 */
#include "ui/panels/participants/PresentCellMenu.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <vector>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "ui/panels/participants/PanelAccess.h"

class Ui_presentCellMenu {
public:
    QVBoxLayout* verticalLayout_2;
    QVBoxLayout* verticalLayout;
    QLabel* presentCellMenu_label_1;
    QLabel* presentCellMenu_label2;
    QLabel* presentCellMenu_label_3;
    QLabel* presentCellMenu_label_4;

    void setupUi(QWidget* menu) {
        menu->setObjectName(QStringLiteral("presentCellMenu"));
        menu->resize(120, 125);
        menu->setStyleSheet(QString());
        verticalLayout_2 = new QVBoxLayout(menu);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        presentCellMenu_label_1 = new QLabel(menu);
        presentCellMenu_label_1->setObjectName(QStringLiteral("presentCellMenu_label_1"));
        presentCellMenu_label2 = new QLabel(menu);
        presentCellMenu_label2->setObjectName(QStringLiteral("presentCellMenu_label2"));
        presentCellMenu_label_3 = new QLabel(menu);
        presentCellMenu_label_3->setObjectName(QStringLiteral("presentCellMenu_label_3"));
        presentCellMenu_label_4 = new QLabel(menu);
        presentCellMenu_label_4->setObjectName(QStringLiteral("presentCellMenu_label_4"));
        // The order here fixes the meaning of a click: mousePressEvent() goes by position alone,
        // so a label moved or inserted needs the same change there and in entryCount().
        for (QLabel* label : {presentCellMenu_label_1, presentCellMenu_label2, presentCellMenu_label_3,
                              presentCellMenu_label_4})
            verticalLayout->addWidget(label);
        verticalLayout_2->addLayout(verticalLayout);
        retranslateUi(menu);
    }

    // Labels 1 and 2 get only a starting text; showWidget() rewords them for the participant's
    // state. The context equals the class name, so these strings and the tr() calls below share
    // translation entries.
    void retranslateUi(QWidget*) {
        presentCellMenu_label_1->setText(QCoreApplication::translate("presentCellMenu", "设为主讲"));
        presentCellMenu_label2->setText(QCoreApplication::translate("presentCellMenu", "取消静音"));
        presentCellMenu_label_3->setText(QCoreApplication::translate("presentCellMenu", "踢出会议"));
        presentCellMenu_label_4->setText(QCoreApplication::translate("presentCellMenu", "拒绝申请"));
    }
};

namespace {
presentCellMenu* g_menu = nullptr;
}  // namespace

presentCellMenu* presentCellMenu::instance() {
    static presentCellMenu* const menu = [] {
        g_menu = new presentCellMenu;
        g_menu->setAttribute(Qt::WA_AlwaysShowToolTips);
        // Gone with the application, before Qt's own teardown.
        qAddPostRoutine([] {
            delete g_menu;
            g_menu = nullptr;
        });
        return g_menu;
    }();
    return menu;
}

// Reads the pointer instead of calling instance(), which would build the menu. It turns false
// again once the exit routine has deleted the menu, so code that may run that late asks here
// first.
bool presentCellMenu::exists() {
    return g_menu != nullptr;
}

presentCellMenu::presentCellMenu() : ui(new Ui_presentCellMenu) {
    Q_INIT_RESOURCE(panels);
    ui->setupUi(this);
    GuiCommon::loadQss(this, QStringLiteral("participants.qss"));
}

presentCellMenu::~presentCellMenu() {
    delete ui;
}

void presentCellMenu::setUserID(unsigned int userId) {
    m_userId = userId;
}

void presentCellMenu::setRoom(PanelRoom* room) {
    m_room = room;
}

unsigned int presentCellMenu::getUserID() const {
    return m_userId;
}

int presentCellMenu::entryCount() const {
    return ui->presentCellMenu_label_4->isHidden() ? 3 : 4;
}

void presentCellMenu::showWidget() {
    // Hiding first means that the early return below leaves no menu on screen with another
    // participant's labels.
    hide();
    if (!panels::container(m_room)) {
        FloatChildUi::showWidget();
        return;
    }
    IUserManager* users = panels::userManager(m_room);
    RoomUserInfo user;
    if (!users || !users->GetUser(m_userId, user) || m_userId == users->GetLocalUserID()) return;
    m_audioState = user.Audio.State;
    m_dataState = user.DataState;
    // The refusal is shown only for a pending application, state 1; hiding it first clears what
    // the last participant left.
    ui->presentCellMenu_label_4->hide();
    ui->presentCellMenu_label2->setText(m_audioState != 0 ? tr("静音") : tr("取消静音"));
    if (m_dataState == 2) {
        ui->presentCellMenu_label_1->setText(tr("取消主讲"));
    } else {
        ui->presentCellMenu_label_1->setText(tr("设为主讲"));
        if (m_dataState == 1) ui->presentCellMenu_label_4->show();
    }
    FloatChildUi::showWidget();
}

// The height is cut into equal bands by integer division, one per entry shown. At height 125 with
// three entries the limits are 41, 83 and 125, so y = 50 reaches muteClicked(); with four they are
// 31, 62, 93 and 125, so y = 100 reaches refuseApplyClicked(). A press outside the menu runs no
// entry but still hides it.
void presentCellMenu::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->localPos().toPoint();
    if (rect().contains(at)) {
        const int h = height();
        const int y = at.y();
        const int a = entryCount();
        if (y <= h / a)
            presentClicked();
        else if (y <= 2 * h / a)
            muteClicked();
        else if (y <= 3 * h / a)
            removeClicked();
        else if (y <= 4 * h / a && m_dataState == 1)
            refuseApplyClicked();
    }
    FloatChildUi::hide();
}

void presentCellMenu::makePresenter(PanelRoom* room, unsigned int userId) {
    if (room) room->saveVideoLayout();
    if (IConfMsgWriter* writer = panels::msgWriter(room)) writer->WriteUserDataState(userId, 2);
}

void presentCellMenu::presentClicked() {
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    IUserManager* users = panels::userManager(m_room);
    if (!users) return;
    if (m_dataState >= 2) {
        if (writer) writer->WriteUserDataState(m_userId, 0);
        return;
    }
    std::vector<RoomUserInfo> online;
    users->GetUserList(online, IUserManager::kWithLocal);
    uint32_t presenter = 0;
    for (const RoomUserInfo& u : online)
        if (u.DataState == 2) {
            presenter = u.UserID;
            break;
        }
    // Only taking the role from someone other than the host needs a confirmation. With host 10 and
    // presenter 25 the question appears; with presenter 10, or 0 for nobody found, the command
    // goes out at once.
    if (presenter != 0 && presenter != users->GetHostUserID()) {
        // The question is queued and the host may open another row meanwhile: the answer
        // acts on the participant it was asked about.
        const unsigned int target = m_userId;
        // Turns null by itself if the room is destroyed before the answer arrives.
        const QPointer<PanelRoom> room = m_room;
        MessageboxManage::instance()->question(
            5,
            [target, room](MessageBoxReply reply) {
                if (reply == 0) makePresenter(room, target);
            },
            tr("Korvani"), tr("授予此用户主讲权，将取消当前主讲的权限，确认是否继续授予主讲？"),
            MeessageBoxCell::OkButton);
        return;
    }
    makePresenter(m_room, m_userId);
}

// The participant is looked up again for the current audio id, but the toggle starts from the
// state kept in the menu: 2 becomes 0, anything else 2. The new value is kept, so a second call
// without reopening reverses the first.
void presentCellMenu::muteClicked() {
    IUserManager* users = panels::userManager(m_room);
    RoomUserInfo user;
    if (!users || !users->GetUser(m_userId, user)) return;
    m_audioState = m_audioState == 2 ? 0 : 2;
    if (IConfMsgWriter* writer = panels::msgWriter(m_room))
        writer->WriteUserAudioState(m_userId, user.Audio.ID, m_audioState);
}

void presentCellMenu::removeClicked() {
    IUserManager* users = panels::userManager(m_room);
    IConfMsgWriter* writer = panels::msgWriter(m_room);
    if (users && writer) writer->WriteKickUser(users->GetLocalUserID(), m_userId);
}

void presentCellMenu::refuseApplyClicked() {
    if (IConfMsgWriter* writer = panels::msgWriter(m_room)) writer->WriteUserDataState(m_userId, 0);
}

void presentCellMenu::retranslate() {
    ui->retranslateUi(this);
}

void presentCellMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FloatChildUi::changeEvent(event);
}
