/*
 * Builds the meeting's popup menus out of actions whose pointers and texts are kept in a private
 * class beside each menu. A constructor creates the actions without text, connects them, sets the
 * texts in one call and adds them in display order. A language change reaches changeEvent, which
 * calls retranslate and so runs the same text setter again. A chosen entry either runs its work
 * here, like the settings dialog and the web pages, or leaves the menu as a signal.
 */
#include "ui/meeting/MeetingMenu.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <memory>

#include "app/shell/GuiCommon.h"
#include "ui/meeting/MeetingWindowHooks.h"

namespace {

const char* const kMenuName = "MeetingMenu";

// The null check lets a text setter run while some of its actions have not been created yet.
void setActionText(QAction* action, const QString& text) {
    if (action) action->setText(text);
}

}  // namespace

MeetingMenu::MeetingMenu(QWidget* parent) : QMenu(parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

// The base class handles the event first, so slots on sig_hide run after QMenu has done its own
// hide handling.
void MeetingMenu::hideEvent(QHideEvent* event) {
    QMenu::hideEvent(event);
    emit sig_hide();
}

// --- the more menu ----------------------------------------------------------------------------

class MoreMenuPrivate {
public:
    MoreMenuPrivate(MoreMenu* q, MeetingWindowHooks* hooks) : q(q), hooks(hooks) {}

    void setText() {
        setActionText(meetingSettingAction, QObject::tr("会议设置"));
        setActionText(feedbackAction, QObject::tr("反馈"));
        setActionText(helpAction, QObject::tr("帮助"));
    }

    // The dialog is modal and made afresh for each choice; it saves what the user changed.
    void runMeetingSettings() {
        qDebug() << "    q->connect(meetingSettingAction begin";
        // Without hooks the pointer stays null and the choice has no effect. Otherwise exec()
        // blocks in its own event loop until the dialog closes, and the unique_ptr then deletes
        // it, so the factory must hand over ownership.
        std::unique_ptr<QDialog> dialog(hooks ? hooks->createMeetingSettingsDialog() : nullptr);
        if (dialog) dialog->exec();
        qDebug() << "    q->connect(meetingSettingAction end";
    }

    MoreMenu* q;
    // Not owned and read again at each click on the settings entry, so a non-null pointer must
    // stay valid as long as the menu can be used.
    MeetingWindowHooks* hooks;
    QAction* meetingSettingAction = nullptr;
    QAction* feedbackAction = nullptr;
    QAction* helpAction = nullptr;
};

MoreMenu::MoreMenu(QWidget* parent, MeetingWindowHooks* hooks)
    : MeetingMenu(parent), d(new MoreMenuPrivate(this, hooks)) {
    setObjectName(QLatin1String(kMenuName));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->meetingSettingAction = new QAction(this);
    d->feedbackAction = new QAction(this);
    d->helpAction = new QAction(this);
    // With the menu as context object, Qt drops the connection when the menu is destroyed, so the
    // lambda cannot run on a dead one.
    connect(d->meetingSettingAction, &QAction::triggered, this, [this] { d->runMeetingSettings(); });
    // An address the system cannot open is not reported: the menu simply closes.
    connect(d->feedbackAction, &QAction::triggered, this,
            [] { GuiCommon::openWebPage(GuiCommon::questionFeedbackUrl()); });
    connect(d->helpAction, &QAction::triggered, this,
            [] { GuiCommon::openWebPage(GuiCommon::appHelpUrl()); });
    addAction(d->meetingSettingAction);
    addAction(d->feedbackAction);
    addAction(d->helpAction);
    // The actions were made without text, so this call gives them their first labels and must come
    // after all three exist.
    d->setText();
}

void MoreMenu::retranslate() {
    d->setText();
}

QAction* MoreMenu::meetingSettingAction() const {
    return d->meetingSettingAction;
}

QAction* MoreMenu::feedbackAction() const {
    return d->feedbackAction;
}

QAction* MoreMenu::helpAction() const {
    return d->helpAction;
}

void MoreMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    MeetingMenu::changeEvent(event);
}

// --- the share menu ---------------------------------------------------------------------------

class ShareMenuPrivate {
public:
    explicit ShareMenuPrivate(ShareMenu* q) : q(q) {}

    void setText() {
        setActionText(inviteAction, QObject::tr("邀请"));
        // A submenu's title is the text of its menu action, so this also renames the "more" entry
        // shown in the share menu. The entries inside it are translated by MoreMenu itself.
        if (moreMenu) moreMenu->setTitle(QObject::tr("更多"));
        setActionText(endAction, QObject::tr("结束会议"));
    }

    ShareMenu* q;
    QAction* inviteAction = nullptr;
    QAction* endAction = nullptr;
    MoreMenu* moreMenu = nullptr;
    QAction* moreMenuAction = nullptr;
};

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerMenuResources() {
    Q_INIT_RESOURCE(meeting);
}

ShareMenu::ShareMenu(QWidget* parent, MeetingWindowHooks* hooks)
    : MeetingMenu(parent), d(new ShareMenuPrivate(this)) {
    // A function-local static runs the registration once, however many share menus are made, and
    // before the icons below are built from resource paths.
    static const bool resources = (registerMenuResources(), true);
    (void)resources;
    setObjectName(QLatin1String(kMenuName));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->inviteAction =
        new QAction(QIcon(QStringLiteral(":/new/prefix1/image/skin/ShareBarInvite.png")), QString(), this);
    d->moreMenu = new MoreMenu(this, hooks);
    d->moreMenu->setIcon(QIcon(QStringLiteral(":/new/prefix1/image/skin/ShareBarMore.png")));
    d->endAction = new QAction(QIcon(QStringLiteral(":/new/prefix1/image/skin/ShareBarEndMeeting.png")),
                               QString(), this);
    // Must follow the creation of the more menu, because the setter skips a null one and its title
    // would stay empty.
    d->setText();
    connect(d->inviteAction, &QAction::triggered, this, &ShareMenu::sig_clickInvite);
    connect(d->endAction, &QAction::triggered, this, &ShareMenu::sig_endAction);
    addAction(d->inviteAction);
    // addMenu returns the submenu's own menu action. The order of these three calls is the order
    // of the entries: invite, more, end.
    d->moreMenuAction = addMenu(d->moreMenu);
    addAction(d->endAction);
}

void ShareMenu::retranslate() {
    d->setText();
}

QAction* ShareMenu::inviteAction() const {
    return d->inviteAction;
}

QAction* ShareMenu::endAction() const {
    return d->endAction;
}

QAction* ShareMenu::moreMenuAction() const {
    return d->moreMenuAction;
}

MoreMenu* ShareMenu::moreMenu() const {
    return d->moreMenu;
}

void ShareMenu::showEvent(QShowEvent* event) {
    qDebug() << "ShareMenu show";
    MeetingMenu::showEvent(event);
}

void ShareMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    MeetingMenu::changeEvent(event);
}
