/*
 * Walks a web view through a provider's sign-in and collects the user's details. execIt loads the
 * authorisation page; urlChanged then looks at each new address for the user-information page, a
 * refusal or a token, and a token leads to loading the user-information page. Once that page has
 * loaded, its text is parsed into the login record. A refusal, a time-out and a parsed or
 * unreadable answer all end in finishedLogin, after which the owner reads the result from the
 * getters. One timer, started with each load, limits the wait for the next address.
 */
#include "ui/main/KVThirdLoginWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <string>

#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "ui/main/KVThirdLoginWidgetPrivate.h"
#include "ui/main/ThirdLoginReader.h"
#include "ui/main/UiMainShell.h"
#include "uikit/KVLoadingWidget.h"

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 600;

// Every type but Facebook is taken as Google.
thirdlogin::Provider provider(KVThirdLoginWidget::LoginType type) {
    return type == KVThirdLoginWidget::Facebook ? thirdlogin::Provider::Facebook
                                                : thirdlogin::Provider::Google;
}

IConfConfig* config() {
    IConfDataContainer* container = uimain::container();
    return container ? container->GetConfConfig() : nullptr;
}

// A missing configuration, a failed read and an empty value all give the fallback.
QString appParam(const char* name, const char* fallback) {
    std::string value;
    IConfConfig* c = config();
    if (c && c->ReadAppCustomParam(name, value) && !value.empty()) return QString::fromStdString(value);
    return QString::fromLatin1(fallback);
}

}  // namespace

const char* const KVThirdLoginWidget::kGoogleUserInfoParam = "GoogleUserInfoUrl";
const char* const KVThirdLoginWidget::kFacebookUserInfoParam = "FacebookUserInfoUrl";
const char* const KVThirdLoginWidget::kDefaultGoogleUserInfo = "https://www.googleapis.com/userinfo/v2/me";
const char* const KVThirdLoginWidget::kDefaultFacebookUserInfo = "https://graph.facebook.com/me";

// --- KVThirdLoginWidgetPrivate ------------------------------------------------------------------

KVThirdLoginWidgetPrivate::KVThirdLoginWidgetPrivate(KVThirdLoginWidget* q, const ThirdLoginHooks* hooks)
    : q(q), hooks(hooks), loading(new KVLoadingWidget(q, true, true)) {
    // The view's signals are connected later, in init, because the dialog's d is not set until
    // this constructor has returned.
    if (hooks && hooks->makeWebView) webView = hooks->makeWebView(q);
}

void KVThirdLoginWidgetPrivate::loadUrl(const QString& address) {
    if (webView) {
        // A page still loading would take the finish report of the next one: the engine
        // reports one start and one finish for loads that follow each other without a pause.
        webView->stop();
        webView->load(QUrl(address, QUrl::TolerantMode));
    }
    // At most one timer runs: each load replaces the last one and gets a full period. It starts
    // even without a view, so such a dialog still reports a time-out.
    stopTimer();
    timerId = q->startTimer(hooks ? hooks->timeoutMs : ThirdLoginHooks().timeoutMs, Qt::CoarseTimer);
}

void KVThirdLoginWidgetPrivate::stopTimer() {
    if (timerId == -1) return;
    q->killTimer(timerId);
    timerId = -1;
}

void KVThirdLoginWidgetPrivate::urlChanged(const QUrl& url) {
    const QString address = url.toString();
    qDebug().noquote() << "third login, url chanage: " + thirdlogin::withoutTokens(address);
    // The time-out covers only the wait for an address change. Once a page is reached, the user
    // may take any time to fill it in.
    stopTimer();
    // Tested first, so an address recognised as the user-information page is not searched for a
    // refusal or a token.
    if (thirdlogin::isUserInfoPage(address, userInfoAddress)) {
        // The answer is read once the page has loaded.
        userInfoReached = true;
        return;
    }
    if (thirdlogin::isRefusal(address)) {
        qDebug().noquote() << "error=access_denied";
        // A refusal leaves success false and the error text empty.
        emit q->finishedLogin();
        return;
    }
    // No value and an empty token both leave the dialog open, waiting for the next address change
    // with no timer running.
    const std::optional<QString> token =
        thirdlogin::tokenOf(address, QString::fromStdWString(settings.RedirectUrl), tokenMarker);
    if (!token) {
        qDebug().noquote() << "token is -1";
        return;
    }
    if (token->isEmpty()) {
        qDebug().noquote() << "third login token is empty.";
        return;
    }
    const QString next = thirdlogin::userInfoAddress(QString::fromStdWString(settings.ResultUrl), *token);
    qDebug().noquote() << "user info url:" << thirdlogin::withoutTokens(next);
    // The address change this load causes comes back to urlChanged, where the first test looks for
    // the user-information page.
    loadUrl(next);
}

void KVThirdLoginWidgetPrivate::loadStarted() {
    loading->start();
}

// For earlier pages this only stops the loading sign. The result flag is not looked at: the text
// of a failed load goes to the parser too, and text it cannot read ends the sign-in without
// success.
void KVThirdLoginWidgetPrivate::loadFinished(bool) {
    loading->stop();
    if (!userInfoReached || !webView) return;
    qDebug().noquote() << "ready parse ...";
    // The answer comes later on this thread; a dialog gone by then takes none.
    std::weak_ptr<KVThirdLoginWidgetPrivate> self = shared_from_this();
    webView->page()->toPlainText([self](const QString& text) {
        if (auto d = self.lock()) d->textArrived(text);
    });
}

