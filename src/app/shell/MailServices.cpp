/*
 * Sends mail and fetches invitation texts through the web service, and opens a filled-in compose
 * page or the local mail program instead when asked. The three services are built alike: a single
 * instance owns one action, hands it the current container and itself as callback before each
 * request, and returns at once whether the request was accepted. The real outcome comes later
 * through the callback, which turns it into a signal. The two compose routes have no callback;
 * their return value only tells whether the link could be opened.
 */
#include "app/shell/MailServices.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QPair>
#include <QUrl>
#include <QVector>

#include "app/shell/GuiCommon.h"
#include "app/shell/AppServices.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"

const char* const EmailService::kWebMailHostParam = "WebMailHost";
const char* const EmailService::kDefaultWebMailHost = "mail.google.com";

// Keeps the action as a member, so that it is still there when the callback comes after the
// request call has returned.
class EmailServicePrivate {
public:
    explicit EmailServicePrivate(EmailService* q) : q(q) {}

    EmailService* q;
    CMailAction action;
};

class GetUserInviteContentServicePrivate {
public:
    explicit GetUserInviteContentServicePrivate(GetUserInviteContentService* q) : q(q) {}

    GetUserInviteContentService* q;
    CGetUserInviteContentV2Action action;
};

class SendGeneralEmailServicePrivate {
public:
    explicit SendGeneralEmailServicePrivate(SendGeneralEmailService* q) : q(q) {}

    SendGeneralEmailService* q;
    CSendGeneralAction action;
};

