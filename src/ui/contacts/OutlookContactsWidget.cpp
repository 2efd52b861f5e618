#include "ui/contacts/OutlookContactsWidget.h"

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
#include "ui/contacts/OutlookContactsWidgetPrivate.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/contacts/ThirdContactsWindow.h"
#include "ui/main/UiMainShell.h"

using thirdcontacts::fill;

// --- OutlookContactsWidgetPrivate -----------------------------------------------------------

OutlookContactsWidgetPrivate::OutlookContactsWidgetPrivate(OutlookContactsWidget* q)
    : q(q), view(new KVWebEngineView(q)), overlay(new KVLoadingWidget(q, true, true)) {
    collector.loggedOut = &loggedOut;
}

QString OutlookContactsWidgetPrivate::redirectUrl() const {
    return GuiCommon::convert2QString(entry.RedirectUrl);
}

QString OutlookContactsWidgetPrivate::resultUrl() const {
    return GuiCommon::convert2QString(entry.ResultUrl);
}

void OutlookContactsWidgetPrivate::initData() {
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    if (!config || !config->ReadThirdContacts(L"Outlook", entry))
        qWarning().noquote() << "third contacts: no \"Outlook\" entry in third_config.xml";
    thirdcontacts::applyBodyLimit(request);
    contactsRequested = false;
    accessToken.clear();
    loggedOut = false;
    finished = false;
    collector.contacts.clear();
    collector.collected.clear();
}

