/*
 * Shows a tray icon whose menu entries emit signals, open dialogs or ask the application to quit.
 * The constructor only stores the two dialog factories; init() creates the entries and connects
 * them, and methods called earlier find null actions and leave the menu alone. Three separate
 * settings then decide what the user gets: the interface state sets which entries are visible,
 * meeting and device-window events set which are enabled, and showMenu() sets which of the two
 * menus hangs on the icon. The private class holds the widgets and the entry handlers, while the
 * public class translates hub events into calls on it.
 */
#include "app/shell/KVSystemTray.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/AppResources.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "app/windows/MainWindows.h"
#include "app/windows/SettingsWindows.h"

class KVSystemTrayPrivate {
public:
    KVSystemTrayPrivate(KVSystemTray* owner, QWidget* parentWidget,
                        std::function<ISystemSettingUI*()> settings)
        : q(owner), parent(parentWidget), settingsDialog(std::move(settings)) {
        normalMenu.setObjectName(QStringLiteral("NormalMenu"));
        // A child of the tray, so that tests and the application find it through the tray.
        icon.setParent(owner);
    }

    QAction* makeAction(const char* name) {
        auto* action = new QAction(parent);
        action->setObjectName(QLatin1String(name));
        return action;
    }

    // The same entry serves two flows, so the last recorded state picks the signal: in the welcome
    // state no account is needed, in the three signed-in states the normal join runs. In another
    // state, such as a running meeting, a click emits nothing.
    void onJoin() {
        if (status == UIStatusWelcome) {
            emit q->welcomeJoinMeeting();
        } else if (status == UIStatusNormal || status == UIStatusMeetingList || status == UIStatusLinkman) {
            emit q->joinMeeting();
        }
    }

    void onSettings() {
        const auto& create = settingsDialog;
        if (!create) return;
        // The factory makes a new dialog for each click and this pointer owns it, so it is deleted
        // once exec() has returned. The About window below is the opposite case: it is only
        // borrowed, shown without blocking and must not be deleted here.
        std::unique_ptr<ISystemSettingUI> dialog(create());
        if (!dialog) return;
        dialog->init(false);
        dialog->exec();
    }

    void onAbout() {
        IAboutUI* about = aboutDialog ? aboutDialog() : nullptr;
        if (!about) return;
        about->initUI();
        about->widget()->show();
        about->widget()->activateWindow();
    }

    // Login and the three signed-in entries are exact opposites, so login and logout are never
    // both made visible here. Join, settings, feedback, About, devices and quit stay visible in
    // both cases.
    void setWelcomeEntries(bool welcome) {
        loginAction->setVisible(welcome);
        startAction->setVisible(!welcome);
        scheduleAction->setVisible(!welcome);
        logoutAction->setVisible(!welcome);
    }

    // Works on the enabled flag only, apart from the visibility set above. Login and logout are
    // both covered, so whichever of them is visible has the right flag, even if the state changes
    // during a meeting.
    void setMeetingEntriesEnabled(bool enabled) {
        startAction->setEnabled(enabled);
        joinAction->setEnabled(enabled);
        logoutAction->setEnabled(enabled);
        loginAction->setEnabled(enabled);
    }

    KVSystemTray* q;
    UIStatus status = UIStatusWelcome;
    QWidget* parent;
    QMenu normalMenu;
    // Never filled. Hanging it on the icon takes the entries away without touching their visible
    // or enabled flags, so the normal menu comes back just as it was.
    QMenu emptyMenu;
    // Held by value although the tray is also its QObject parent. That works because the private
    // object goes before the QObject base of the tray deletes its children: the icon has then
    // already left the child list and is not deleted twice.
    QSystemTrayIcon icon;
    QAction* myDevicesAction = nullptr;
    QAction* startAction = nullptr;
    QAction* scheduleAction = nullptr;
    QAction* joinAction = nullptr;
    QAction* logoutAction = nullptr;
    QAction* settingsAction = nullptr;
    QAction* feedbackAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* loginAction = nullptr;
    KVSignalerGuard guard;
    std::function<ISystemSettingUI*()> settingsDialog;
    std::function<IAboutUI*()> aboutDialog;
};

KVSystemTray::KVSystemTray(QWidget* parent, std::function<ISystemSettingUI*()> settingsDialog,
                           std::function<IAboutUI*()> aboutDialog)
    : d(std::make_shared<KVSystemTrayPrivate>(this, parent, std::move(settingsDialog))) {
    d->aboutDialog = std::move(aboutDialog);
    // The icon is taken down while the event loop is ending, not when the tray object is
    // destroyed, which happens later in the shutdown.
    connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { hide(); },
        Qt::DirectConnection);
}

KVSystemTray::~KVSystemTray() = default;

