// The welcome window before sign-in: the welcome, sign-in and join pages on the welcome frame,
// the start page remembered as "StartPage", the tray's pre-sign-in entries while it is shown,
// and a busy overlay during a sign-in. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/windows/MainWindows.h"
#include "ui/main/WelcomeBaseDlg.h"

class KVSystemTray;
class WelcomeContainerPrivate;

class WelcomeContainer : public WelcomeBaseDlg, public IWelcomeContainer {
    Q_OBJECT

public:
    explicit WelcomeContainer(QWidget* parent = nullptr);
    ~WelcomeContainer() override;

    // IWelcomeContainer
    QWidget* widget() override { return this; }
    void init() override;
    void activeShow() override { WelcomeBaseDlg::activeShow(); }
    void close() override { WelcomeBaseDlg::close(); }
    void setCloseFunc(std::function<void()> func) override { WelcomeBaseDlg::setCloseFunc(std::move(func)); }
    void setLoginImpl(ILoginImpl* loginImpl) override;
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
