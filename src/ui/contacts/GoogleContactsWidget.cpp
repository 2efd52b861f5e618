#include "ui/contacts/GoogleContactsWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEvent>
#include <QShowEvent>
#include <QTimerEvent>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "app/GuiCommon.h"
#include "core/IConfConfig.h"
#include "core/IConfDataContainer.h"
#include "ui/common/KVLabel.h"
#include "ui/common/KVLoadingWidget.h"
#include "ui/common/KvTitleBar.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/contacts/GoogleContactsWidgetPrivate.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/contacts/ThirdContactsWindow.h"
#include "ui/main/UiMainShell.h"

using thirdcontacts::fill;

// --- GoogleContactsWidgetPrivate ------------------------------------------------------------

GoogleContactsWidgetPrivate::GoogleContactsWidgetPrivate(GoogleContactsWidget* q)
    : q(q), view(new KVWebEngineView(q)), overlay(new KVLoadingWidget(q, true, true)) {
    collector.loggedOut = &loggedOut;
}

QString GoogleContactsWidgetPrivate::redirectUrl() const {
    return GuiCommon::convert2QString(entry.RedirectUrl);
}

QString GoogleContactsWidgetPrivate::resultUrl() const {
    return GuiCommon::convert2QString(entry.ResultUrl);
}

void GoogleContactsWidgetPrivate::initData() {
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    if (!config || !config->ReadThirdContacts(L"Google", entry))
        qWarning().noquote() << "third contacts: no \"Google\" entry in third_config.xml";
    thirdcontacts::applyBodyLimit(request);
    contactsRequested = false;
    accessToken.clear();
    loggedOut = false;
    collector.contacts.clear();
    collector.collected.clear();
}

void GoogleContactsWidgetPrivate::initWebEngine() {
    overlay->stop();
    // Every import signs in afresh.
    view->page()->profile()->cookieStore()->deleteAllCookies();
    if (signalsConnected) return;
    signalsConnected = true;
    QObject::connect(view, &QWebEngineView::urlChanged, q, [this](const QUrl& url) { urlChanged(url); });
    QObject::connect(
        &request, &KVHttpRequest::requestFinished, q,
        [this](bool ok, const QString& text) { requestFinished(ok, text); }, Qt::QueuedConnection);
    QObject::connect(view, &QWebEngineView::loadStarted, q, [this] { loadStarted(); });
    QObject::connect(view, &QWebEngineView::loadFinished, q, [this](bool ok) { loadFinished(ok); });
}

QString GoogleContactsWidgetPrivate::getOAuthUrl() const {
    return fill(GuiCommon::convert2QString(entry.OAuthUrl), thirdcontacts::kRedirectPlaceholder,
                redirectUrl());
}

void GoogleContactsWidgetPrivate::startTimer() {
    stopTimer();
    timerId = q->startTimer(ThirdContactsSettings::current().signInTimeoutMs, Qt::CoarseTimer);
}

void GoogleContactsWidgetPrivate::stopTimer() {
    if (timerId == -1) return;
    q->killTimer(timerId);
    timerId = -1;
}

void GoogleContactsWidgetPrivate::urlChanged(const QUrl& url) {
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
    if (contactsRequested) return;
    if (const std::optional<QString> token = thirdcontacts::tokenOf(address, redirect)) {
        accessToken = *token;
        if (accessToken.isEmpty()) {
            errorText = QStringLiteral("third contacts token is empty.");
            emit q->finishedLogin(ThirdPaltform::Failure);
        }
    }
}

void GoogleContactsWidgetPrivate::loadStarted() {
    overlay->start();
}

void GoogleContactsWidgetPrivate::loadFinished(bool ok) {
    if (!ok || !contactsRequested) overlay->stop();
    if (accessToken.isEmpty() || contactsRequested || loggedOut) return;
    contactsRequested = true;
    overlay->start();
    requestContactsData(resultUrl());
}

