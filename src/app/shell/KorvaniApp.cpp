/*
 * Builds the whole client, runs its start-up and then steers which window is on screen. The
 * constructor creates the private part and the windows; init() loads the configuration, starts the
 * framework, opens the database, connects the hub and ends in either the upgrade check or the
 * no-network notice. From then on sig_ui_statusChange drives the program: slot_ui_statusChange()
 * informs the tray and the meeting process and passes each state to its own method, and login,
 * logout and third-party login emit that signal again to move on. The destructor saves the
 * settings and releases the framework before the private part deletes the windows.
 */
#include "app/shell/KorvaniApp.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include "app/shell/Focuser.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/KVDelay.h"
#include "app/shell/KVLogger.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniAppPrivate.h"
#include "app/database/KorvaniDb.h"
#include "app/shell/KorvaniShellServices.h"
#include "app/flow/MeetingCore.h"
#include "app/flow/MeetingImpl.h"
#include "app/flow/MeetingProcess.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/NetworkChecker.h"
#include "app/hub/SignalFunction.h"
#include "app/database/TblMeetingee.h"
#include "app/shell/TerminationSignal.h"
#include "app/shell/UiThreadBridge.h"
#include "app/flow/WebUrlMeet.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeImpl.h"
#include "im/ImBizService.h"
#include "im/ImTblDevice.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/wnetwork/IWNetwork.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/SecretServiceStore.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/SettingsStores.h"
#include "platform/videoview/QtVideoSurface.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "uikit/KVToast.h"
#include "webservice/WebService.h"

namespace {

// Longest web-service address list the start-up reads, in UTF-8 bytes with the terminator.
constexpr int kWebServiceAddrBytes = 1024;

// Created at most once per process; a failed creation leaves its flag false.
bool g_audioDeviceComCreated = false;
bool g_videoDeviceComCreated = false;

// A store passed in wins. The fallback is made on first need and lives until the process ends, so
// the pointer kept by the configuration stays valid.
platform::CredentialStore* credentialStore(platform::CredentialStore* given) {
    if (given) return given;
    static platform::SecretServiceStore secretService;
    return &secretService;
}

std::wstring toWide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

// The welcome state on the configured page, with no other flag.
StatusChange welcomeState() {
    StatusChange status;
    status.type = UIStatusWelcome;
    status.sub = UIStatusNone;
    return status;
}

// An empty factory gives null, so a window may be absent altogether; the methods below test for
// that before they call one.
template <typename T>
T* create(const std::function<T*()>& factory) {
    return factory ? factory() : nullptr;
}

}  // namespace

// --- KorvaniAppPrivate ------------------------------------------------------------------------

KorvaniAppPrivate::KorvaniAppPrivate(KorvaniApp* owner, const WindowFactory& windows,
                                     const KorvaniSeams& givenSeams)
    : windows(windows),
      seams(givenSeams),
      shellServices(std::make_unique<KorvaniShellServices>(owner)),
      mainThreadPost(std::make_unique<platform::QtMainThreadPost>()),
      previousPost(platform::mainThreadPost()),
      app(owner),
      config(credentialStore(givenSeams.credentials)) {
    // The previous post was read in the initialiser list, before this call replaces it, so that
    // ~KorvaniApp() can put it back. The new one is in place before the meeting process is
    // constructed.
    platform::setMainThreadPost(mainThreadPost.get());
    // Video renders show in widgets; one given no widget then converts nothing.
    platform::setVideoSurfaceFactory(&platform::createQtVideoSurface);
    process = std::make_unique<MeetingProcess>(
        windows, std::unique_ptr<MeetingCore>(seams.meetingCore ? seams.meetingCore() : nullptr));
    meetingManager = process->getMeetingManager();
    // The process-wide singletons of the shell.
    KVDelay::instance();
    MessageboxManage::instance();
    ImTblDevice::instance();
}

// The order matters: the tray needs the main window's widget as parent for its entries, and the
// meeting manager is given the tray and the device dialog, so both must exist by then.
void KorvaniAppPrivate::createWindows() {
    docImpl.reset(create(windows.docImpl));
    loginImpl.reset(create(windows.loginImpl));

    mainUi = create(windows.mainUi);
    welcomeDlg = create(windows.welcomeContainer);
    joinDialog = create(windows.joinMeetingDialog);
    // The About dialog is made below; the tray asks for it when its entry is chosen.
    tray = new KVSystemTray(mainUi ? mainUi->widget() : nullptr, windows.systemSettingUi,
                            [this] { return aboutUi; });
    t5StartMeetingUi = create(windows.t5StartMeetingUi);
    webUrlMeet = std::make_unique<WebUrlMeet>();
    if (meetingManager) {
        meetingManager->setSystemTray(tray);
        meetingManager->setT5StartMeetingUI(t5StartMeetingUi);
    }
    aboutUi = create(windows.aboutUi);
}

