/*
 * Runs three pages in one stack and decides which is shown, saved and activated. A page's signal
 * leads to showPage, which changes the stack index, activates the page and writes the choice to
 * the configuration; the tray slots change the index and save by themselves. The stack order must
 * match the Page values, since the index is cast to and from them. Tray links live from init to
 * uninit, and the base close() calls uninit, so init has to run again before a reopened window
 * hears the tray.
 */
#include "ui/main/WelcomeContainer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStackedWidget>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/MeetingWindows.h"
#include "app/windows/SettingsWindows.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "im/ImTblDevice.h"
#include "ui/main/JoinMeetingWidget.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/LoginWidget.h"
#include "ui/main/UiMainMade.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/WelcomeWidget.h"
#include "uikit/KVLoadingWidget.h"

namespace {

IConfConfig* config() {
    IConfDataContainer* c = uimain::container();
    return c ? c->GetConfConfig() : nullptr;
}

// Asks the cheap in-meeting flag first, then the meeting manager: an existing meeting window
// counts as busy, and so does a start dialog that is not hidden. Without the application object or
// a manager the answer is not busy.
bool defaultMeetingBusy() {
    if (IConfDataContainer* c = uimain::container()) {
        if (c->IsInMeeting()) return true;
    }
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    IMeetingManager* meetings = app ? app->getMeetingManager() : nullptr;
    if (!meetings) return false;
    if (meetings->getMeetingUi()) return true;
    IT5StartMeetingUI* chooser = meetings->getT5StartMeetingUI();
    return chooser && chooser->widget() && !chooser->widget()->isHidden();
}

}  // namespace

class WelcomeContainerPrivate {
public:
    explicit WelcomeContainerPrivate(WelcomeContainer* q)
        : q(q), loading(new KVLoadingWidget(q, true, true)) {}

    void initWidgets();
    void connectSignals();
    // Makes `page` current, activates it and stores it.
    void showPage(IWelcomeContainer::Page page);
    // The static cast holds because initWidgets puts nothing but IWelcomeWidget pages on the
    // stack. An empty stack gives null.
    IWelcomeWidget* current() const {
        return static_cast<IWelcomeWidget*>(q->stackedWidget()->currentWidget());
    }
    void saveConfig();

    WelcomeContainer* q;
    KVSystemTray* tray = nullptr;
    std::shared_ptr<const UiMainMade> made;
    WelcomeWidget* welcome = nullptr;
    LoginWidget* login = nullptr;
    JoinMeetingWidget* join = nullptr;
    KVLoadingWidget* loading;
    std::function<bool()> meetingBusy = defaultMeetingBusy;
    // Non-empty means the tray is already connected; init tests this to avoid connecting twice.
    QVector<QMetaObject::Connection> trayConnections;
    KVSignalerGuard guard;
};

// The order of this list fixes the indexes: welcome 0, sign-in 1, join 2. curPage and the casts
// from Page depend on it.
void WelcomeContainerPrivate::initWidgets() {
    welcome = new WelcomeWidget(q);
    login = new LoginWidget(q);
    join = new JoinMeetingWidget(q);
    for (IWelcomeWidget* page : {static_cast<IWelcomeWidget*>(welcome), static_cast<IWelcomeWidget*>(login),
                                 static_cast<IWelcomeWidget*>(join)}) {
        page->setDialog(q);
        q->buttonsNotBeTitle(page->buttonsNotBeTitle());
        q->stackedWidget()->addWidget(page);
    }
}

void WelcomeContainerPrivate::connectSignals() {
    QObject::connect(login, &IWelcomeWidget::startLoading, loading, &WaitingSpinnerWidget::start);
    QObject::connect(login, &IWelcomeWidget::endLoading, q, &WelcomeContainer::finishLoading);
    QObject::connect(join, &IWelcomeWidget::endLoading, q, &WelcomeContainer::finishLoading);
    // Connected after the pages were added, so the first page becoming current during initWidgets
    // does not activate it.
    QObject::connect(q->stackedWidget(), &QStackedWidget::currentChanged, q, [this] {
        if (IWelcomeWidget* page = current()) {
            page->activateWindow();
            page->active();
        }
    });
    QObject::connect(welcome, &WelcomeWidget::onLogin, q, [this] { showPage(IWelcomeContainer::Login); });
    QObject::connect(welcome, &WelcomeWidget::onJoinMeeting, q,
                     [this] { showPage(IWelcomeContainer::Join); });
    QObject::connect(login, &IWelcomeWidget::onBack, q, [this] { showPage(IWelcomeContainer::Welcome); });
    QObject::connect(join, &IWelcomeWidget::onBack, q, [this] { showPage(IWelcomeContainer::Welcome); });
    guard.append(KVSignaler::instance(), SIGNAL(sig_meeting_begin()), q, SLOT(slot_meeting_begin()));
    guard.append(KVSignaler::instance(), SIGNAL(sig_loginResponse(bool, QString, bool)), q,
                 SLOT(slot_loginResponse(bool, QString, bool)));
    if (ImTblDevice* device = ImTblDevice::instance())
        guard.append(device, SIGNAL(loginImSucess(bool)), q, SLOT(slot_loginImSucess(bool)));
}

void WelcomeContainerPrivate::showPage(IWelcomeContainer::Page page) {
    q->stackedWidget()->setCurrentIndex(int(page));
    // The stack reports a change only when the index really differs, so this call serves a page
    // that is already current. On a real change active() runs twice and must tolerate that.
    if (IWelcomeWidget* p = current()) p->active();
    saveConfig();
}

