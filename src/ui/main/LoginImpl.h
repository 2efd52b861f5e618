// The sign-in service: account and Google/Facebook sign-in through the core's two login
// actions, the login record, and sign-out. Results reach the hub as sig_loginResponse and
// sig_logoutResponse. Main thread, except OnActionResult (the web-service worker).
#pragma once

#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

#include "app/windows/MainWindows.h"
#include "core/actions/IAction.h"

class CWebService;
class IConfDataContainer;
class LoginImplPrivate;
class QWidget;

class LoginImpl : public QObject, public ILoginImpl, public IActionNotify {
    Q_OBJECT

public:
    // What sign-out asks of the rest of the application; each may be empty.
    struct Shell {
        std::function<void()> closeMeeting;    // close flag set, meeting window closed
        std::function<void()> imLogout;        // contacts service sign-out (device 3, type 1)
        std::function<void()> clearMainLists;  // the main window's lists emptied
        // The user told that the password to remember could not be kept.
        std::function<void()> passwordNotKept;
    };

    explicit LoginImpl(QObject* parent = nullptr);
    ~LoginImpl() override;

    // Takes the container and web service of the application object.
    void init() override;
    // The same with the collaborators given (borrowed, outliving the service).
    void init(IConfDataContainer* container, CWebService* service, Shell shell);

    void normalLogin(const QString& user, const QString& password);
    void executeLogin();
    bool writeConfig(const QString& user, const QString& password);
    QPair<QString, QString> getLoginparam();
    void thirdLogin(QString email, QString firstName, QString lastName, QString locale,
                    int accountType) override;
    void logout(bool keepCredentials) override;

    void OnActionResult(int result, uint32_t actionType) override;

    // Queues the notice that no credential store runs, so no password is remembered; centred
    // on `over` (may be null).
    static void tellPasswordNotKept(QWidget* over);

private:
    friend class LoginImplPrivate;
    std::shared_ptr<LoginImplPrivate> d;
};
