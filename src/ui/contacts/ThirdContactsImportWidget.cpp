/*
 * Runs the import from sign-in to the last contact. init() resets the state and must precede each
 * execIt(), which loads the authorisation page and blocks in a modal loop. From there signals
 * drive it: urlChanged() takes the token from the redirect, loadFinished() sends the first
 * contacts request, and requestFinished() hands each answer to the provider until no page is
 * awaited. The outcome is reported by finishedLogin, which does not itself end the modal loop. A
 * log-out is a flag that these steps check.
 */
#include "ui/contacts/ThirdContactsImportWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QShowEvent>
#include <QTimerEvent>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "app/shell/GuiCommon.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/contacts/ThirdContactsImportWidgetPrivate.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/contacts/ThirdContactsWindow.h"
#include "ui/main/UiMainShell.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KvTitleBar.h"

using thirdcontacts::fill;

// --- ThirdContactsImportWidgetPrivate -------------------------------------------------------

ThirdContactsImportWidgetPrivate::ThirdContactsImportWidgetPrivate(ThirdContactsImportWidget* q,
                                                                   const wchar_t* provider,
                                                                   const ThirdContactsSettings& settings)
    : q(q),
      settings(settings),
      provider(provider),
      view(new KVWebEngineView(q)),
      overlay(new KVLoadingWidget(q, true, true)) {
    // The walks look at the flag through this pointer at each contact. Both members belong to the
    // same object, so a copy of the part would still point at the original's flag.
    collector.loggedOut = &loggedOut;
}

QString ThirdContactsImportWidgetPrivate::redirectUrl() const {
    return GuiCommon::convert2QString(entry.RedirectUrl);
}

QString ThirdContactsImportWidgetPrivate::resultUrl() const {
    return GuiCommon::convert2QString(entry.ResultUrl);
}

void ThirdContactsImportWidgetPrivate::initData() {
    // Without a container or configuration ReadThirdContacts() is not called, and the case is
    // logged like a missing entry.
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    if (!config || !config->ReadThirdContacts(provider, entry))
        qWarning().noquote() << QStringLiteral("third contacts: no \"%1\" entry in third_config.xml")
                                    .arg(QString::fromWCharArray(provider));
    thirdcontacts::applyBodyLimit(request);
    contactsRequested = false;
    accessToken.clear();
    loggedOut = false;
    resetWalk();
    // Cleared together: an address left in `collected` would be refused as a duplicate in the new
    // import.
    collector.contacts.clear();
    collector.collected.clear();
}

void ThirdContactsImportWidgetPrivate::initWebEngine() {
    overlay->stop();
    // Every import signs in afresh.
    view->page()->profile()->cookieStore()->deleteAllCookies();
    // The window is reused, and connecting again would deliver each signal twice.
    if (signalsConnected) return;
    signalsConnected = true;
    QObject::connect(view, &QWebEngineView::urlChanged, q, [this](const QUrl& url) { urlChanged(url); });
    // Queued, so the handler runs from the event loop after the request has returned from its
    // signal, and can start the next page on the same object.
    QObject::connect(
        &request, &KVHttpRequest::requestFinished, q,
        [this](bool ok, const QString& text) { requestFinished(ok, text); }, Qt::QueuedConnection);
    QObject::connect(view, &QWebEngineView::loadStarted, q, [this] { loadStarted(); });
    QObject::connect(view, &QWebEngineView::loadFinished, q, [this](bool ok) { loadFinished(ok); });
}

QString ThirdContactsImportWidgetPrivate::getOAuthUrl() const {
    return fill(GuiCommon::convert2QString(entry.OAuthUrl), thirdcontacts::kRedirectPlaceholder,
                redirectUrl());
}

// Restarts the time-out: the old timer is killed first, so at most one runs and timerId names it.
void ThirdContactsImportWidgetPrivate::startTimer() {
    stopTimer();
    timerId = q->startTimer(settings.signInTimeoutMs, Qt::CoarseTimer);
}

void ThirdContactsImportWidgetPrivate::stopTimer() {
    if (timerId == -1) return;
    q->killTimer(timerId);
    timerId = -1;
}

bool ThirdContactsImportWidgetPrivate::takeRedirect(const QString&, const QString&) {
    return false;
}

// Follows the view's addresses. Any change ends the current wait, and a refusal is looked for
// before the provider's redirect and the token.
void ThirdContactsImportWidgetPrivate::urlChanged(const QUrl& url) {
    stopTimer();
    if (loggedOut) return;
    const QString address = url.toString();
    qDebug().noquote() << "third contacts, url changed:" << thirdcontacts::withoutSecrets(address);
    const QString redirect = redirectUrl();
    if (thirdcontacts::isRefusal(address)) {
        errorText = QStringLiteral("error=access_denied");
        emit q->finishedLogin(ThirdPaltform::AccessDenied);
        return;
    }
    // Once the download has begun, later addresses no longer touch the token its further pages
    // use.
    if (contactsRequested) return;
    if (takeRedirect(address, redirect)) return;
    // For a redirect address R, "R#access_token=abc&expires_in=3600" yields "abc". An address
    // without that prefix yields nothing and leaves accessToken alone.
    if (const std::optional<QString> token = thirdcontacts::tokenOf(address, redirect)) {
        accessToken = *token;
        if (accessToken.isEmpty()) {
            errorText = QStringLiteral("third contacts token is empty.");
            emit q->finishedLogin(ThirdPaltform::Failure);
        }
    }
}