void WelcomeContainerPrivate::saveConfig() {
    IConfConfig* c = config();
    if (!c) return;
    UIConfig ui;
    // The whole record is read before one field is changed, so writing it back keeps the other
    // interface settings.
    c->ReadUIConfig(ui);
    switch (q->curPage()) {
        case IWelcomeContainer::Login:
            ui.StartPage = 1;
            break;
        case IWelcomeContainer::Join:
            ui.StartPage = 2;
            break;
        default:
            ui.StartPage = 3;
            break;
    }
    c->WriteUIConfig(ui);
}

WelcomeContainer::WelcomeContainer(QWidget* parent, std::shared_ptr<const UiMainMade> made)
    : WelcomeBaseDlg(parent) {
    d = std::make_shared<WelcomeContainerPrivate>(this);
    d->made = std::move(made);
    setObjectName(QStringLiteral("WelcomeContainer"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->initWidgets();
    d->connectSignals();
}

// Saving still works here because the page stack is a child widget, deleted later by the QWidget
// destructor.
WelcomeContainer::~WelcomeContainer() {
    d->saveConfig();
}

void WelcomeContainer::init() {
    d->login->init();
    d->welcome->init();
    d->join->init();
    // The tray must be handed over by setSystemTray before init, or no tray entry is connected
    // until the next init.
    if (d->tray && d->trayConnections.isEmpty()) {
        d->trayConnections = {
            connect(d->tray, &KVSystemTray::activedByClick, this, &WelcomeContainer::activeContainer),
            connect(d->tray, &KVSystemTray::welcomeJoinMeeting, this,
                    &WelcomeContainer::skipToJoinMeetingPage),
            connect(d->tray, &KVSystemTray::login, this, &WelcomeContainer::skipToLoginPage),
        };
    }
}

void WelcomeContainer::uninit() {
    for (const QMetaObject::Connection& c : d->trayConnections) disconnect(c);
    d->trayConnections.clear();
}

void WelcomeContainer::onEnterKey() {
    if (IWelcomeWidget* page = d->current()) page->onEnterKey();
}

void WelcomeContainer::setLoginImpl(ILoginImpl* loginImpl) {
    LoginImpl* made = d->made ? d->made->login.data() : nullptr;
    // Comparing both pointers as ILoginImpl makes the addresses comparable and recovers the
    // concrete type without a dynamic cast. The conditional has type LoginImpl*, so the call picks
    // the other overload even when the value is null.
    setLoginImpl(made && loginImpl == static_cast<ILoginImpl*>(made) ? made : nullptr);
}

void WelcomeContainer::setLoginImpl(LoginImpl* loginImpl) {
    d->login->setLoginImpl(loginImpl);
}

void WelcomeContainer::setSystemTray(KVSystemTray* tray) {
    d->tray = tray;
}

IWelcomeContainer::Page WelcomeContainer::pageInConfig() {
    UIConfig ui;
    if (IConfConfig* c = config()) c->ReadUIConfig(ui);
    switch (ui.StartPage) {
        case 1:
            return Login;
        case 2:
            return Join;
        // The 3 that saveConfig writes for the welcome page lands here, together with unknown
        // values.
        default:
            return Welcome;
    }
}

void WelcomeContainer::switchPage(Page page) {
    d->showPage(page);
}

void WelcomeContainer::tryAutoLogin() {
    // Showing the page first also saves sign-in as the start page, whatever the attempt leads to.
    d->showPage(Login);
    d->login->autoLogin();
}

IWelcomeContainer::Page WelcomeContainer::curPage() const {
    const int index = const_cast<WelcomeContainer*>(this)->stackedWidget()->currentIndex();
    return index == 1 ? Login : index == 2 ? Join : Welcome;
}

bool WelcomeContainer::isLoading() const {
    return d->loading->isSpinning();
}

void WelcomeContainer::setMeetingBusy(std::function<bool()> busy) {
    // An empty function restores the default, so activeContainer can call meetingBusy unchecked.
    d->meetingBusy = busy ? std::move(busy) : defaultMeetingBusy;
}

// Activation comes from the stack's change signal alone, so a sign-in page that is already current
// is not activated again.
void WelcomeContainer::skipToLoginPage() {
    stackedWidget()->setCurrentIndex(Login);
    d->saveConfig();
}

void WelcomeContainer::skipToJoinMeetingPage() {
    stackedWidget()->setCurrentIndex(Join);
    d->saveConfig();
}

void WelcomeContainer::activeContainer() {
    if (d->meetingBusy()) return;
    qDebug() << "welcome window brought forward";
    if (!isVisible()) setVisible(true);
    if (!isActiveWindow()) activateWindow();
    if (isHidden()) show();
    if (isMinimized()) showNormal();
}

void WelcomeContainer::finishLoading() {
    d->loading->stop();
}

// A failure removes the overlay but leaves the window open for another try.
void WelcomeContainer::slot_loginImSucess(bool ok) {
    finishLoading();
    if (ok) close();
}

void WelcomeContainer::slot_meeting_begin() {
    showNormal();
    close();
    d->saveConfig();
}

void WelcomeContainer::slot_loginResponse(bool ok, QString, bool) {
    d->saveConfig();
    // Success leaves the overlay spinning; slot_loginImSucess stops it later. On failure showPage
    // activates the current page again.
    if (ok) return;
    finishLoading();
    d->showPage(curPage());
}
