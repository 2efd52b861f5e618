/*
 * Builds the shell's windows and services as small labelled Qt widgets and plain objects, which
 * the window table creates on demand. Calls from the shell are mostly just written to the journal,
 * so a test can check their order. User actions travel the other way, as signals on the shared
 * KVSignaler or through a stored close function. The start page, the login settings and the
 * version come from the running application's configuration, and code that needs it also copes
 * when there is none.
 */
#include "support/standin/StandinWindows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/hub/KVSignaler.h"
#include "app/shell/Focuser.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniApp.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "support/standin/Journal.h"
#include "support/standin/StandinMeeting.h"

namespace standin {

namespace {

// The configuration of the running application, or null.
IConfConfig* configuration() {
    // The cast gives null when there is no application object or it is of another class, as in a
    // test that runs a plain QApplication. When it succeeds, the application must already have its
    // container, which is used at once.
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    return app ? app->getContainer()->GetConfConfig() : nullptr;
}

// The object name lets a test find the label with findChild. Plain text format keeps Qt from
// reading markup into the text, so "<b>" appears as typed.
QLabel* addLabel(QWidget* owner, QLayout* layout, const QString& text, const char* name) {
    auto* label = new QLabel(text, owner);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    return label;
}

QPushButton* addButton(QWidget* owner, QLayout* layout, const QString& text, const char* name) {
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QLatin1String(name));
    layout->addWidget(button);
    return button;
}

// Every stand-in window: its class name as object name and title, and a label saying what it
// stands for.
QVBoxLayout* frame(QWidget* window, const char* name) {
    // Call this once per window: the layout is created with the window as parent and so becomes
    // its layout, and Qt refuses a second one. Callers add their own controls below the label.
    window->setObjectName(QLatin1String(name));
    window->setWindowTitle(QLatin1String(name));
    window->setMinimumSize(360, 200);
    auto* layout = new QVBoxLayout(window);
    addLabel(window, layout, QStringLiteral("%1 (stand-in)").arg(QLatin1String(name)), "standinLabel");
    return layout;
}

// Clears only the minimized bit, so a maximized window comes back maximized. Showing comes first
// because activation has no effect on a hidden window.
void restoreAndActivate(QWidget* window) {
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->activateWindow();
}

}  // namespace

// --- WelcomeDialog ----------------------------------------------------------------------------

template <typename Interface>
WelcomeDialog<Interface>::WelcomeDialog(const char* name) : name_(name) {}

// The prefix is the name given to the constructor, so the shared methods journal under the
// concrete dialog, for example "JoinMeetingDialog::init".
template <typename Interface>
void WelcomeDialog<Interface>::record(const std::string& call) const {
    Journal::record(name_ + "::" + call);
}

template <typename Interface>
void WelcomeDialog<Interface>::init() {
    record("init");
}

template <typename Interface>
void WelcomeDialog<Interface>::activeShow() {
    record("activeShow");
    restoreAndActivate(this);
}

template <typename Interface>
void WelcomeDialog<Interface>::close() {
    record("close");
    // The qualified call reaches Qt's close; an unqualified one would call this method again
    // without end. The stored close function is not run here, only by clickClose.
    QWidget::close();
}

template <typename Interface>
void WelcomeDialog<Interface>::setCloseFunc(std::function<void()> func) {
    record("setCloseFunc");
    // Replaces any earlier function; an empty one turns the close button into a no-op.
    closeFunc_ = std::move(func);
}

// Does not close the window itself: whether it closes is up to the stored function.
template <typename Interface>
void WelcomeDialog<Interface>::clickClose() {
    if (closeFunc_) closeFunc_();
}

// The template's bodies live in this source file, so other files can link only against the
// interfaces instantiated here. A dialog for a further interface needs its own line.
template class WelcomeDialog<IWelcomeContainer>;
template class WelcomeDialog<IJoinMeetingDialog>;

// --- MainUi -----------------------------------------------------------------------------------

MainUi::MainUi() {
    QVBoxLayout* layout = frame(this, "MainUi");
    connect(addButton(this, layout, QStringLiteral("开始会议"), "startMeetingBtn"), &QPushButton::clicked,
            this, &MainUi::onStart);
    connect(addButton(this, layout, QStringLiteral("加入会议"), "joinMeetingBtn"), &QPushButton::clicked,
            this, &MainUi::onJoin);
    Journal::record("MainUi()");
}

void MainUi::init() {
    Journal::record("MainUi::init");
}

void MainUi::setDocImpl(IDocImpl*) {
    Journal::record("MainUi::setDocImpl");
}

void MainUi::setLoginImpl(ILoginImpl*) {
    Journal::record("MainUi::setLoginImpl");
}

void MainUi::setMeetingImpl(MeetingImpl*) {
    Journal::record("MainUi::setMeetingImpl");
}

void MainUi::setSystemTray(KVSystemTray*) {
    Journal::record("MainUi::setSystemTray");
}