KorvaniAppPrivate::~KorvaniAppPrivate() {
    qDebug() << "korvaniapp private deconstructor";
    // The tray's entries belong to the main window; the tray goes first.
    delete tray;
    // Each pointer is cleared straight after its delete, so code that runs during the later
    // deletions and tests it finds null and not a dead window.
    tray = nullptr;
    delete mainUi;
    mainUi = nullptr;
    // The other top-level windows live as long as the application object, which lives
    // until the process ends.
    delete welcomeDlg;
    welcomeDlg = nullptr;
    delete joinDialog;
    joinDialog = nullptr;
    delete t5StartMeetingUi;
    t5StartMeetingUi = nullptr;
    delete aboutUi;
    aboutUi = nullptr;
    qDebug() << "korvaniapp private deconstructor finish";
}

void KorvaniAppPrivate::trace(const char* step) {
    if (seams.trace) seams.trace(step);
}

// Asks the event loop to end and returns, so callers go on to their next statement. A function in
// the seams replaces the real quit completely.
void KorvaniAppPrivate::quit() {
    if (seams.quit) {
        seams.quit();
    } else {
        QCoreApplication::quit();
    }
}

// Falls back to the own configuration while the container holds none, for example after a failed
// start, so callers always get a usable pointer.
IConfConfig* KorvaniAppPrivate::confConfig() {
    IConfConfig* held = container.GetConfConfig();
    return held ? held : &config;
}

void KorvaniAppPrivate::loadConfig() {
    // The folders are set first because the two calls after it work on the files there. Background
    // saving is turned on last and has its counterpart in releaseFramework(), which waits for the
    // pending writes.
    config.SetConfigPath(toWide(platform::executableDir()), toWide(platform::besideProgramDir()));
    config.InitConfig();
    config.LoadConfig(nullptr);
    // The application runs on its main loop: settings stored during a join or from a dialog
    // are replaced on the saver thread, so the loop never waits for the disk.
    config.SetSaveInBackground(true);
}

// Qt looks these types up by name when it copies arguments for a queued call; with an unregistered
// type it prints a warning and the slot is not called. That is why init() runs this before
// initApp() makes its connections.
void KorvaniAppPrivate::registerMetaTypes() {
    qRegisterMetaType<DWORD>("DWORD");
    qRegisterMetaType<BYTE>("BYTE");
    qRegisterMetaType<UIStatus>("UIStatus");
    qRegisterMetaType<StatusChange>("StatusChange");
    qRegisterMetaType<MeetingRequest>("MeetingRequest");
    qRegisterMetaType<ScheduleRequest>("ScheduleRequest");
    qRegisterMetaType<ScheduleResponse>("ScheduleResponse");
    qRegisterMetaType<MeetingResponse>("MeetingResponse");
    qRegisterMetaType<PN_UINT32>("PN_UINT32");
    // Registered under the name without its namespace: the lookup compares text, so signatures
    // that spell the type this way need exactly this entry.
    qRegisterMetaType<T5::T5DeviceInfoList>("T5DeviceInfoList");
    qRegisterMetaType<T5::T5DeviceInfo>("T5DeviceInfo");
    T5::registerT5MetaTypes();
}

// Returns false in two different conditions. If the framework does not start, the factory is null
// and releaseFramework() only saves the settings; if the container fails afterwards, the factory
// stays set and releaseFramework() still takes the framework down. A failure of the web service or
// of the devices does not stop the start-up.
bool KorvaniAppPrivate::initFrameWork() {
    qDebug() << "start to init framework";
    ClientConfig client;
    config.ReadClientConfig(client);
    const QString folder = QStringLiteral("%1%2framework")
                               .arg(QString::fromStdString(platform::executableDir()), QDir::separator());
    const std::wstring componentPath = folder.toStdWString();

    trace("FWInitFrameWorkFromPath");
    const HRESULT started = seams.initFrameWork
                                ? seams.initFrameWork(false, componentPath.c_str(), L"", &factory)
                                : FWInitFrameWorkFromPath(false, componentPath.c_str(), L"", &factory);
    // Only negative HRESULT values are failures; a positive one such as S_FALSE (1) counts as
    // started.
    if (started < 0) {
        qDebug() << "fail to init framework frame env." << int(started);
        factory = nullptr;
        return false;
    }

    trace("FWInitLogger");
    FWInitLogger(factory, client.ProductName.c_str(), 3, 2);
    // The log pointer is loaded once into a local, so the pointer that was tested is also the one
    // used.
    if (IWLog* log = g_pFrameLog.load())
        log->RealPrintA("%s init framework frame env success.\n", "initFrameWork");

    trace("CConfDataContainer::Init");
    // The sink learns its container before Init() receives the sink, so an event raised during
    // Init() already finds it.
    eventSink.SetContainer(&container);
    if (!container.Init(factory, &eventSink, &config, nullptr, nullptr, birdgeMsgToUiThread)) {
        if (IWLog* log = g_pFrameLog.load())
            log->RealPrintA("%s data container init failed.\n", "initFrameWork");
        return false;
    }
    container.SetEntryMode(0);

    trace("SetProxy");
    IConfConfig* held = container.GetConfConfig();
    LoginParam login;
    NetworkParam net;
    held->ReadLoginParam(login);
    held->ReadNetParam(net);
    // With the proxy switched off, a proxy type still stored in the configuration must not take
    // effect. Only the local copy changes; the stored network settings are not written back.
    if (!net.UseProxy) net.Proxy.type = WNET_PROXY_NONE;
    if (IWNetwork* network = container.GetNetwork()) network->SetProxy(&net.Proxy);
    // An existing link is kept. One made here is written back, so the later read in
    // tellWhenNoServiceIsSetUp() sees it too.
    if (login.LoginAddrLink.empty()) {
        trace("MakeLoginAddrLink");
        held->MakeLoginAddrLink(login, net);
        held->WriteLoginParam(login);
    }

    trace("initWebservice");
    initWebservice();
    trace("initAudioVideoDeviceCom");
    initAudioVideoDeviceCom();
    return true;
}

