// The private part of the application object: what it owns and the helpers of its start-up,
// state switching and shutdown. Main thread only.
#pragma once

#include <QString>
#include <memory>

#include "app/hub/HubRecords.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/KorvaniSeams.h"
#include "app/windows/WindowFactory.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfDataContainer.h"
#include "core/container/ConfEventSink.h"

class CWebService;
class IMeetingManager;
class KorvaniApp;
class KorvaniShellServices;
class MeetingProcess;
class KVSystemTray;
class UpgradeImpl;
class WebUrlMeet;
namespace platform {
class QtMainThreadPost;
class MainThreadPost;
}  // namespace platform

class KorvaniAppPrivate {
public:
    KorvaniAppPrivate(KorvaniApp* owner, const WindowFactory& windows, const KorvaniSeams& seams);
    virtual ~KorvaniAppPrivate();
    KorvaniAppPrivate(const KorvaniAppPrivate&) = delete;
    KorvaniAppPrivate& operator=(const KorvaniAppPrivate&) = delete;

    // The windows and the services of the window table, made once the application object
    // holds this private part, so that what they call of the application (through kvApp or
    // the shell services) finds it.
    void createWindows();

    void loadConfig();
    bool initFrameWork();
    bool initWebservice();
    void initAudioVideoDeviceCom();
    // Tells the user once at start when the configuration names no server at all.
    void tellWhenNoServiceIsSetUp();
    void releaseFramework();
    void initUI();
    void initMainUI();
    void initImpl();
    static void registerMetaTypes();

    // The application's style sheet: the widget kit's rules, then "QTKorvani.qss".
    void loadStyleSheet();
    // What follows the start-up upgrade check: the pending web link, else the welcome page
    // with automatic login, once.
    void afterStartupCheck();
    // The start-up upgrade check in a nested event loop; false when the program must end
    // (the installer was opened or SIGTERM arrived).
    bool runStartupCheck();

    void welcome(IWelcomeContainer::Page page, bool autoLogin, bool afterLogout);
    void uiStatusChangeOfNormal(const StatusChange& status);
    void uiStatusChangeOfWelcome(const StatusChange& status);
    void uiStatusChangeOfMeeting(const StatusChange& status);
    void uiStatusChangeOfJoinMeeting(const StatusChange& status);
    void uiStatusChangeOfThirdLogin(const StatusChange& status);

    // The configuration as the container hands it out (the own one before the core starts).
    IConfConfig* confConfig();
    void trace(const char* step);
    void quit();

    // Seams first: the members below use them while they are built.
    // The program's window table (not owned).
    const WindowFactory& windows;
    KorvaniSeams seams;
    // Installed as the shell of the contact client, the device client and the widget kit
    // before anything else is built, and uninstalled after everything else is gone.
    std::unique_ptr<KorvaniShellServices> shellServices;
    // The main-thread hand-off of the core and the framework, and the one it replaced.
    std::unique_ptr<platform::QtMainThreadPost> mainThreadPost;
    platform::MainThreadPost* previousPost = nullptr;

    KorvaniApp* app;
    IComponentFactory* factory = nullptr;
    CConfConfig config;
    CConfDataContainer container;
    CConfEventSink eventSink;
    // Stopped and deleted after the container is released.
    std::unique_ptr<CWebService> webService;
    std::unique_ptr<IDocImpl> docImpl;
    std::unique_ptr<ILoginImpl> loginImpl;
    // The meeting flow, which owns the meeting manager and the meeting service.
    std::unique_ptr<MeetingProcess> process;
    bool loggedIn = false;
    KVSignalerGuard guard;
    bool loginOnce = true;
    bool firstLoadingMeetingList = true;
    IMainUi* mainUi = nullptr;
    IWelcomeContainer* welcomeDlg = nullptr;
    IJoinMeetingDialog* joinDialog = nullptr;
    KVSystemTray* tray = nullptr;
    IT5StartMeetingUI* t5StartMeetingUi = nullptr;
    // The meeting flow's meeting manager, not owned; null when the window table makes none.
    IMeetingManager* meetingManager = nullptr;
    // The web-link handler; it is given the login service and listens once a network is up.
    std::unique_ptr<WebUrlMeet> webUrlMeet;
    QString webLink;
    IAboutUI* aboutUi = nullptr;
    bool quitForInstall = false;
    // The start-up upgrade check is waiting in its nested loop.
    bool inStartupCheck = false;
    std::unique_ptr<UpgradeImpl> upgrade;
};