void MainUi::showIt() {
    Journal::record("MainUi::showIt");
    restoreAndActivate(this);
}

void MainUi::activeShow() {
    Journal::record("MainUi::activeShow");
    restoreAndActivate(this);
}

void MainUi::hideChildWidget() {
    Journal::record("MainUi::hideChildWidget");
}

void MainUi::switchToLinkmanlist() {
    Journal::record("MainUi::switchToLinkmanlist");
}

// Sends a default-constructed request and journals nothing; what follows depends on the signal's
// receivers.
void MainUi::onStart() {
    emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
}

void MainUi::onJoin() {
    StatusChange status;
    status.type = UIStatusJoinMeeting;
    status.sub = UIStatusNone;
    emit KVSignaler::instance()->sig_ui_statusChange(status);
}

// --- WelcomeContainer -------------------------------------------------------------------------

WelcomeContainer::WelcomeContainer() : WelcomeDialog<IWelcomeContainer>("WelcomeContainer") {
    QVBoxLayout* layout = frame(this, "WelcomeContainer");
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    // The order must match the Page values, because switchPage uses the value as the stack index.
    // The first page added becomes the current one, so the dialog opens on "welcomePage".
    const struct {
        const char* text;
        const char* name;
    } pages[] = {{"欢迎", "welcomePage"}, {"登录", "loginPage"}, {"加入会议", "joinPage"}};
    for (const auto& page : pages) {
        auto* label = new QLabel(QString::fromUtf8(page.text), pages_);
        label->setObjectName(QLatin1String(page.name));
        pages_->addWidget(label);
    }
    layout->addWidget(pages_);
    connect(addButton(this, layout, QStringLiteral("关闭"), "closeBtn"), &QPushButton::clicked, this,
            [this] { clickClose(); });
    Journal::record("WelcomeContainer()");
}

void WelcomeContainer::setLoginImpl(ILoginImpl*) {
    record("setLoginImpl");
}

void WelcomeContainer::setSystemTray(KVSystemTray* tray) {
    record("setSystemTray");
    // Signal and slot are matched by their text at run time, so renaming either still compiles but
    // breaks the connection. A null tray is journalled and otherwise ignored.
    if (tray) connect(tray, SIGNAL(activedByClick()), this, SLOT(onTrayClicked()));
}

// Maps the stored number to a page: 1 is Login, 2 is Join, and anything else, including the 3 that
// switchPage stores, is Welcome. Without a configuration the default of UIConfig decides.
IWelcomeContainer::Page WelcomeContainer::pageInConfig() {
    record("pageInConfig");
    UIConfig ui;
    if (IConfConfig* config = configuration()) config->ReadUIConfig(ui);
    switch (ui.StartPage) {
        case 1:
            return Login;
        case 2:
            return Join;
        default:
            return Welcome;
    }
}

void WelcomeContainer::switchPage(Page page) {
    record("switchPage(" + std::to_string(int(page)) + ")");
    pages_->setCurrentIndex(int(page));
    restoreAndActivate(this);
    // Kept for this run only: the real dialog writes it to the file.
    if (IConfConfig* config = configuration()) {
        UIConfig ui;
        // Reading first keeps the section's other fields, since the whole structure is written
        // back. Switching to Join stores 2, which pageInConfig then turns back into Join.
        config->ReadUIConfig(ui);
        ui.StartPage = page == Login ? 1 : page == Join ? 2 : 3;
        config->WriteUIConfig(ui);
    }
}

// Only turns to the login page: no sign-in starts, the window is not raised and the stored start
// page stays as it was.
void WelcomeContainer::tryAutoLogin() {
    record("tryAutoLogin");
    pages_->setCurrentIndex(Login);
}

int WelcomeContainer::currentPage() const {
    return pages_->currentIndex();
}

void WelcomeContainer::onTrayClicked() {
    // A hidden dialog stays hidden, and the click leaves no "raise" entry in the journal.
    if (!isVisible()) return;
    record("raise");
    Focuser(this).focus();
}

// --- JoinMeetingDialog, AboutUI ---------------------------------------------------------------

JoinMeetingDialog::JoinMeetingDialog() : WelcomeDialog<IJoinMeetingDialog>("JoinMeetingDialog") {
    QVBoxLayout* layout = frame(this, "JoinMeetingDialog");
    connect(addButton(this, layout, QStringLiteral("关闭"), "closeBtn"), &QPushButton::clicked, this,
            [this] { clickClose(); });
    Journal::record("JoinMeetingDialog()");
}

AboutUI::AboutUI() {
    QVBoxLayout* layout = frame(this, "AboutUI");
    // Stays empty until initUI fills it in.
    version_ = addLabel(this, layout, QString(), "versionLabel");
    Journal::record("AboutUI()");
}

void AboutUI::initUI() {
    Journal::record("AboutUI::initUI");
    ClientConfig client;
    if (IConfConfig* config = configuration()) config->ReadClientConfig(client);
    version_->setText(QStringLiteral("Korvani ") + QString::fromStdWString(client.Version));
}