// Uses only the first entry of a semicolon-separated list: "a;b" connects to a. The service object
// exists even when this returns false, so getWebService() is then not null, but the container
// learns of it only after a successful Init().
bool KorvaniAppPrivate::initWebservice() {
    webService = std::make_unique<CWebService>();
    webService->retryCount = 2;
    LoginParam login;
    confConfig()->ReadLoginParam(login);
    char buffer[kWebServiceAddrBytes] = {};
    // The limit passed is one less than the buffer, 1023 of 1024 bytes, and the buffer starts out
    // as zeros, so the last byte remains a terminator.
    WBASELIB::ConvertUnicodeToUtf8(login.WebServiceAddr.c_str(), buffer, kWebServiceAddrBytes - 1);
    // Empty parts are kept, so ";b" has an empty first entry and ends below as not set up; it does
    // not move on to b.
    const QString first = QString::fromUtf8(buffer).split(QLatin1Char(';'), Qt::KeepEmptyParts).value(0);
    if (first.isEmpty()) return false;
    const std::string endpoint = first.toUtf8().toStdString();
    const bool initialised =
        seams.initWebService ? seams.initWebService(*webService, endpoint) : webService->Init(endpoint);
    if (!initialised) {
        qDebug() << "webservice init faile";
        return false;
    }
    container.SetWebService(webService.get());
    return true;
}

void KorvaniAppPrivate::tellWhenNoServiceIsSetUp() {
    LoginParam login;
    confConfig()->ReadLoginParam(login);
    // Either address is enough to stay silent; the notice appears only when both are empty.
    if (!login.WebServiceAddr.empty() || !login.LoginAddrLink.empty()) return;
    // Every sign-in and join would fail with a connection error that names no cause.
    const QString file =
        QString::fromStdString(platform::joinPath(platform::besideProgramDir(), "config.xml"));
    const QString home = QString::fromStdString(platform::homeDir());
    // The home folder is shortened for display only; the log gets the full path. With the home
    // "/home/u", "/home/u/app/config.xml" is shown as "~/app/config.xml". The added slash keeps a
    // sibling such as "/home/u2/app" from matching.
    const QString shown =
        file.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + file.mid(home.size()) : file;
    qDebug().noquote() << "no meeting service is set up in" << file;
    MessageboxManage::instance()->infomation(
        4, [](MessageBoxReply) {}, QObject::tr("Korvani"),
        QObject::tr("没有设置会议服务：请在 %1 中填写服务器地址。").arg(shown), MeessageBoxCell::OkButton,
        nullptr, KV::QUESTION, QPoint());
}

void KorvaniAppPrivate::initAudioVideoDeviceCom() {
    // Each device has its own flag, so a second call retries only what failed: with audio created
    // and video not, it asks for video alone.
    if (!g_audioDeviceComCreated) g_audioDeviceComCreated = container.CreateAudioDeviceCom();
    if (!g_videoDeviceComCreated) g_videoDeviceComCreated = container.CreateVideoDeviceCom();
}

