// The least of each window and service that the shell creates through its window table,
// until the real one lands in its own library: labelled windows and services that record
// every call they receive (Journal) and do what the shell relies on. Main thread only.
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "app/windows/WindowFactory.h"

class QLabel;
class QStackedWidget;

namespace standin {

// Fills `table` with the stand-ins (every entry this file offers).
void fillWindowFactory(WindowFactory& table);

// What the pre-login dialogs share: a titled window with a close button that runs the close
// function.
template <typename Interface>
class WelcomeDialog : public QWidget, public Interface {
public:
    explicit WelcomeDialog(const char* name);
    QWidget* widget() override { return this; }
    void init() override;
    void activeShow() override;
    void close() override;
    void setCloseFunc(std::function<void()> func) override;

    // What the close button does.
    void clickClose();

protected:
    void record(const std::string& call) const;

private:
    std::string name_;
    std::function<void()> closeFunc_;
};

class MainUi : public QWidget, public IMainUi {
    Q_OBJECT

public:
    MainUi();
    QWidget* widget() override { return this; }
    void init() override;
    void setDocImpl(IDocImpl* docImpl) override;
    void setLoginImpl(ILoginImpl* loginImpl) override;
    void setMeetingImpl(MeetingImpl* meetingImpl) override;
    void setSystemTray(KVSystemTray* tray) override;
    void showIt() override;
    void activeShow() override;
    void hideChildWidget() override;
    void switchToLinkmanlist() override;
    // The stand-in holds no lists: nothing to empty, nothing journalled.
    void clearListData() override {}

private slots:
    // The start button: a start request for an instant meeting.
    void onStart();
    // The join button: the join state.
    void onJoin();
};

// Pages 0 welcome, 1 login, 2 join; the start page lives in the configuration's "UI" section
// (in memory).
class WelcomeContainer : public WelcomeDialog<IWelcomeContainer> {
    Q_OBJECT

public:
    WelcomeContainer();
    void setLoginImpl(ILoginImpl* loginImpl) override;
    void setSystemTray(KVSystemTray* tray) override;
    Page pageInConfig() override;
    void switchPage(Page page) override;
    void tryAutoLogin() override;
    int currentPage() const;

private slots:
    // A click on the tray icon brings the dialog forward while it is shown.
    void onTrayClicked();

private:
    QStackedWidget* pages_;
};

class JoinMeetingDialog : public WelcomeDialog<IJoinMeetingDialog> {
    Q_OBJECT

public:
    JoinMeetingDialog();
};

class AboutUI : public QWidget, public IAboutUI {
    Q_OBJECT

public:
    AboutUI();
    QWidget* widget() override { return this; }
    // The product name, a space and the configured version.
    void initUI() override;

private:
    QLabel* version_;
};

// Emits sig_systemSettingShowed(false) when shown and (true) when it closes.
class SystemSettingUI : public QDialog, public ISystemSettingUI {
    Q_OBJECT

public:
    SystemSettingUI();
    QWidget* widget() override { return this; }
    void init(bool fromMeeting) override;
    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// writeConfig stores the login settings; logout emits sig_logoutResponse(true, autoLogin).
class LoginImpl : public ILoginImpl {
public:
    LoginImpl();
    void init() override;
    void thirdLogin(QString email, QString firstName, QString lastName, QString locale,
                    int accountType) override;
    // Records the user only: the password never reaches the journal or the log.
    bool writeConfig(const QString& user, const QString& password) override;
    void logout(bool autoLogin) override;
};

// Runs nothing: the sign-in ends as if the user had closed the window.
class KVThirdLoginWidget : public QWidget, public IKVThirdLoginWidget {
    Q_OBJECT

public:
    KVThirdLoginWidget();
    QWidget* widget() override { return this; }
    void setLoginType(LoginType type) override;
    void init() override;
    void execIt() override;
    bool success() override { return false; }
    bool userClose() override { return true; }
    QString errorString() override { return QString(); }
    ThirdLoginInfo getLoginInfo() override { return ThirdLoginInfo(); }

signals:
    void finishedLogin();
};

class DocImpl : public IDocImpl {
public:
    DocImpl();
    void init() override;
};

}  // namespace standin