void KVThirdLoginWidgetPrivate::textArrived(const QString& text) {
    qDebug().noquote() << "ready parse content:" << text;
    parseResponse(text.toUtf8());
}

// Ends the attempt in both cases; success() tells them apart. The record and the flag are set
// before the signal, so a directly connected slot already sees them.
void KVThirdLoginWidgetPrivate::parseResponse(const QByteArray& answer) {
    thirdlogin::UserInfo user;
    QString error;
    if (!thirdlogin::readUserInfo(answer, provider(loginType), user, &error)) {
        qDebug().noquote() << error + ", third login's repsonse parse fail." << QString::fromUtf8(answer);
    } else {
        info.email = user.email;
        info.firstName = user.firstName;
        info.lastName = user.lastName;
        info.locale = user.locale;
        // Facebook gives 3 and Google 2; neither is 1, the value LoginImpl stores for a password
        // login.
        info.accountType = loginType == KVThirdLoginWidget::Facebook ? 3 : 2;
        success = true;
        qDebug().noquote() << "parse success.";
    }
    emit q->finishedLogin();
}

// --- KVThirdLoginWidget -------------------------------------------------------------------------

KVThirdLoginWidget::KVThirdLoginWidget(QWidget* parent, const ThirdLoginHooks* hooks) : QDialog(parent) {
    // loadFinished calls shared_from_this, which works only while a shared_ptr owns the private
    // part.
    d = std::make_shared<KVThirdLoginWidgetPrivate>(this, hooks);
    setObjectName(QStringLiteral("KVThirdLoginWidget"));
    setFixedSize(kWidth, kHeight);
    d->loading->resize(kWidth, kHeight);
    retranslate();
}

KVThirdLoginWidget::~KVThirdLoginWidget() {
    // The view goes with the dialog's children, after the private part: nothing it still
    // reports may reach that part.
    if (d->webView) QObject::disconnect(d->webView, nullptr, this, nullptr);
}

void KVThirdLoginWidget::setLoginType(LoginType type) {
    d->loginType = type;
}

void KVThirdLoginWidget::init() {
    const bool facebook = d->loginType == Facebook;
    d->tokenMarker = thirdlogin::tokenMarker(provider(d->loginType));
    // Without a configuration the settings stay as constructed, and the user-information address
    // falls back to its default.
    if (IConfConfig* c = config()) c->ReadThirdLgoin(facebook ? L"Facebook" : L"Google", d->settings);
    d->userInfoAddress = facebook ? appParam(kFacebookUserInfoParam, kDefaultFacebookUserInfo)
                                  : appParam(kGoogleUserInfoParam, kDefaultGoogleUserInfo);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (!d->webView) {
        qWarning().noquote() << "third login: no web view";
    } else {
        // Every sign-in starts without a stored provider login.
        d->webView->page()->profile()->cookieStore()->deleteAllCookies();
        // The dialog is the receiver of these connections, which is what the destructor's
        // disconnect matches.
        connect(d->webView, &QWebEngineView::urlChanged, this,
                [this](const QUrl& url) { d->urlChanged(url); });
        connect(d->webView, &QWebEngineView::loadStarted, this, [this] { d->loadStarted(); });
        connect(d->webView, &QWebEngineView::loadFinished, this, [this](bool ok) { d->loadFinished(ok); });
        layout->addWidget(d->webView);
    }
    setLayout(layout);
    // The view was created after the loading sign and would lie above it without this.
    d->loading->raise();
}

void KVThirdLoginWidget::execIt() {
    const ST_THIRD_LOGIN& s = d->settings;
    // The load must start before exec, which returns only when the dialog has closed.
    d->loadUrl(thirdlogin::authorisationAddress(
        provider(d->loginType), QString::fromStdWString(s.OAuthUrl), QString::fromStdWString(s.ClientID),
        QString::fromStdWString(s.Scope), QString::fromStdWString(s.RedirectUrl)));
    exec();
}

bool KVThirdLoginWidget::success() {
    return d->success;
}

bool KVThirdLoginWidget::userClose() {
    return d->userClosed;
}

QString KVThirdLoginWidget::errorString() {
    // Filled only by the time-out; it stays empty after a refusal or an unreadable answer.
    return d->errorText;
}

ThirdLoginInfo KVThirdLoginWidget::getLoginInfo() {
    return d->info;
}

void KVThirdLoginWidget::retranslate() {
    setWindowTitle(tr("Korvani"));
}

void KVThirdLoginWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == d->timerId) {
        // Qt timers repeat, so this one is killed at its first shot. The text is set before the
        // signal, so closeEvent does not take a close made by a slot for the user's own.
        d->stopTimer();
        d->errorText = tr("登录超时");
        emit finishedLogin();
    }
    QDialog::timerEvent(event);
}

void KVThirdLoginWidget::closeEvent(QCloseEvent* event) {
    // A close after a success or a time-out is not counted as the user's; one after a refusal is.
    if (!d->success && d->errorText.isEmpty()) d->userClosed = true;
    QDialog::closeEvent(event);
}

void KVThirdLoginWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