// The settings are saved first and in every case, even when the framework never started. The rest
// is taken down from its users to its base: logger, container, web service, factory, framework.
void KorvaniAppPrivate::releaseFramework() {
    config.SaveConfig();
    // The settings are on disk before the program goes on to end.
    config.FlushSaves();
    // Null after a failed start and after an earlier release, so a second call saves the settings
    // again and does nothing more.
    if (!factory) return;
    if (IWLog* log = g_pFrameLog.load()) log->RealPrintA("%s\n", "releaseFramework");
    FWReleaseLogger();
    container.Release();
    // The container drops its pointer before the service is deleted below, and the service's
    // thread is stopped first so that it does not run on a destroyed object.
    container.SetWebService(nullptr);
    if (webService) webService->StopAsyncThread();
    webService.reset();
    // The reference the start handed out goes before the framework does.
    factory->Release();
    FWReleaseFrameWork();
    factory = nullptr;
    qDebug().noquote() << QStringLiteral("releaseFramework") + QStringLiteral(" release log end.\n");
}

// The document and login parts may be absent; the meeting process is created in the constructor
// and so needs no test.
void KorvaniAppPrivate::initImpl() {
    if (docImpl) docImpl->init();
    if (loginImpl) loginImpl->init();
    process->init();
}

void KorvaniAppPrivate::initUI() {
    // The tray is initialised before the windows because initMainUI() hands it to the main and
    // welcome windows.
    tray->init();
    tray->show();
    // A click on the tray icon is what a click on the dock icon is elsewhere.
    QObject::connect(
        tray, &KVSystemTray::activedByClick, app, [this] { app->onClickOnDock(); }, Qt::DirectConnection);
    initMainUI();
}

void KorvaniAppPrivate::initMainUI() {
    if (mainUi) {
        // The main window receives its partners first and is initialised last, so its init() can
        // already use them.
        mainUi->setDocImpl(docImpl.get());
        mainUi->setLoginImpl(loginImpl.get());
        mainUi->setMeetingImpl(process->getMeetingImpl());
        mainUi->setSystemTray(tray);
        mainUi->init();
    }
    if (welcomeDlg) {
        welcomeDlg->setLoginImpl(loginImpl.get());
        welcomeDlg->setSystemTray(tray);
    }
}

void KorvaniAppPrivate::loadStyleSheet() {
    QString sheet;
    // If the sheet cannot be loaded nothing is set, and the widgets keep the style they have.
    if (GuiCommon::loadApplicationStyleSheet(&sheet)) app->setStyleSheet(sheet);
}

// Runs for every finished upgrade check, not only the one at start-up, so both the link and the
// welcome page need a guard against being handled again.
void KorvaniAppPrivate::afterStartupCheck() {
    trace("afterStartupCheck");
    // The link of the command line is handled once, in place of the welcome page.
    if (!webLink.isEmpty()) {
        // The link is copied and cleared before it is processed, so a check that finishes
        // meanwhile does not start it a second time.
        const QString link = webLink;
        webLink.clear();
        if (webUrlMeet) webUrlMeet->webUrlProcess(link);
        return;
    }
    if (!loginOnce) return;
    // Cleared before the signal goes out, so that a later finished check does not bring the
    // welcome page up over a running session.
    loginOnce = false;
    StatusChange status = welcomeState();
    status.autoLogin = true;
    emit KVSignaler::instance()->sig_ui_statusChange(status);
}

// The autoLogin argument only permits an automatic login; the stored settings must also have both
// the saved password and the automatic login turned on. The page is switched last, on a window
// that is already initialised and shown.
void KorvaniAppPrivate::welcome(IWelcomeContainer::Page page, bool autoLogin, bool afterLogout) {
    if (!welcomeDlg) return;
    // After a logout the welcome and join pages keep the close function set before.
    if (!(afterLogout && page != IWelcomeContainer::Login)) {
        IWelcomeContainer* dialog = welcomeDlg;
        // Closing the window has to quit explicitly, because initApp() turns off Qt's quitting
        // with the last window.
        welcomeDlg->setCloseFunc([this, dialog] {
            dialog->close();
            quit();
        });
    }
    if (autoLogin) {
        LoginParam login;
        confConfig()->ReadLoginParam(login);
        if (login.SavePwd && login.AutoLogin) welcomeDlg->tryAutoLogin();
    }
    welcomeDlg->init();
    welcomeDlg->activeShow();
    Focuser(welcomeDlg->widget()).focus();
    welcomeDlg->switchPage(page);
}

void KorvaniAppPrivate::uiStatusChangeOfNormal(const StatusChange& status) {
    if (!mainUi) return;
    // Sub-state 3 is what slot_loginImSucess() sends after a login; the other values only bring
    // the window forward.
    if (status.sub == 3) {
        mainUi->showIt();
    } else {
        mainUi->activeShow();
    }
}

// Sub-state 4 asks for the join page; otherwise the configuration chooses. Without a welcome
// window the page is only a filler, since welcome() then returns at once.
void KorvaniAppPrivate::uiStatusChangeOfWelcome(const StatusChange& status) {
    if (mainUi) {
        mainUi->hideChildWidget();
        mainUi->widget()->hide();
    }
    // The device-choice dialog is closed here once the meeting flow holds it.
    const IWelcomeContainer::Page page =
        status.sub == 4 ? IWelcomeContainer::Join
                        : (welcomeDlg ? welcomeDlg->pageInConfig() : IWelcomeContainer::Welcome);
    welcome(page, status.autoLogin, status.afterLogout);
}