void ThirdContactsImportWidgetPrivate::loadStarted() {
    overlay->start();
}

// Starts the download when the page that brought the token has ended loading. A failed load will
// do as well, because the token came from the address and not from the page.
void ThirdContactsImportWidgetPrivate::loadFinished(bool ok) {
    if (!ok || !contactsRequested) overlay->stop();
    if (accessToken.isEmpty() || contactsRequested || loggedOut) return;
    // Set before the request, so another finished load does not start a second download.
    contactsRequested = true;
    overlay->start();
    requestContactsData(resultUrl());
}

// Serves the first page and the following ones; each request gets the authorisation and the
// provider's headers anew.
void ThirdContactsImportWidgetPrivate::requestContactsData(const QString& address) {
    const QString header = fill(GuiCommon::convert2QString(entry.ResultRequestHeader),
                                thirdcontacts::kTokenPlaceholder, accessToken);
    const int seconds = requestSeconds();
    bool started = request.init(address, seconds, seconds);
    if (started) {
        request.addHttpHeader(header);
        addProviderHeaders();
        started = request.send();
    }
    if (!started) {
        // Nothing would ever answer: the import fails instead of spinning on.
        qWarning().noquote() << "third contacts: the contacts request did not start:"
                             << request.getLastError();
        emit q->finishedLogin(ThirdPaltform::Failure);
    }
}

void ThirdContactsImportWidgetPrivate::requestFinished(bool ok, const QString& text) {
    if (!ok) {
        qDebug().noquote() << "third contacts: the contacts request failed:" << text;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    // After a log-out the answer is left unread.
    if (loggedOut) {
        if (walkFinished()) emit q->finishedLogin(ThirdPaltform::Success);
        return;
    }
    // `ok` speaks only for the transfer: an answer with status 401 can arrive with it true, so the
    // status is checked before the text is read.
    const long status = request.getResponseCode();
    if (!thirdcontacts::isSuccessStatus(status)) {
        // A refused token is no empty address book.
        qDebug().noquote() << "third contacts: the contacts request was answered with HTTP status" << status;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    if (!readAnswer(text)) {
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    // With pages still to come, readAnswer() has already sent the next request, and its answer
    // comes back to this method.
    if (walkFinished()) emit q->finishedLogin(ThirdPaltform::Success);
}

// --- ThirdContactsImportWidget --------------------------------------------------------------

ThirdContactsImportWidget::ThirdContactsImportWidget(QWidget* parent) : kvWidget(parent) {
    // Lets the signal's argument travel through queued connections.
    qRegisterMetaType<ThirdPaltform::ThirdPaltformError>("ThirdPaltform::ThirdPaltformError");
}

void ThirdContactsImportWidget::setPrivate(std::shared_ptr<ThirdContactsImportWidgetPrivate> part) {
    d = std::move(part);
    m_titleBar = thirdcontacts::buildWindow(this, d->view, tr("导入联系人"));
    // Brings the overlay above its siblings, so that the web view just laid out does not cover it.
    d->overlay->raise();
    retranslate();
}

// Disconnecting by this window finds the lambdas of initWebEngine() because they were connected
// with it as their context object.
ThirdContactsImportWidget::~ThirdContactsImportWidget() {
    // The view goes with the window's children, after the private part: nothing it still
    // reports may reach that part.
    QObject::disconnect(d->view, nullptr, this, nullptr);
    QObject::disconnect(&d->request, nullptr, this, nullptr);
}

void ThirdContactsImportWidget::init() {
    d->initData();
    d->initWebEngine();
}

// Loading is asynchronous: its signals, like the timer's event, arrive inside exec(). The time-out
// covers the wait for the first address change, which stops it.
int ThirdContactsImportWidget::execIt() {
    d->view->load(QUrl(d->getOAuthUrl(), QUrl::TolerantMode));
    d->startTimer();
    return exec();
}

QList<Im::FriendImportInfo>& ThirdContactsImportWidget::getContacts() {
    return d->collector.contacts;
}

bool ThirdContactsImportWidget::success() {
    return d->succeeded;
}

bool ThirdContactsImportWidget::userClose() {
    return d->userClosed;
}

QString ThirdContactsImportWidget::errorString() {
    return d->errorText;
}

void ThirdContactsImportWidget::userLogout() {
    // Set ahead of the cancel, so whatever the cancel sets off already finds the log-out.
    d->loggedOut = true;
    d->request.cancelRequest();
}

void ThirdContactsImportWidget::retranslate() {
    setWindowTitle(tr("Korvani"));
}

void ThirdContactsImportWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != d->timerId) {
        kvWidget::timerEvent(event);
        return;
    }
    // A QObject timer repeats; left running, it would report the time-out again after each
    // interval.
    d->stopTimer();
    qDebug().noquote() << "third contacts: the sign-in timed out";
    d->errorText = tr("登录超时");
    emit finishedLogin(ThirdPaltform::LoginTimeout);
}

void ThirdContactsImportWidget::closeEvent(QCloseEvent* event) {
    // A close before any success counts as the user's own.
    if (!d->succeeded) d->userClosed = true;
    kvWidget::closeEvent(event);
}

// retranslate() sets only the window's title, so the title bar's text is renewed here, at each
// show.
void ThirdContactsImportWidget::showEvent(QShowEvent*) {
    m_titleBar->title()->setText(tr("导入联系人"));
}

void ThirdContactsImportWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