void OutlookContactsWidgetPrivate::initWebEngine() {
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

QString OutlookContactsWidgetPrivate::getOAuthUrl() const {
    return fill(GuiCommon::convert2QString(entry.OAuthUrl), thirdcontacts::kRedirectPlaceholder,
                redirectUrl());
}

void OutlookContactsWidgetPrivate::startTimer() {
    stopTimer();
    timerId = q->startTimer(ThirdContactsSettings::current().signInTimeoutMs, Qt::CoarseTimer);
}

void OutlookContactsWidgetPrivate::stopTimer() {
    if (timerId == -1) return;
    q->killTimer(timerId);
    timerId = -1;
}

void OutlookContactsWidgetPrivate::urlChanged(const QUrl& url) {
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
    if (const std::optional<QString> code = thirdcontacts::codeOf(address, redirect)) {
        if (code->isEmpty()) {
            qDebug().noquote() << "third contacts code is empty." << thirdcontacts::withoutSecrets(address);
            return;
        }
        QString tokenAddress =
            fill(GuiCommon::convert2QString(entry.TokenUrl), thirdcontacts::kCodePlaceholder, *code);
        tokenAddress = fill(tokenAddress, thirdcontacts::kRedirectPlaceholder, redirect);
        // The redirect's own page must not report its finish as the token page's.
        view->stop();
        view->load(QUrl(tokenAddress, QUrl::TolerantMode));
        startTimer();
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

void OutlookContactsWidgetPrivate::loadStarted() {
    overlay->start();
}

void OutlookContactsWidgetPrivate::loadFinished(bool ok) {
    if (!ok || !contactsRequested) overlay->stop();
    if (accessToken.isEmpty() || contactsRequested || loggedOut) return;
    contactsRequested = true;
    overlay->start();
    requestContactsData(resultUrl());
}

void OutlookContactsWidgetPrivate::requestContactsData(const QString& address) {
    const QString header = fill(GuiCommon::convert2QString(entry.ResultRequestHeader),
                                thirdcontacts::kTokenPlaceholder, accessToken);
    const int seconds = ThirdContactsSettings::current().outlookRequestS;
    bool started = request.init(address, seconds, seconds);
    if (started) {
        request.addHttpHeader(header);
        request.addHttpHeader(QStringLiteral("Prefer: odata.track-changes"));
        request.addHttpHeader(QStringLiteral("Prefer: odata.maxpagesize=100000"));
        started = request.send();
    }
    if (!started) {
        // Nothing would ever answer: the import fails instead of spinning on.
        qWarning().noquote() << "third contacts: the contacts request did not start:"
                             << request.getLastError();
        emit q->finishedLogin(ThirdPaltform::Failure);
    }
}

void OutlookContactsWidgetPrivate::requestFinished(bool ok, const QString& text) {
    if (!ok) {
        qDebug().noquote() << "third contacts: the contacts request failed:" << text;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    if (loggedOut) {
        if (finished) emit q->finishedLogin(ThirdPaltform::Success);
        return;
    }
    const long status = request.getResponseCode();
    if (!thirdcontacts::isSuccessStatus(status)) {
        // A refused token is no empty address book.
        qDebug().noquote() << "third contacts: the contacts request was answered with HTTP status" << status;
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    if (!parseResponse(thirdcontacts::prepareOutlookAnswer(text))) {
        emit q->finishedLogin(ThirdPaltform::Failure);
        return;
    }
    if (finished) emit q->finishedLogin(ThirdPaltform::Success);
}

bool OutlookContactsWidgetPrivate::parseResponse(const thirdcontacts::PreparedAnswer& answer) {
    QString error;
    collector.ownName = thirdcontacts::ownAddress();
    thirdcontacts::OutlookPage page;
    if (!thirdcontacts::parseOutlookPage(answer, collector, page, &error)) {
        qDebug().noquote() << error + ", Outlook contacts's repsonse parse fail.";
        return false;
    }
    if (page.elements == 0 || page.nextLink.isEmpty() || loggedOut) {
        finished = true;
    } else if (!thirdcontacts::sameOrigin(page.nextLink, resultUrl())) {
        // The answer must not choose where the user's token goes.
        qWarning().noquote() << "third contacts: the next page lies outside the contacts service:"
                             << thirdcontacts::withoutSecrets(page.nextLink);
        return false;
    } else {
        requestContactsData(page.nextLink);
    }
    succeeded = true;
    return true;
}

// --- OutlookContactsWidget ------------------------------------------------------------------

OutlookContactsWidget::OutlookContactsWidget(QWidget* parent) : kvWidget(parent) {
    qRegisterMetaType<ThirdPaltform::ThirdPaltformError>("ThirdPaltform::ThirdPaltformError");
    d = std::make_shared<OutlookContactsWidgetPrivate>(this);
    m_titleBar = thirdcontacts::buildWindow(this, d->view, tr("导入联系人"));
    d->overlay->raise();
    retranslate();
}

OutlookContactsWidget::~OutlookContactsWidget() {
    // The view goes with the window's children, after the private part: nothing it still
    // reports may reach that part.
    QObject::disconnect(d->view, nullptr, this, nullptr);
    QObject::disconnect(&d->request, nullptr, this, nullptr);
}

void OutlookContactsWidget::init() {
    d->initData();
    d->initWebEngine();
}

int OutlookContactsWidget::execIt() {
    d->view->load(QUrl(d->getOAuthUrl(), QUrl::TolerantMode));
    d->startTimer();
    return exec();
}

QList<Im::FriendImportInfo>& OutlookContactsWidget::getContacts() {
    return d->collector.contacts;
}

bool OutlookContactsWidget::success() {
    return d->succeeded;
}

bool OutlookContactsWidget::userClose() {
    return d->userClosed;
}

QString OutlookContactsWidget::errorString() {
    return d->errorText;
}

void OutlookContactsWidget::userLogout() {
    d->loggedOut = true;
    d->request.cancelRequest();
}

void OutlookContactsWidget::retranslate() {
    setWindowTitle(tr("Korvani"));
}

void OutlookContactsWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() != d->timerId) {
        kvWidget::timerEvent(event);
        return;
    }
    qDebug() << "OutlookContactsWidgetPrivate::timerEvent";
    d->stopTimer();
    d->errorText = tr("登录超时");
    emit finishedLogin(ThirdPaltform::LoginTimeout);
}

void OutlookContactsWidget::closeEvent(QCloseEvent* event) {
    if (!d->succeeded) d->userClosed = true;
    kvWidget::closeEvent(event);
}

void OutlookContactsWidget::showEvent(QShowEvent*) {
    m_titleBar->title()->setText(tr("导入联系人"));
}

void OutlookContactsWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