void KorvaniAppPrivate::uiStatusChangeOfMeeting(const StatusChange& status) {
    // Started from the main window or its meeting list: the main window makes way.
    if (status.sub < 2 && mainUi) mainUi->widget()->hide();
}

// slot_ui_statusChange() calls this only for a logged-in user; without a login the request becomes
// a change to the welcome state.
void KorvaniAppPrivate::uiStatusChangeOfJoinMeeting(const StatusChange&) {
    if (mainUi) mainUi->widget()->hide();
    if (joinDialog) {
        joinDialog->init();
        joinDialog->activeShow();
    }
}

// Runs the provider's login window and decides by its outcome. Success passes the account data to
// the login part, a window closed by the user leads quietly back to the welcome page, and an error
// is shown first, with the welcome page following the answer. The window is owned here and goes
// when the method returns.
void KorvaniAppPrivate::uiStatusChangeOfThirdLogin(const StatusChange& status) {
    std::unique_ptr<IKVThirdLoginWidget> window(create(windows.thirdLoginWidget));
    if (!window) {
        emit KVSignaler::instance()->sig_ui_statusChange(welcomeState());
        return;
    }
    IKVThirdLoginWidget* raw = window.get();
    // Declared after the window and therefore destroyed before it, so the raw pointer it captured
    // is valid for as long as it can be called.
    SignalFunction onFinished([raw] {
        qDebug() << "third login widget close";
        raw->widget()->close();
    });
    // The interface only yields a QWidget, whose type does not declare finishedLogin(), so the
    // signal is connected by its text and SignalFunction supplies a slot that runs the lambda.
    QObject::connect(raw->widget(), "2finishedLogin()", &onFinished, "1call()", Qt::DirectConnection);

    // Google is tested first and wins if both flags are set; with neither there is no provider to
    // ask, and the welcome state returns.
    if (status.googleLogin) {
        window->setLoginType(IKVThirdLoginWidget::Google);
    } else if (status.facebookLogin) {
        window->setLoginType(IKVThirdLoginWidget::Facebook);
    } else {
        emit KVSignaler::instance()->sig_ui_statusChange(welcomeState());
        return;
    }
    window->init();
    window->execIt();
    QObject::disconnect(raw->widget(), "2finishedLogin()", &onFinished, "1call()");
    qDebug() << "check third login success or not";

    if (window->success()) {
        const ThirdLoginInfo info = window->getLoginInfo();
        if (loginImpl)
            loginImpl->thirdLogin(info.email, info.firstName, info.lastName, info.locale, info.accountType);
    } else if (window->userClose()) {
        emit KVSignaler::instance()->sig_ui_statusChange(welcomeState());
    } else {
        const QString error = window->errorString();
        MessageboxManage::instance()->infomation(
            4, [](MessageBoxReply) { emit KVSignaler::instance()->sig_ui_statusChange(welcomeState()); },
            QObject::tr("Korvani"), error.isEmpty() ? QObject::tr("第三方登录失败") : error,
            MeessageBoxCell::OkButton, nullptr, KV::QUESTION, QPoint());
    }
}

// --- KorvaniApp -------------------------------------------------------------------------------

KorvaniApp::KorvaniApp(int& argc, char** argv, const WindowFactory& windows, const KorvaniSeams& seams)
    : QApplication(argc, argv) {
    d = std::make_shared<KorvaniAppPrivate>(this, windows, seams);
    // A separate step after d has been assigned: a window that asks the application for one of its
    // parts while it is being created goes through d.
    d->createWindows();
    d->webLink.clear();
    // The link can carry an account's password: only its length is logged.
    qDebug().noquote() << QStringLiteral("argc:%1").arg(argc);
    // QApplication has already removed the options it understands from argc and argv, so argv[1]
    // is the first argument left over. It waits in webLink until afterStartupCheck(); further
    // arguments are ignored.
    if (argc > 1) {
        const QByteArray link(argv[1]);
        qDebug().noquote() << QStringLiteral("web link of %1 bytes").arg(link.size());
        d->webLink = QString::fromUtf8(link);
    }
    // There is no dock here: a click on the tray icon and a later start of the client call
    // onClickOnDock instead.
}

