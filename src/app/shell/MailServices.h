// The mail and invitation-text services of the contacts user interface, each owning one
// web-service action of the conference core: EmailService (an invitation mail sent by the
// web service, and a mail prepared in the web-mail compose page or the desktop's mail
// program), GetUserInviteContentService (the text of an invitation mail) and
// SendGeneralEmailService (a mail from one of the service's templates). Each is one object
// for the process, made on first use and living on the main thread, where requests are made;
// the web service's answer arrives on its worker thread, which only converts it and emits the
// service's signal (receivers on the main thread get it queued). A request's true means
// queued; its signal's first argument is true when the result code is 0.
#pragma once

#include <QObject>
#include <QString>

#include "core/actions/MailWebServiceAction.h"

class EmailServicePrivate;
class GetUserInviteContentServicePrivate;
class SendGeneralEmailServicePrivate;

class EmailService : public QObject, public IMailActionCallBack {
    Q_OBJECT

public:
    // The setting that names the web-mail host, and its default.
    static const char* const kWebMailHostParam;
    static const char* const kDefaultWebMailHost;

    // Made on first use (also under concurrent first calls), destroyed when the process ends.
    static EmailService* instance();
    ~EmailService() override;

    // Queues the invitation mail with the current room of the application's container; true
    // when it was queued. False, "email send fail:" logged, for an empty recipient or when
    // the web service cannot take it.
    bool sendEmailByWebService(const QString& sendTo, const QString& subject, const QString& information);
    // Opens the web-mail compose page with the subject and body; true when it opened.
    bool sendEmailByGmail(const QString& subject, const QString& body);
    // Opens a "mailto:" address with the subject and body; true when it opened.
    bool sendEmailByLocalEmailBox(const QString& subject, const QString& body);

    // The web service's answer, on its worker thread.
    void OnSendEmailResult(long result) override;

signals:
    void sgl_sendEmailByWebServiceResult(bool res);

private:
    EmailService();
    friend class EmailServicePrivate;
    EmailServicePrivate* d;
};

class GetUserInviteContentService : public QObject, public IGetUserInviteContentV2Callback {
    Q_OBJECT

public:
    static GetUserInviteContentService* instance();
    ~GetUserInviteContentService() override;

    // Queues the request; the application key (`venderSign`, from its setting) goes first to
    // the action and is never logged. True when queued.
    bool GetUserInviteContent(const QString& email, const QString& type, const QString& userId,
                              QString venderSign);

    void OnGetUserInviteContentV2Result(long result, std::string content) override;

signals:
    void sgl_getUserInviteContentResult(bool res, QString content);

private:
    GetUserInviteContentService();
    GetUserInviteContentServicePrivate* d;
};

class SendGeneralEmailService : public QObject, public ISendGeneralEmailCallback {
    Q_OBJECT

public:
    static SendGeneralEmailService* instance();
    ~SendGeneralEmailService() override;

    // Queues the template mail; true when queued.
    bool SendGeneralEmail(const QString& sendTo, const QString& type, const QString& subject,
                          const QString& paramJson);

    void OnSendGeneralEmailResult(long result, std::string text) override;

signals:
    void sgl_sendGeneralEmailResult(bool res, QString content);

private:
    SendGeneralEmailService();
    SendGeneralEmailServicePrivate* d;
};