// --- SystemSettingUI --------------------------------------------------------------------------

SystemSettingUI::SystemSettingUI() {
    QVBoxLayout* layout = frame(this, "SystemSettingUI");
    // Accepting ends exec() with QDialog::Accepted, while closing the window by other means gives
    // Rejected.
    connect(addButton(this, layout, QStringLiteral("关闭"), "closeBtn"), &QPushButton::clicked, this,
            &QDialog::accept);
    Journal::record("SystemSettingUI()");
}

void SystemSettingUI::init(bool fromMeeting) {
    Journal::record(std::string("SystemSettingUI::init(") + (fromMeeting ? "true" : "false") + ")");
}

int SystemSettingUI::exec() {
    // Journalled before the call because exec() blocks until the dialog is closed.
    Journal::record("SystemSettingUI::exec");
    return QDialog::exec();
}

// The flag runs opposite to the signal's name: false means shown, true means hidden. Qt may also
// send these events when the window system minimizes or restores the window, so receivers can get
// more than one pair for a single exec().
void SystemSettingUI::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit KVSignaler::instance()->sig_systemSettingShowed(false);
}

void SystemSettingUI::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit KVSignaler::instance()->sig_systemSettingShowed(true);
}

// --- LoginImpl, KVThirdLoginWidget, DocImpl ---------------------------------------------------

LoginImpl::LoginImpl() {
    Journal::record("LoginImpl()");
}

void LoginImpl::init() {
    Journal::record("LoginImpl::init");
}

void LoginImpl::thirdLogin(QString email, QString firstName, QString lastName, QString locale,
                           int accountType) {
    Journal::record("LoginImpl::thirdLogin(" + email.toStdString() + "," + firstName.toStdString() + "," +
                    lastName.toStdString() + "," + locale.toStdString() + "," + std::to_string(accountType) +
                    ")");
}

bool LoginImpl::writeConfig(const QString& user, const QString& password) {
    Journal::record("LoginImpl::writeConfig(" + user.toStdString() + ")");
    IConfConfig* config = configuration();
    // Without a configuration nothing is stored, yet the caller is still told it succeeded.
    if (!config) return true;
    LoginParam login;
    // The stored settings are read first so that fields not set below survive the write. The list
    // of user names is replaced, not extended: after this it holds just this user.
    config->ReadLoginParam(login);
    login.UserNameList = {user.toStdWString()};
    login.LastUserName = user.toStdWString();
    login.UserPwd = password.toUtf8().toStdString();
    login.UnRegister = 0;
    login.AccountType = 1;
    config->WriteLoginParam(login);
    return true;
}

void LoginImpl::logout(bool autoLogin) {
    Journal::record(std::string("LoginImpl::logout(") + (autoLogin ? "true" : "false") + ")");
    // Success is reported from within the call, so directly connected receivers run before logout
    // returns. The stored login settings are left alone.
    emit KVSignaler::instance()->sig_logoutResponse(true, autoLogin);
}

KVThirdLoginWidget::KVThirdLoginWidget() {
    frame(this, "KVThirdLoginWidget");
    Journal::record("KVThirdLoginWidget()");
}

void KVThirdLoginWidget::setLoginType(LoginType type) {
    Journal::record("KVThirdLoginWidget::setLoginType(" + std::to_string(int(type)) + ")");
}

void KVThirdLoginWidget::init() {
    Journal::record("KVThirdLoginWidget::init");
}

// Returns at once without showing the widget or emitting finishedLogin; the caller learns the
// outcome from success() and userClose().
void KVThirdLoginWidget::execIt() {
    Journal::record("KVThirdLoginWidget::execIt");
}

DocImpl::DocImpl() {
    Journal::record("DocImpl()");
}

void DocImpl::init() {
    Journal::record("DocImpl::init");
}

// --- the table --------------------------------------------------------------------------------

void fillWindowFactory(WindowFactory& table) {
    // Filling the table constructs nothing, so it can be done before the application object
    // exists. Each call of an entry makes a new object without a parent, which the caller must
    // take care of.
    table.mainUi = [] { return new MainUi; };
    table.welcomeContainer = [] { return new WelcomeContainer; };
    table.joinMeetingDialog = [] { return new JoinMeetingDialog; };
    table.aboutUi = [] { return new AboutUI; };
    table.loginImpl = [] { return new LoginImpl; };
    table.docImpl = [] { return new DocImpl; };
    table.thirdLoginWidget = [] { return new KVThirdLoginWidget; };
    table.systemSettingUi = [] { return new SystemSettingUI; };
    table.meetingManager = [] { return new CMeetingManager; };
    table.t5StartMeetingUi = [] { return new T5StartMeetingUI; };
    table.t5ZoomDemo = [] { return new T5ZoomDemo; };
}

}  // namespace standin