// The order runs from what still needs the configuration to the configuration itself. The private
// part is destroyed only after this body but before the QApplication base, so the windows are
// deleted while an application object still exists.
KorvaniApp::~KorvaniApp() {
    if (IWLog* log = g_pFrameLog.load()) log->RealPrintA("%s.\n", "~KorvaniApp");
    // It puts back the login settings a link still holds, before the configuration is saved.
    d->webUrlMeet.reset();
    if (d->tray) d->tray->hide();
    // The invitees remembered during the run, then the database.
    TblMeetingee::instance()->save();
    CKorvaniDb::instance()->close();
    d->releaseFramework();
    qDebug() << "korvaniapp deconstructor finish";
    platform::setVideoSurfaceFactory(nullptr);
    // Restored while the own post object still exists, so the platform layer is not left with a
    // pointer to a deleted one.
    platform::setMainThreadPost(d->previousPost);
}

// Returns false when the framework fails, when an installation is to follow, or when termination
// was requested during the check. Without a network it returns true, because the user still has to
// answer the box.
bool KorvaniApp::init() {
    d->trace("installLog");
    KVLogger::installLog();
    d->trace("loadConfig");
    d->loadConfig();
    d->trace("registerMetaTypes");
    KorvaniAppPrivate::registerMetaTypes();
    d->trace("initFrameWork");
    if (!d->initFrameWork()) {
        qDebug() << "init framework fail";
        return false;
    }
    d->trace("openDatabase");
    // Start-up goes on without it: every query then fails and logs.
    if (!CKorvaniDb::instance()->open()) qDebug() << "open local database failed";
    d->trace("initApp");
    // The hub is connected before the parts and windows are initialised, so a status change they
    // emit already has a receiver.
    initApp();
    d->trace("initImpl");
    d->initImpl();
    d->trace("initUI");
    d->initUI();
    d->trace("initLanuage");
    // Comes after the tray has connected itself to languageChanged, so a change made here reaches
    // its menu.
    KVLanguager::instance()->initLanuage();
    d->trace("loadQss");
    d->loadStyleSheet();
    d->trace("networkState");
    const int network =
        d->seams.networkState ? d->seams.networkState() : NetworkChecker::instance()->currentState();
    // With a network the device client starts, the web-link listener opens and the upgrade
    // check runs. Without one what follows the check runs at once, as after a failed check,
    // and a box follows whose answer ends the application.
    if (network != 0) {
        // Before the device client's own notice, which it explains.
        d->tellWhenNoServiceIsSetUp();
        d->trace("T5BizService::init");
        T5::T5BizService::instance()->init();
        d->trace("initUrlConnect");
        d->webUrlMeet->initUrlConnect();
        d->webUrlMeet->setLoginImpl(d->loginImpl.get());
        return d->runStartupCheck();
    }
    // Reaches afterStartupCheck() through the direct connection made in initApp(), so the welcome
    // page or the link is handled before the box is requested.
    emit singletonReciver::instance()->sgl_checkUpgradeFinish(false);
    // The answer may come after the application object is gone; the guarded pointer is then null
    // and the callback does nothing.
    QPointer<KorvaniApp> self(this);
    MessageboxManage::instance()->infomation(
        1,
        [self](MessageBoxReply) {
            if (!self) return;
            if (self->d->welcomeDlg) self->d->welcomeDlg->close();
            self->d->quit();
        },
        QObject::tr("Korvani"), QObject::tr("网络异常"), MeessageBoxCell::OkButton, nullptr, KV::QUESTION,
        QPoint());
    return true;
}

void KorvaniApp::initApp() {
    QCoreApplication::setApplicationName(QStringLiteral("Korvani"));
    platform::usePreferencesFolder();
    // The program hides its windows when it changes state and lives on in the tray. With Qt's
    // default, closing the last visible window would end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    KVSignaler* hub = KVSignaler::instance();
    d->guard.append(hub, "2sig_ui_statusChange(const StatusChange&)", this,
                    "1slot_ui_statusChange(const StatusChange&)");
    d->guard.append(hub, "2sig_loginResponse(bool,QString,bool)", this,
                    "1slot_loginResponse(bool,QString,bool)");
    d->guard.append(hub, "2sig_logoutResponse(bool, bool)", this, "1slot_logoutResponse(bool, bool)");
    d->guard.append(hub, "2sig_system_userQuitApp()", this, "1slot_systemUserQuitApp()");
    d->guard.append(hub, "2sig_systemTrayMenuShow(bool)", this, "1slot_systemTrayMenuShow(bool)");
    connect(this, &QGuiApplication::lastWindowClosed, this, &KorvaniApp::slot_lastWindowClosed);
    connect(
        singletonReciver::instance(), &singletonReciver::sgl_checkUpgradeFinish, this,
        [this](bool) { d->afterStartupCheck(); }, Qt::DirectConnection);
    // Connected by text; Qt normalises the spacing inside the parentheses before it compares the
    // signatures.
    connect(ImTblDevice::instance(), "2loginImSucess(bool )", this, "1slot_loginImSucess(bool )");
}

IConfDataContainer* KorvaniApp::getContainer() {
    return &d->container;
}

IMeetingManager* KorvaniApp::getMeetingManager() {
    return d->meetingManager;
}

