// The application object: a QApplication that owns, for the life of the process, the
// conference core's configuration, data container and event sink, the web-service client,
// the login and document services and the top-level windows. It runs the start-up sequence
// (init), the user-interface state machine (its slots) and the shutdown (its destructor).
// The windows reach it through kvApp; the shell's own pieces through the narrower
// AppServices. Main thread only.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

#include "app/hub/HubRecords.h"
#include "app/shell/AppServices.h"
#include "app/shell/KorvaniSeams.h"

class CConfEventSink;
class CWebService;
class IConfDataContainer;
class ILoginImpl;
class IMainUi;
class IMeetingManager;
class KVSystemTray;
class KorvaniAppPrivate;
class MeetingProcess;
class QWidget;
class UpgradeImpl;
class WebUrlMeet;
struct WindowFactory;

class KorvaniApp : public QApplication, public AppServices {
    Q_OBJECT

public:
    // The first argument, when given, is a web link; it is kept, never logged.
    // `windows` (not owned) outlives the application object.
    KorvaniApp(int& argc, char** argv, const WindowFactory& windows,
               const KorvaniSeams& seams = KorvaniSeams{});
    // The shutdown: saves the configuration and releases the framework and the core.
    ~KorvaniApp() override;

    // The start-up sequence; false when the event loop must not run.
    bool init();
    // Application name and the hub wiring; called by init.
    void initApp();

    IConfDataContainer* getContainer() override;
    // The meeting flow's meeting manager; null while there is none.
    IMeetingManager* getMeetingManager() override;
    // The meeting flow, which holds the meeting service.
    MeetingProcess* getMeetingProcess();
    // Null until the framework has started.
    CWebService* getWebService() override;
    CConfEventSink* getEventSink() override;
    IMainUi* getMainUi();
    QWidget* getAboutUI() override;
    QWidget* getJoinMeetingDialog();
    ILoginImpl* getLoginimpl() override;
    // The web-link handler, alive as long as the application object.
    WebUrlMeet* getWebUrlMeet();
    KVSystemTray* getSystemTray() override;
    bool isLogin() const override;
    bool isFirstLoadingMeetingList();
    void setFirstLoadingMeetingList(bool first);

    // The number of queued message boxes, passed to the tray.
    void messageBoxCountChange(int count) override;
    // A web link signs in by itself: the end of the start-up check does not open the welcome
    // page with automatic login as well.
    void resetLoginOnce() override;
    // A click on the tray icon, or a later start of the client: brings the right window
    // forward.
    void onClickOnDock();

    // The upgrade controller, made on first use.
    UpgradeImpl* getUpgradeImpl();
    // Starts an upgrade check from the check-for-updates window; the tray icon is hidden
    // until the check ends.
    void checkUpgrade();
    // The installer package was opened: the start-up check ends the start-up, otherwise the
    // program quits through its normal path.
    void macInstallQuit() override;

public slots:
    void slot_ui_statusChange(const StatusChange& status);
    void slot_loginResponse(bool success, QString message, bool third);
    void slot_loginImSucess(bool success);
    void slot_logoutResponse(bool success, bool autoLogin);
    void slot_systemUserQuitApp();
    void slot_systemTrayMenuShow(bool isShow);
    void slot_lastWindowClosed();
    void slot_networkchange(int state);

private:
    friend class KorvaniAppPrivate;
    std::shared_ptr<KorvaniAppPrivate> d;
};

// The running application object.
#define kvApp (static_cast<KorvaniApp*>(QCoreApplication::instance()))