void KVSystemTray::init() {
    initAppResources();
    d->icon.setIcon(QIcon(QStringLiteral(":/new/prefix1/image/skin/logo-smallSystemTray.png")));
    d->icon.setToolTip(QObject::tr("Korvani"));
    d->icon.setContextMenu(&d->normalMenu);
    // Only a plain click is passed on. Other reasons, such as the request for the context menu or
    // a double click, emit nothing.
    connect(&d->icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit activedByClick();
    });

    d->startAction = d->makeAction("startAction");
    d->scheduleAction = d->makeAction("scheduleAction");
    d->joinAction = d->makeAction("joinAction");
    d->myDevicesAction = d->makeAction("myDevicesAction");
    d->loginAction = d->makeAction("loginAction");
    d->settingsAction = d->makeAction("settingsAction");
    d->feedbackAction = d->makeAction("feedbackAction");
    d->aboutAction = d->makeAction("aboutAction");
    d->logoutAction = d->makeAction("logoutAction");
    d->quitAction = d->makeAction("quitAction");

    connect(d->startAction, &QAction::triggered, this, &KVSystemTray::startMeeting);
    connect(d->scheduleAction, &QAction::triggered, this, &KVSystemTray::orderMeeting);
    connect(d->myDevicesAction, &QAction::triggered, this, &KVSystemTray::mineT5);
    connect(d->loginAction, &QAction::triggered, this, &KVSystemTray::login);
    connect(d->logoutAction, &QAction::triggered, this, &KVSystemTray::logout);
    connect(
        d->joinAction, &QAction::triggered, this, [this] { d->onJoin(); }, Qt::DirectConnection);
    connect(
        d->settingsAction, &QAction::triggered, this, [this] { d->onSettings(); }, Qt::DirectConnection);
    connect(
        d->feedbackAction, &QAction::triggered, this,
        [] { GuiCommon::openWebPage(GuiCommon::questionFeedbackUrl()); }, Qt::DirectConnection);
    connect(
        d->aboutAction, &QAction::triggered, this, [this] { d->onAbout(); }, Qt::DirectConnection);
    connect(
        d->quitAction, &QAction::triggered, this,
        [] { emit KVSignaler::instance()->sig_system_userQuitApp(); }, Qt::DirectConnection);

    d->normalMenu.clear();
    d->normalMenu.setObjectName(QStringLiteral("NormalMenu"));
    d->normalMenu.addAction(d->startAction);
    d->normalMenu.addAction(d->scheduleAction);
    d->normalMenu.addAction(d->joinAction);
    d->normalMenu.addAction(d->myDevicesAction);
    d->normalMenu.addAction(d->loginAction);
    d->normalMenu.addSeparator();
    d->normalMenu.addAction(d->settingsAction);
    d->normalMenu.addAction(d->feedbackAction);
    d->normalMenu.addAction(d->aboutAction);
    d->normalMenu.addAction(d->logoutAction);
    d->normalMenu.addSeparator();
    d->normalMenu.addAction(d->quitAction);

    // The entries start in the welcome layout, with login visible and start, schedule and logout
    // hidden; switchTo() changes this once a login is through. Texts are set next, since
    // makeAction() gives an entry only an object name.
    d->setWelcomeEntries(true);
    retranslate();
    connect(KVLanguager::instance(), &KVLanguager::languageChanged, this, &KVSystemTray::retranslate);

    KVSignaler* hub = KVSignaler::instance();
    // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a signature.
    // The names are matched as text at run time, so renaming one of these slots still compiles but
    // breaks its connection.
    d->guard.append(hub, "2sig_t5DeviceShowed(bool)", this, "1slot_t5DeviceShowed(bool)");
    d->guard.append(hub, "2sig_systemSettingShowed(bool)", this, "1slot_systemSettingShowed(bool)");
    d->guard.append(hub, "2sig_meeting_begin()", this, "1slot_meetingBegin()");
    d->guard.append(hub, "2sig_meeting_end()", this, "1slot_meetingEnd()");
}

void KVSystemTray::show() {
    d->icon.show();
}

bool KVSystemTray::isVisible() const {
    return d->icon.isVisible();
}

void KVSystemTray::hide() {
    d->icon.hide();
}

// The state is recorded even before init(), because onJoin() and uistatus() read it. Only the
// welcome and normal states change the layout: going from normal to a meeting keeps the signed-in
// entries visible, and the meeting events disable them.
void KVSystemTray::switchTo(UIStatus status) {
    d->status = status;
    if (!d->loginAction) return;
    if (status == UIStatusWelcome) {
        d->setWelcomeEntries(true);
    } else if (status == UIStatusNormal) {
        d->setWelcomeEntries(false);
    }
}

void KVSystemTray::switchInMeeting(bool inMeeting) {
    if (d->startAction) d->setMeetingEntriesEnabled(!inMeeting);
}

// Message boxes and the hub's menu signal both end up here, and no count or nesting is kept: the
// last call decides which menu is shown.
void KVSystemTray::showMenu(bool show) {
    d->icon.setContextMenu(show ? &d->normalMenu : &d->emptyMenu);
}

void KVSystemTray::messageBoxCountChange(int count) {
    showMenu(count <= 0);
}

UIStatus KVSystemTray::uistatus() const {
    return d->status;
}

void KVSystemTray::retranslate() {
    // init() creates all entries together, so this one pointer tells whether any of them exists
    // yet.
    if (!d->startAction) return;
    d->startAction->setText(tr("开始会议"));
    d->scheduleAction->setText(tr("预约会议"));
    d->joinAction->setText(tr("加入会议"));
    d->myDevicesAction->setText(tr("我的设备"));
    d->loginAction->setText(tr("登录"));
    d->settingsAction->setText(tr("系统设置"));
    d->feedbackAction->setText(tr("问题反馈"));
    d->aboutAction->setText(tr("关于Korvani"));
    d->logoutAction->setText(tr("注销"));
    d->quitAction->setText(tr("退出"));
}

// The entry is greyed out while the device window is open and comes back when it closes.
void KVSystemTray::slot_t5DeviceShowed(bool bShow) {
    if (d->myDevicesAction) d->myDevicesAction->setEnabled(!bShow);
}

void KVSystemTray::slot_systemSettingShowed(bool bShow) {
    if (d->settingsAction) d->settingsAction->setEnabled(bShow);
}

void KVSystemTray::slot_meetingBegin() {
    switchInMeeting(true);
}

void KVSystemTray::slot_meetingEnd() {
    switchInMeeting(false);
}