namespace {

// The application's container, or null outside the application (before the web service
// exists, the actions refuse every request).
IConfDataContainer* appContainer() {
    // Looked up for each request and not cached, because the services are process-wide objects
    // that can outlive the application object.
    return AppServices::runningContainer();
}

// Before every request: the application's container, and the service as the callback.
template <class Action, class Callback>
void prepare(Action& action, Callback* callback) {
    // Set again each time, so an action first used before the application was ready picks up the
    // container later.
    action.SetDataContainer(appContainer());
    action.SetCallback(callback);
}

// A query whose values are percent-encoded whole (UTF-8, every byte but the unreserved
// ones), so that no "&", "#", "=" or "+" in a subject or body can end a value or add a
// parameter. A null value gives the key alone.
QString encodedQuery(const QVector<QPair<const char*, QString>>& items) {
    QByteArray query;
    for (const auto& item : items) {
        if (!query.isEmpty()) query += '&';
        query += item.first;
        // Null and empty differ here: {"to", null}, {"su", ""}, {"body", "A&B"} becomes
        // "to&su=&body=A%26B". Keys are written unencoded and must therefore be plain ASCII
        // without reserved characters.
        if (!item.second.isNull()) query += '=' + QUrl::toPercentEncoding(item.second);
    }
    return QString::fromLatin1(query);
}

QUrl composeUrl(const QString& scheme, const QString& host, const QString& path, const QString& query) {
    QUrl url;
    url.setScheme(scheme);
    // A mailto link has no host part, so an empty host is left unset.
    if (!host.isEmpty()) url.setHost(host);
    url.setPath(path);
    // The query arrives already encoded. Strict mode takes it that way, so "%26" stays "%26" and
    // is not encoded a second time.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// Empty texts are sent as they are; an unset one would reach the service as absent.
QString orEmpty(const QString& text) {
    // The difference matters in encodedQuery, where a null value loses its "=". After
    // toStdWString, null and empty are the same empty string.
    return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

EmailService* EmailService::instance() {
    // Made on first use and destroyed at process exit, after the application object, which lives
    // inside korvaniMain.
    static EmailService service;
    return &service;
}

EmailService::EmailService() : d(new EmailServicePrivate(this)) {}

EmailService::~EmailService() {
    delete d;
}

// True means the request was queued, not that the mail was sent; that follows in
// sgl_sendEmailByWebServiceResult. Without a container or a recipient nothing is requested, no
// signal follows, and the result is false.
bool EmailService::sendEmailByWebService(const QString& sendTo, const QString& subject,
                                         const QString& information) {
    prepare(d->action, this);
    IConfDataContainer* container = appContainer();
    bool queued = false;
    if (container && !sendTo.isEmpty()) {
        // The mail is tied to the room that is current at this moment, so the caller must ask
        // while that room is still set.
        const uint32_t roomId = container->GetCurrentRoom().RoomID;
        int standardMinutes = 0;
        int daylightSeconds = 0;
        GuiCommon::getTimeZoneInfo(standardMinutes, daylightSeconds);
        // Named strings, because the action takes raw pointers: each buffer must live until
        // SendEMail has returned.
        const std::wstring to = sendTo.toStdWString();
        const std::wstring subjectText = orEmpty(subject).toStdWString();
        const std::wstring informationText = orEmpty(information).toStdWString();
        const std::wstring zone = GuiCommon::emailTimeZoneInfo().toStdWString();
        queued = d->action.SendEMail(to.c_str(), subjectText.c_str(), informationText.c_str(), roomId,
                                     standardMinutes, daylightSeconds, zone.c_str());
    }
    if (!queued) qDebug().noquote() << "email send fail:" << sendTo;
    return queued;
}

bool EmailService::sendEmailByGmail(const QString& subject, const QString& body) {
    // The parameter replaces the host name alone; scheme, path and query keys stay fixed, so a
    // configured host must understand the same link.
    const QString host = GuiCommon::appCustomParam(kWebMailHostParam, QLatin1String(kDefaultWebMailHost));
    // "to" is deliberately null and yields the bare key, leaving the recipient to the user.
    // Subject "Hi all" with an empty body ends the query in "to&su=Hi%20all&body=".
    const QUrl url = composeUrl(QStringLiteral("https"), host, QStringLiteral("/mail/u/0/"),
                                encodedQuery({{"view", QStringLiteral("cm")},
                                              {"fs", QStringLiteral("1")},
                                              {"tf", QStringLiteral("1")},
                                              {"to", QString()},
                                              {"su", orEmpty(subject)},
                                              {"body", orEmpty(body)}}));
    // True says that a program took the link, not that a mail was written or sent.
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qDebug().noquote() << "EmailService::sendEmailByGmail lanuch gmail failed. Request data:"
                           << url.toString(QUrl::FullyEncoded);
    return opened;
}

bool EmailService::sendEmailByLocalEmailBox(const QString& subject, const QString& body) {
    // Empty host and path give "mailto:?subject=...&body=...", a draft without a recipient.
    const QUrl url = composeUrl(QStringLiteral("mailto"), QString(), QString(),
                                encodedQuery({{"subject", orEmpty(subject)}, {"body", orEmpty(body)}}));
    return QDesktopServices::openUrl(url);
}

void EmailService::OnSendEmailResult(long result) {
    // Zero is the only success code; other codes are reduced to false, so receivers cannot tell
    // failures apart.
    emit sgl_sendEmailByWebServiceResult(result == 0);
}

GetUserInviteContentService* GetUserInviteContentService::instance() {
    static GetUserInviteContentService service;
    return &service;
}

GetUserInviteContentService::GetUserInviteContentService()
    : d(new GetUserInviteContentServicePrivate(this)) {}

GetUserInviteContentService::~GetUserInviteContentService() {
    delete d;
}

bool GetUserInviteContentService::GetUserInviteContent(const QString& email, const QString& type,
                                                       const QString& userId, QString venderSign) {
    prepare(d->action, this);
    const std::wstring sign = orEmpty(venderSign).toStdWString();
    const std::wstring address = orEmpty(email).toStdWString();
    const std::wstring templateName = orEmpty(type).toStdWString();
    const std::wstring user = orEmpty(userId).toStdWString();
    // The action expects the sign first, then address, template and user, while this method takes
    // the sign last. All four are wide strings, so a swapped pair would still compile.
    return d->action.GetUserInviteContent(sign.c_str(), address.c_str(), templateName.c_str(), user.c_str());
}

void GetUserInviteContentService::OnGetUserInviteContentV2Result(long result, std::string content) {
    // The content is read as UTF-8 and passed on after a failure too, so receivers must test the
    // flag first.
    emit sgl_getUserInviteContentResult(result == 0, QString::fromStdString(content));
}

SendGeneralEmailService* SendGeneralEmailService::instance() {
    static SendGeneralEmailService service;
    return &service;
}

SendGeneralEmailService::SendGeneralEmailService() : d(new SendGeneralEmailServicePrivate(this)) {}

SendGeneralEmailService::~SendGeneralEmailService() {
    delete d;
}

// No recipient check is made here, unlike sendEmailByWebService; the action alone decides whether
// the request is accepted. The parameters go through as the JSON text given, without being parsed.
bool SendGeneralEmailService::SendGeneralEmail(const QString& sendTo, const QString& type,
                                               const QString& subject, const QString& paramJson) {
    prepare(d->action, this);
    const std::wstring to = orEmpty(sendTo).toStdWString();
    const std::wstring templateName = orEmpty(type).toStdWString();
    const std::wstring subjectText = orEmpty(subject).toStdWString();
    const std::wstring params = orEmpty(paramJson).toStdWString();
    return d->action.SendGeneralEmail(to.c_str(), templateName.c_str(), subjectText.c_str(), params.c_str());
}

void SendGeneralEmailService::OnSendGeneralEmailResult(long result, std::string text) {
    // The text goes along with either outcome, so it can accompany a false flag.
    emit sgl_sendGeneralEmailResult(result == 0, QString::fromStdString(text));
}