MeetingProcess* KorvaniApp::getMeetingProcess() {
    return d->process.get();
}

// Null before initWebservice() has run and again after releaseFramework().
CWebService* KorvaniApp::getWebService() {
    return d->webService.get();
}

CConfEventSink* KorvaniApp::getEventSink() {
    return &d->eventSink;
}

IMainUi* KorvaniApp::getMainUi() {
    return d->mainUi;
}

QWidget* KorvaniApp::getAboutUI() {
    return d->aboutUi ? d->aboutUi->widget() : nullptr;
}

QWidget* KorvaniApp::getJoinMeetingDialog() {
    return d->joinDialog ? d->joinDialog->widget() : nullptr;
}

ILoginImpl* KorvaniApp::getLoginimpl() {
    return d->loginImpl.get();
}

WebUrlMeet* KorvaniApp::getWebUrlMeet() {
    return d->webUrlMeet.get();
}

KVSystemTray* KorvaniApp::getSystemTray() {
    return d->tray;
}

// Becomes true only with the login on the contact server, which follows the accepted account
// login, and false again with any logout response.
bool KorvaniApp::isLogin() const {
    return d->loggedIn;
}

bool KorvaniApp::isFirstLoadingMeetingList() {
    return d->firstLoadingMeetingList;
}

void KorvaniApp::setFirstLoadingMeetingList(bool first) {
    d->firstLoadingMeetingList = first;
}

void KorvaniApp::messageBoxCountChange(int count) {
    if (d->tray) d->tray->messageBoxCountChange(count);
}

// Suppresses the welcome page that afterStartupCheck() would otherwise bring up; a link from the
// command line is still handled.
void KorvaniApp::resetLoginOnce() {
    d->loginOnce = false;
}

// Created on first use and then kept, so the start-up check and a later check share one object.
UpgradeImpl* KorvaniApp::getUpgradeImpl() {
    if (!d->upgrade) d->upgrade = std::make_unique<UpgradeImpl>();
    return d->upgrade.get();
}

void KorvaniApp::checkUpgrade() {
    getUpgradeImpl()->startUpgrade();
    if (d->tray) d->tray->hide();
}

void KorvaniApp::macInstallQuit() {
    // Set before the test below: during the start-up check it makes runStartupCheck() return
    // false, and init() passes that on to its caller.
    d->quitForInstall = true;
    // The start-up check ends the start-up itself; later, the program quits normally.
    if (!d->inStartupCheck) d->quit();
}

// Keeps init() waiting in a local event loop until the upgrade check finishes, an installation
// package is opened or the program is told to quit. Events are still processed meanwhile, so
// windows and network replies keep working. False means that the start-up should not go on.
bool KorvaniAppPrivate::runStartupCheck() {
    QEventLoop loop;
    singletonReciver* hub = singletonReciver::instance();
    // Connected later than the one in initApp(), and Qt calls slots in the order of connection, so
    // with the signal raised on this thread the welcome page or link is handled before the tray
    // returns and the loop ends.
    const QMetaObject::Connection finished =
        QObject::connect(hub, &singletonReciver::sgl_checkUpgradeFinish, app, [this, &loop](bool) {
            if (tray) tray->show();
            loop.quit();
        });
    const QMetaObject::Connection opened =
        QObject::connect(hub, &singletonReciver::sgl_macOpenInstallPkg, app, [&loop] { loop.quit(); });
    inStartupCheck = true;
    app->getUpgradeImpl()->startUpgrade();
    if (tray) tray->hide();
    qDebug() << "KorvaniApp checkUpgrade eventloop exec";
    // SIGTERM quits every loop of the main thread, this one included.
    if (!TerminationSignal::requested()) loop.exec();
    inStartupCheck = false;
    // Both lambdas refer to the loop on this stack frame; left connected, a later upgrade check
    // would call into a loop that no longer exists.
    QObject::disconnect(finished);
    QObject::disconnect(opened);
    return !quitForInstall && !TerminationSignal::requested();
}

// The two steps are independent: a running meeting of type 0 gets the click, and a logged-in user
// also gets the main window. With neither, nothing happens.
void KorvaniApp::onClickOnDock() {
    IMeetingUI* meeting = d->meetingManager ? d->meetingManager->getMeetingUi() : nullptr;
    if (d->container.IsInMeeting() && meeting && d->meetingManager->currentMeetingType() == 0)
        meeting->onClickOnDock();
    if (d->loggedIn && d->mainUi) d->mainUi->activeShow();
}