void GoogleContactsWidgetPrivate::requestContactsData(const QString& address) {
    const QString header = fill(GuiCommon::convert2QString(entry.ResultRequestHeader),
                                thirdcontacts::kTokenPlaceholder, accessToken);
    const int seconds = ThirdContactsSettings::current().googleRequestS;
    bool started = request.init(address, seconds, seconds);
    if (started) {
        request.addHttpHeader(header);
        request.addHttpHeader(QStringLiteral("GData-Version: 3.0"));
        started = request.send();
    }
    if (!started) {
        // Nothing would ever answer: the import fails instead of spinning on.
        qWarning().noquote() << "third contacts: the contacts request did not start:"
                             << request.getLastError();
        emit q->finishedLogin(ThirdPaltform::Failure);
    }
}

void GoogleContactsWidgetPrivate::requestFinished(bool ok, const QString& text) {
    if (!ok) {
        qDebug().noquote() << "third contacts: the contacts request failed:" << text;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    if (loggedOut) {
        emit q->finishedLogin(ThirdPaltform::Success);
        return;
    }
    const long status = request.getResponseCode();
    if (!thirdcontacts::isSuccessStatus(status)) {
        // A refused token is no empty address book.
        qDebug().noquote() << "third contacts: the contacts request was answered with HTTP status" << status;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    emit q->finishedLogin(parseResponse(thirdcontacts::prepareGoogleAnswer(text)) ? ThirdPaltform::Success
                                                                                  : ThirdPaltform::Failure);
}

bool GoogleContactsWidgetPrivate::parseResponse(const thirdcontacts::PreparedAnswer& answer) {
    QString error;
    collector.ownName = thirdcontacts::ownAddress();
    if (!thirdcontacts::parseGoogleFeed(answer, collector, &error)) {
        qDebug().noquote() << error + ", Google contacts's repsonse parse fail.";
        return false;
    }
    succeeded = true;
    return true;
}

// --- GoogleContactsWidget -------------------------------------------------------------------

GoogleContactsWidget::GoogleContactsWidget(QWidget* parent) : kvWidget(parent) {
    qRegisterMetaType<ThirdPaltform::ThirdPaltformError>("ThirdPaltform::ThirdPaltformError");
    d = std::make_shared<GoogleContactsWidgetPrivate>(this);
    m_titleBar = thirdcontacts::buildWindow(this, d->view, tr("导入联系人"));
    d->overlay->raise();
    retranslate();
}

GoogleContactsWidget::~GoogleContactsWidget() {
    // The view goes with the window's children, after the private part: nothing it still
    // reports may reach that part.
    QObject::disconnect(d->view, nullptr, this, nullptr);
    QObject::disconnect(&d->request, nullptr, this, nullptr);
}

void GoogleContactsWidget::init() {
    d->initData();
    d->initWebEngine();
}

int GoogleContactsWidget::execIt() {
    d->view->load(QUrl(d->getOAuthUrl(), QUrl::TolerantMode));
    d->startTimer();
    return exec();
}

QList<Im::FriendImportInfo>& GoogleContactsWidget::getContacts() {
    return d->collector.contacts;
}

bool GoogleContactsWidget::success() {
    return d->succeeded;
}

bool GoogleContactsWidget::userClose() {
    return d->userClosed;
}

QString GoogleContactsWidget::errorString() {
    return d->errorText;
}

void GoogleContactsWidget::userLogout() {
    d->loggedOut = true;
    d->request.cancelRequest();
}

void GoogleContactsWidget::retranslate() {
    setWindowTitle(tr("Korvani"));
}

void GoogleContactsWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != d->timerId) {
        kvWidget::timerEvent(event);
        return;
    }
    d->stopTimer();
    d->errorText = tr("登录超时");
    emit finishedLogin(ThirdPaltform::LoginTimeout);
}

void GoogleContactsWidget::closeEvent(QCloseEvent* event) {
    if (!d->succeeded) d->userClosed = true;
    kvWidget::closeEvent(event);
}

void GoogleContactsWidget::showEvent(QShowEvent*) {
    m_titleBar->title()->setText(tr("导入联系人"));
}

void GoogleContactsWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
