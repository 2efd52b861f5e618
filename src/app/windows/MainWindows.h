// What the application shell needs of the main window, the pre-login dialogs, the login and
// document services and the About dialog, which are built in a later library that links this
// one. Signals go through each window's QObject (string connections). Main thread only.
#pragma once

#include <QString>

#include <functional>

#include "app/hub/CSubject.h"

class KVSystemTray;
class MeetingImpl;
class QWidget;
class IDocImpl;
class ILoginImpl;

// The main window, shown after login.
class IMainUi {
public:
    virtual ~IMainUi() = default;
    virtual QWidget* widget() = 0;
    // Sets up the pages and the tray menu connections.
    virtual void init() = 0;
    virtual void setDocImpl(IDocImpl* docImpl) = 0;
    virtual void setLoginImpl(ILoginImpl* loginImpl) = 0;
    virtual void setMeetingImpl(MeetingImpl* meetingImpl) = 0;
    virtual void setSystemTray(KVSystemTray* tray) = 0;
    // The first show after a login.
    virtual void showIt() = 0;
    // Shows, restores from minimised and activates the window.
    virtual void activeShow() = 0;
    virtual void hideChildWidget() = 0;
    virtual void switchToLinkmanlist() = 0;
    // Empties the meeting and contact lists (at sign-out).
    virtual void clearListData() = 0;
};

// Base of the pre-login dialogs.
class IWelcomeBaseDlg {
public:
    virtual ~IWelcomeBaseDlg() = default;
    virtual QWidget* widget() = 0;
    virtual void init() = 0;
    virtual void activeShow() = 0;
    // Runs the dialog's uninit and closes it.
    virtual void close() = 0;
    // The action of its close button; the default does nothing.
    virtual void setCloseFunc(std::function<void()> func) = 0;
};

// The pre-login dialog with its welcome, login and join pages.
class IWelcomeContainer : public IWelcomeBaseDlg {
public:
    enum Page { Welcome = 0, Login = 1, Join = 2 };

    virtual void setLoginImpl(ILoginImpl* loginImpl) = 0;
    virtual void setSystemTray(KVSystemTray* tray) = 0;
    // The start page stored in the configuration; any other value gives Welcome.
    virtual Page pageInConfig() = 0;
    // Shows and activates the page and stores it as the start page.
    virtual void switchPage(Page page) = 0;
    // Shows the login page and starts its automatic login with the stored account.
    virtual void tryAutoLogin() = 0;
};

// The join dialog used while logged in.
class IJoinMeetingDialog : public IWelcomeBaseDlg {};

// The login service.
class ILoginImpl : public CSubject {
public:
    virtual void init() = 0;
    // The result arrives as KVSignaler::sig_loginResponse with `third` true.
    virtual void thirdLogin(QString email, QString firstName, QString lastName, QString locale,
                            int accountType) = 0;
    // Makes `user` the only remembered account and the last user name, with `password`
    // (UTF-8), as an account of the service's own, and stores the login settings; true.
    virtual bool writeConfig(const QString& user, const QString& password) = 0;
    // Signs out (closing a running meeting window first) and reports sig_logoutResponse.
    virtual void logout(bool autoLogin) = 0;
};

// What a Google or Facebook sign-in brought.
struct ThirdLoginInfo {
    QString email;
    QString firstName;
    QString lastName;
    QString locale;
    int accountType = 0;
};

// The Google or Facebook sign-in window; its signal is finishedLogin().
class IKVThirdLoginWidget {
public:
    enum LoginType { Google = 0, Facebook = 1 };

    virtual ~IKVThirdLoginWidget() = default;
    virtual QWidget* widget() = 0;
    virtual void setLoginType(LoginType type) = 0;
    virtual void init() = 0;
    // Loads the provider's page and runs the window modally until the sign-in ends.
    virtual void execIt() = 0;
    virtual bool success() = 0;
    virtual bool userClose() = 0;
    virtual QString errorString() = 0;
    virtual ThirdLoginInfo getLoginInfo() = 0;
};

// The document service.
class IDocImpl {
public:
    virtual ~IDocImpl() = default;
    virtual void init() = 0;
};

// The About dialog.
class IAboutUI {
public:
    virtual ~IAboutUI() = default;
    virtual QWidget* widget() = 0;
    // Sets the version label.
    virtual void initUI() = 0;
};