void KorvaniApp::slot_ui_statusChange(const StatusChange& status) {
    qDebug() << "KorvaniApp::slot_ui_statusChange";
    // The tray and the process are told before the state is handled, because some handlers emit a
    // further change. A join without login, for example, emits the welcome state from inside this
    // call; updating afterwards would overwrite that newer state with the older one.
    if (d->tray) d->tray->switchTo(UIStatus(status.type));
    d->process->setCurStatus(UIStatus(status.type));
    switch (status.type) {
        case UIStatusNormal:
            qDebug() << "ui change to normal.";
            d->uiStatusChangeOfNormal(status);
            break;
        // No window changes here; the new state matters only to the tray and the meeting process,
        // which already have it.
        case UIStatusMeetingList:
            qDebug() << "ui change to meetinglist.";
            break;
        case UIStatusLinkman:
            qDebug() << "ui change to linkmanlist.";
            if (d->mainUi) d->mainUi->switchToLinkmanlist();
            break;
        case UIStatusWelcome:
            qDebug() << "ui change to welcome.";
            d->uiStatusChangeOfWelcome(status);
            break;
        case UIStatusMeeting:
            qDebug() << "ui change to meeting";
            d->uiStatusChangeOfMeeting(status);
            break;
        case UIStatusJoinMeeting:
            if (d->loggedIn) {
                qDebug() << "ui change to login's join meeting.";
                d->uiStatusChangeOfJoinMeeting(status);
            } else {
                qDebug() << "ui change to unlogin's join meeting.";
                emit KVSignaler::instance()->sig_ui_statusChange(welcomeState());
            }
            break;
        case UIStatusThirdLogin:
            qDebug() << "ui change to ThirdLogin";
            d->uiStatusChangeOfThirdLogin(status);
            break;
        default:
            qDebug() << "ui change to unknow.";
            break;
    }
}

// An accepted account is only the first half of a login: it starts the contact service, and
// slot_loginImSucess() later opens the main window. After a refusal only a third-party login
// returns to the welcome state, once the box is answered; an ordinary one leaves the windows as
// they are.
void KorvaniApp::slot_loginResponse(bool success, QString message, bool third) {
    qDebug() << "KorvaniApp::slot_loginResponse";
    if (success) {
        // The main window follows the login on the contact server.
        d->firstLoadingMeetingList = true;
        ImBizService::instance()->init();
        return;
    }
    MessageboxManage::instance()->infomation(
        4,
        [third](MessageBoxReply) {
            if (third) emit KVSignaler::instance()->sig_ui_statusChange(welcomeState());
        },
        tr("Korvani"), message, MeessageBoxCell::OkButton, nullptr, KV::QUESTION, QPoint());
}

void KorvaniApp::slot_loginImSucess(bool success) {
    if (!success) return;
    // Set before the signal, so that whatever reacts to the new state already sees a logged-in
    // user.
    d->loggedIn = true;
    StatusChange status;
    status.type = UIStatusNormal;
    status.sub = 3;
    emit KVSignaler::instance()->sig_ui_statusChange(status);
    // A web link that waited for this login continues.
    if (d->webUrlMeet) d->webUrlMeet->loginSucess();
}

// The first argument is ignored: any response counts as logged out. The afterLogout flag lets
// welcome() keep the close function set earlier, and autoLogin is passed through to it.
void KorvaniApp::slot_logoutResponse(bool, bool autoLogin) {
    qDebug() << "KorvaniApp::slot_logoutResponse";
    d->loggedIn = false;
    StatusChange status = welcomeState();
    status.autoLogin = autoLogin;
    status.afterLogout = true;
    emit KVSignaler::instance()->sig_ui_statusChange(status);
}

void KorvaniApp::slot_systemUserQuitApp() {
    qDebug() << "KorvaniApp::slot_systemUserQuitApp()";
    // A running meeting is closed first; the meeting flow asks again once it has closed.
    IMeetingUI* meeting = d->meetingManager ? d->meetingManager->getMeetingUi() : nullptr;
    if (d->container.IsInMeeting() && meeting) {
        // Returns without quitting, so the quit request has to arrive a second time, when no
        // meeting is running any more, to reach the lines below.
        meeting->widget()->close();
        d->meetingManager->appCallClose(true);
        return;
    }
    if (d->webService) d->webService->StopAsyncThread();
    d->quit();
}

void KorvaniApp::slot_systemTrayMenuShow(bool isShow) {
    if (d->tray) d->tray->showMenu(isShow);
}

// Only logs: with Qt's own quitting turned off, the client goes on running in the tray.
void KorvaniApp::slot_lastWindowClosed() {
    qDebug() << "KorvaniApp::slot_lastWindowClosed";
}

void KorvaniApp::slot_networkchange(int state) {
    // Only 1 (restored) and 0 (lost) show a message; any other value is passed over silently.
    if (state == 1) {
        KVToast::instance()->showInScreen(QObject::tr("网络连接已恢复！"), 5000);
    } else if (state == 0) {
        KVToast::instance()->showInScreen(QObject::tr("网络连接似乎已断开"), 5000);
    }
}
