// The welcome window before sign-in: the welcome, sign-in and join pages on the welcome frame,
// the start page remembered as "StartPage", the tray's pre-sign-in entries while it is shown,
// and a busy overlay during a sign-in. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/windows/MainWindows.h"
#include "ui/main/WelcomeBaseDlg.h"

class KVSystemTray;
class LoginImpl;
struct UiMainMade;
class WelcomeContainerPrivate;

class WelcomeContainer : public WelcomeBaseDlg, public IWelcomeContainer {
    Q_OBJECT

public:
    // The sign-in service comes from what the window table `made`.
    explicit WelcomeContainer(QWidget* parent = nullptr, std::shared_ptr<const UiMainMade> made = nullptr);
    ~WelcomeContainer() override;

    // IWelcomeContainer
    QWidget* widget() override { return this; }
    void init() override;
    void activeShow() override { WelcomeBaseDlg::activeShow(); }
    void close() override { WelcomeBaseDlg::close(); }
    void setCloseFunc(std::function<void()> func) override { WelcomeBaseDlg::setCloseFunc(std::move(func)); }
    // The application's hand-over: the table's sign-in service when it is the one handed,
    // else none.
    void setLoginImpl(ILoginImpl* loginImpl) override;
    // Hands the sign-in service to the sign-in page.
    void setLoginImpl(LoginImpl* loginImpl);
    void setSystemTray(KVSystemTray* tray) override;
    Page pageInConfig() override;
    void switchPage(Page page) override;
    void tryAutoLogin() override;

    void uninit() override;
    void onEnterKey() override;
    Page curPage() const;
    // True while the busy overlay spins.
    bool isLoading() const;
    // What makes a tray click leave the window alone (a meeting runs or is being prepared);
    // the default asks the container and the meeting manager.
    void setMeetingBusy(std::function<bool()> busy);

public slots:
    void skipToLoginPage();
    void skipToJoinMeetingPage();
    void activeContainer();
    void finishLoading();
    void slot_loginImSucess(bool ok);
    void slot_meeting_begin();
    void slot_loginResponse(bool ok, QString message, bool thirdLogin);

private:
    friend class WelcomeContainerPrivate;
    std::shared_ptr<WelcomeContainerPrivate> d;
};
