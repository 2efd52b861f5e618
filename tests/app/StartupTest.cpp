// The application object's start-up against the real framework and core: the order of its
// steps, the failures that end it, the web-service client, the proxy and address settings,
// and the shutdown with its log lines and the rewritten configuration.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMetaMethod>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "AppRig.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KVLogger.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KorvaniMain.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/RunGuard.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/wnetwork/IWNetwork.h"
#include "webservice/WebService.h"

namespace {

using apptest::AppRig;
using apptest::configXml;
using Calls = std::vector<std::string>;

// Gives npos, the largest size_t, when the text is missing, so a missing text on the left of an
// EXPECT_LT makes it fail.
size_t at(const std::string& text, const std::string& what) {
    return text.find(what);
}

// Compares the complete journal of build() and init() with one list, so a step that is added,
// dropped, repeated or moved makes the test fail. Whoever changes the start-up on purpose has to
// change the list with it.
TEST(Startup, RunsItsStepsInOrderAndOpensTheWelcomePageOnce) {
    AppRig rig;
    rig.build();
    ASSERT_TRUE(rig.app().init());
    const Calls expected = {
        // the private part: the meeting flow's manager, the services, then the windows, the
        // manager given the tray and the device dialog
        "CMeetingManager()", "DocImpl()", "LoginImpl()", "MainUi()", "WelcomeContainer()",
        "JoinMeetingDialog()", "T5StartMeetingUI()", "CMeetingManager::setSystemTray",
        "CMeetingManager::setT5StartMeetingUI", "AboutUI()",
        // init
        "installLog", "loadConfig", "registerMetaTypes", "initFrameWork", "FWInitFrameWorkFromPath",
        "FWInitLogger", "CConfDataContainer::Init", "SetProxy", "MakeLoginAddrLink", "initWebservice",
        "initAudioVideoDeviceCom", "openDatabase", "initApp", "initImpl", "DocImpl::init", "LoginImpl::init",
        "initUI", "MainUi::setDocImpl", "MainUi::setLoginImpl", "MainUi::setMeetingImpl",
        "MainUi::setSystemTray", "MainUi::init", "WelcomeContainer::setLoginImpl",
        "WelcomeContainer::setSystemTray",
        // language, style sheet, network, the web-link listener
        "initLanuage", "loadQss", "networkState", "T5BizService::init", "initUrlConnect",
        // what follows the start-up check: the welcome state with automatic login
        "afterStartupCheck", "MainUi::hideChildWidget", "WelcomeContainer::pageInConfig",
        "WelcomeContainer::setCloseFunc", "WelcomeContainer::init", "WelcomeContainer::activeShow",
        "WelcomeContainer::switchPage(0)"};
    EXPECT_EQ(rig.journal(), expected);

    EXPECT_TRUE(rig.welcome->isVisible());
    EXPECT_FALSE(rig.mainUi->isVisible());
    EXPECT_EQ(rig.app().getSystemTray()->uistatus(), UIStatusWelcome);
    EXPECT_NE(g_pFrameLog.load(), nullptr);
    EXPECT_EQ(QCoreApplication::applicationName(), "Korvani");
    // Qt would otherwise end the event loop once the last visible window closes; the test of the
    // last window below relies on this setting.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    // A type looked up by name gives 0 until it is registered. Qt needs the registration to carry
    // such arguments through queued connections and signal spies.
    EXPECT_NE(QMetaType::type("StatusChange"), 0);
    EXPECT_NE(QMetaType::type("T5DeviceInfoList"), 0);
    // The focus went to the welcome dialog's window.
    ASSERT_FALSE(rig.activation.windows.empty());
    // The last activation counts, since other windows may have been given the focus before.
    EXPECT_EQ(rig.activation.windows.back(), rig.welcome->windowHandle());
}

TEST(Startup, WithoutANetworkTheWelcomePageComesFirstThenABoxWhoseAnswerQuits) {
    AppRig rig;
    // Set before start(), because the network state is asked for during the start-up.
    rig.networkState = 0;
    ASSERT_TRUE(rig.start());
    const Calls journal = rig.journal();
    const auto shown = std::find(journal.begin(), journal.end(), "WelcomeContainer::activeShow");
    EXPECT_NE(shown, journal.end()) << "what follows the check ran";
    // What follows the check may run one time only, although the missing network adds a box to the
    // normal course.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "afterStartupCheck"), 1);
    EXPECT_TRUE(rig.welcome->isVisible());

    const MeessageBoxCell* box = apptest::shownBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(MessageboxManage::instance()->entries().size(), 1);
    EXPECT_EQ(MessageboxManage::instance()->entries().front().level, 1);
    EXPECT_EQ(box->windowTitle(), "Korvani");
    EXPECT_EQ(apptest::boxText(box), "网络异常");
    // Showing the box does not quit yet; that waits for the answer.
    EXPECT_EQ(rig.quits, 0);

    // The answer closes the welcome dialog and quits, whatever the user had begun.
    rig.welcome->tryAutoLogin();
    // Cleared after the automatic login was begun, so the comparison below sees nothing but what
    // the answer causes.
    rig.clearJournal();
    apptest::answer(box);
    EXPECT_EQ(rig.journal(), Calls{"WelcomeContainer::close"});
    EXPECT_EQ(rig.quits, 1);
    EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
}

TEST(Startup, WithANetworkNoBoxIsQueued) {
    AppRig rig;
    ASSERT_TRUE(rig.start());
    EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
    // The application's style sheet: the widget kit's rules and the boxes'.
    EXPECT_TRUE(rig.app().styleSheet().contains("KvTitleBar QWidget#container"));
    EXPECT_TRUE(rig.app().styleSheet().contains("QDialog#MessageBox"));
}

TEST(Startup, TheHelpersReadTheApplicationsConfiguration) {
    std::string config = configXml();
    // Replaces the 7 characters of "</root>" with the new block and the same tag again, which puts
    // the block just inside the root element.
    config.replace(
        config.find("</root>"), 7,
        "    <AppCustomParam><Param><Name>WebSiteHost</Name><Value>help.example.org</Value></Param>"
        "</AppCustomParam>\n</root>");
    AppRig rig(config);
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(GuiCommon::questionFeedbackUrl().toString(), "https://help.example.org/about/feedback.html");
    EXPECT_EQ(GuiCommon::appHelpUrl().toString(), "https://help.example.org/support/index.html");

    // The signed-in account: the first of the login's user names, in lower case, only while
    // signed in.
    IConfConfig* held = rig.app().getContainer()->GetConfConfig();
    LoginParam login;
    held->ReadLoginParam(login);
    // Two names, so that taking the first can be told from taking the last; its capitals show the
    // change to lower case.
    login.UserNameList = {L"Ann.Lee@Example.ORG", L"bob@example.org"};
    held->WriteLoginParam(login);
    // The names are already stored at this point, yet the result is empty: being signed in
    // decides, not the configuration. The same holds again after the logout below.
    EXPECT_TRUE(GuiCommon::getCurUserName().isEmpty());
    rig.app().slot_loginImSucess(true);
    EXPECT_EQ(GuiCommon::getCurUserName(), "ann.lee@example.org");
    rig.app().slot_logoutResponse(true, false);
    EXPECT_TRUE(GuiCommon::getCurUserName().isEmpty());
}

TEST(Startup, TheApplicationObjectHasItsEightSlotsInOrderAndNoSignal) {
    AppRig rig;
    const QMetaObject* meta = rig.build().metaObject();
    Calls methods;
    // Starting at methodOffset() skips the methods inherited from Qt's classes, so the list holds
    // the ones this class declares itself, in the order of their declaration.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        EXPECT_EQ(meta->method(i).methodType(), QMetaMethod::Slot) << i;
        methods.push_back(meta->method(i).methodSignature().toStdString());
    }
    EXPECT_EQ(methods,
              (Calls{"slot_ui_statusChange(StatusChange)", "slot_loginResponse(bool,QString,bool)",
                     "slot_loginImSucess(bool)", "slot_logoutResponse(bool,bool)", "slot_systemUserQuitApp()",
                     "slot_systemTrayMenuShow(bool)", "slot_lastWindowClosed()", "slot_networkchange(int)"}));
}

// The first argument is a web link, which can carry an account's password.
std::vector<std::string>* g_captured = nullptr;
// Qt takes a plain function pointer as message handler, which cannot carry a capture, so the
// target list is reached through a global. Messages that arrive while it is null are dropped.
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (g_captured) g_captured->push_back(text.toStdString());
}

TEST(Startup, KeepsTheWebLinkButLogsOnlyItsLength) {
    std::vector<std::string> messages;
    g_captured = &messages;
    qInstallMessageHandler(capture);
    const std::string link = "korvani://join?room=7&user=ann&pwd=s3cret-Pa55";
    {
        AppRig rig;
        // The link becomes the argument after the program name, which is why the log is expected
        // to say "argc:2".
        rig.build({link});
        ASSERT_TRUE(rig.app().init());
        // Installed a second time because init() has a log installation step of its own; this way
        // the messages of the shutdown are collected as well.
        qInstallMessageHandler(capture);
        rig.destroy();
    }
    // A null handler brings back Qt's default one. The global is cleared too, because it points to
    // a local vector of this test.
    qInstallMessageHandler(nullptr);
    g_captured = nullptr;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "argc:2"), messages.end());
    EXPECT_NE(
        std::find(messages.begin(), messages.end(), "web link of " + std::to_string(link.size()) + " bytes"),
        messages.end());
    // Goes through the captured messages one by one and looks for a piece of the password, so a
    // message that quotes part of the link fails as well.
    for (const std::string& m : messages) EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
}

TEST(Startup, ClosingTheLastWindowLeavesTheApplicationRunning) {
    AppRig rig;
    ASSERT_TRUE(rig.start());
    // Qt tells of the last window only inside the event loop.
    QTimer::singleShot(0, [&] {
        // The qualified call goes straight to QWidget's close and passes by an override in the
        // welcome window's own class. The exit that follows lets exec() return, since closing the
        // window is not meant to end the loop.
        rig.welcome->QWidget::close();
        QCoreApplication::exit(0);
    });
    rig.app().exec();
    EXPECT_EQ(rig.quits, 0);
    EXPECT_NE(rig.clientLog().find("KorvaniApp::slot_lastWindowClosed"), std::string::npos);
}

TEST(Startup, AFrameworkThatDoesNotStartEndsTheProgramWithMinusOneBeforeAnyEventLoop) {
    AppRig rig;
    int loops = 0;
    // Takes the place of the framework's start and fails, with no factory handed out. Read as a
    // signed 32-bit number, 0x80004005 is -2147467259, the value expected in the log line below.
    rig.seams.initFrameWork = [](int8_t, const wchar_t*, const wchar_t*, IComponentFactory** out) {
        *out = nullptr;
        return HRESULT(0x80004005);
    };
    // Counts instead of running an event loop, so a loop that was entered shows as a number and
    // the test does not hang.
    rig.seams.exec = [&] { return ++loops; };
    char name[] = "Korvani";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(korvaniMain(1, argv, rig.windows, rig.seams), -1);
    EXPECT_EQ(loops, 0);
    const std::string log = rig.clientLog();
    const size_t failed = at(log, "Debug: fail to init framework frame env. -2147467259\n");
    ASSERT_NE(failed, std::string::npos) << log;
    // The cause has to be logged before the general failure line that follows from it.
    EXPECT_LT(failed, at(log, "Debug: init framework fail\n"));
    const Calls journal = rig.journal();
    // Neither the later start-up steps nor the welcome page may appear once the framework has
    // failed.
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "initApp"), journal.end());
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "WelcomeContainer::activeShow"), journal.end());
}

TEST(Startup, ADataContainerThatDoesNotStartEndsTheStartUp) {
    // Without the session manager's module the container cannot start.
    const ComponentEntry frameworkOnly[] = {PMDll_FrameWork};
    // The list of modules is shared by the whole process, so it is cut down here and restored at
    // the end. The inner block makes sure that the rig is gone before that happens.
    ASSERT_EQ(FWSetComponentEntrys(frameworkOnly, 1), S_OK);
    {
        AppRig rig;
        EXPECT_FALSE(rig.start());
        EXPECT_NE(rig.frameworkLog().find("initFrameWork data container init failed."), std::string::npos)
            << rig.frameworkLog();
        EXPECT_NE(rig.clientLog().find("Debug: init framework fail\n"), std::string::npos);
    }
    installFrameworkModules();
}

TEST(Startup, ASecondProgramStartForwardsToTheFirstAndEndsWithZero) {
    AppRig rig;
    int loops = 0;
    rig.seams.exec = [&] { return ++loops; };
    // Holds the guard under the program's own key, so the start below finds it taken. It does not
    // listen, so the result of zero does not depend on the forward being answered.
    RunGuard first(QString::fromLatin1(kKorvaniRunGuardKey));
    ASSERT_TRUE(first.tryToRun());
    char name[] = "Korvani";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(korvaniMain(1, argv, rig.windows, rig.seams), 0);
    EXPECT_EQ(loops, 0);
    // The journal would hold the constructors of the windows and services if the second start had
    // gone further.
    EXPECT_TRUE(rig.journal().empty()) << "nothing else is built";
}

// --- the web-service client -------------------------------------------------------------------

struct WebServiceRow {
    // Addresses separated by semicolons, as they stand in the configuration.
    const char* list;
    // What the replaced initialisation returns for this row.
    bool initAnswers;
    // Whether the data container is expected to hold the client afterwards; the application object
    // has one in either case.
    bool clientInContainer;
    bool initCalled;
    const char* endpoint;
    bool failureLine;
};

TEST(Startup, TheWebServiceClientTakesTheFirstAddressOfTheList) {
    // The first row uses the part before the semicolon. In the second that part is empty, and the
    // address after it is not tried. In the last one the initialisation is called but answers
    // false, which leaves the container without a client and writes the failure line.
    const WebServiceRow rows[] = {
        {"http://127.0.0.1:9/kvmeetingApi/kvService;http://127.0.0.1:8/second", true, true, true,
         "http://127.0.0.1:9/kvmeetingApi/kvService", false},
        {";http://127.0.0.1:8/second", true, false, false, "", false},
        {"", true, false, false, "", false},
        {"http://127.0.0.1:9/kvmeetingApi/kvService", false, false, true,
         "http://127.0.0.1:9/kvmeetingApi/kvService", true},
    };
    for (const WebServiceRow& row : rows) {
        SCOPED_TRACE(row.list);
        AppRig rig(configXml(row.list));
        std::vector<std::string> endpoints;
        // Records the address and gives the row's answer, so nothing is contacted.
        rig.seams.initWebService = [&](CWebService&, const std::string& endpoint) {
            endpoints.push_back(endpoint);
            return row.initAnswers;
        };
        ASSERT_TRUE(rig.start());
        ASSERT_NE(rig.app().getWebService(), nullptr) << "made before it is initialised";
        EXPECT_EQ(rig.app().getWebService()->retryCount.load(), 2);
        EXPECT_EQ(rig.app().getContainer()->GetWebService() != nullptr, row.clientInContainer);
        // Comparing the list of calls checks two things at once: the address that was passed, and
        // that the initialisation ran once or not at all.
        EXPECT_EQ(endpoints, row.initCalled ? Calls{row.endpoint} : Calls{});
        EXPECT_EQ(rig.clientLog().find("webservice init faile") != std::string::npos, row.failureLine);
    }
}

// --- network settings -------------------------------------------------------------------------

TEST(Startup, WithoutAProxyTheSocketLayerIsToldTypeNone) {
    // 16387 is 0x4003 in hexadecimal. The second row stores that type with the proxy switched off
    // and still expects 0x4000, so the switch outweighs the stored type; the third turns it on and
    // expects the type unchanged.
    const struct {
        const char* network;
        uint32_t type;
    } rows[] = {
        {"", 0x4000},
        {"<Network><UseProxy>0</UseProxy><ProxyType>16387</ProxyType></Network>", 0x4000},
        {"<Network><UseProxy>1</UseProxy><ProxyType>16387</ProxyType><ProxyAddr>127.0.0.1</ProxyAddr>"
         "<ProxyPort>1080</ProxyPort></Network>",
         0x4003},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.network);
        AppRig rig(configXml("", std::string("<Root>") + row.network + "</Root>\n"));
        ASSERT_TRUE(rig.start());
        IWNetwork* network = rig.app().getContainer()->GetNetwork();
        ASSERT_NE(network, nullptr);
        // Zeroed first, so a call that filled in nothing would leave type 0, which matches no row.
        WNET_PROXY proxy{};
        network->GetProxy(&proxy);
        EXPECT_EQ(proxy.type, row.type);
    }
}

TEST(Startup, AnEmptyAddressLinkIsBuiltFromTheDefaultServers) {
    AppRig rig;
    ASSERT_TRUE(rig.start());
    LoginParam login;
    rig.app().getContainer()->GetConfConfig()->ReadLoginParam(login);
    // The link was built during the start-up and written into the login record, where this read
    // finds it.
    EXPECT_EQ(login.LoginAddrLink, "TCP:127.0.0.1:1089;");
}

// --- shutdown ---------------------------------------------------------------------------------

TEST(Shutdown, WritesItsLinesInOrderAndRewritesTheConfiguration) {
    // The language is given a value here so that the file written at the end can be checked for
    // it.
    AppRig rig(configXml("", "<Root><System><Language>2</Language></System></Root>\n"));
    ASSERT_TRUE(rig.start());
    const std::string config = rig.appDir() + "/config.xml";
    // Removed while the program runs: a file found here afterwards must have been written by the
    // shutdown.
    std::filesystem::remove(config);
    // The path is taken before the shutdown, and the file is read directly once the logger's part
    // in it is over.
    const std::string logPath = KVLogger::logFilePath.toStdString();
    rig.destroy();

    const std::string framework = rig.frameworkLog();
    EXPECT_LT(at(framework, "initFrameWork init framework frame env success."),
              at(framework, "~KorvaniApp."));
    // The framework's log has to receive the destructor's line before the framework is released.
    EXPECT_LT(at(framework, "~KorvaniApp."), at(framework, "releaseFramework"));
    const std::string log = apptest::readFile(logPath);
    const size_t released = at(log, "Debug: releaseFramework release log end.");
    ASSERT_NE(released, std::string::npos) << log;
    EXPECT_LT(released, at(log, "Debug: korvaniapp deconstructor finish"));
    EXPECT_LT(at(log, "Debug: korvaniapp deconstructor finish"),
              at(log, "Debug: korvaniapp private deconstructor\n"));
    // The line break in the search text tells the opening line from the closing one, which begins
    // with the same words and goes on with "finish".
    EXPECT_LT(at(log, "Debug: korvaniapp private deconstructor\n"),
              at(log, "Debug: korvaniapp private deconstructor finish"));
    // Both globals have to be reset, so that a later rig in the same process starts from a clean
    // state.
    EXPECT_EQ(g_pFrameLog.load(), nullptr);
    EXPECT_FALSE(g_bFrameworkInitialized);

    // Read back by an XML reader that is not the client's.
    ASSERT_TRUE(std::filesystem::exists(config));
    kvtest::TempDir out;
    // The script cuts off the XML declaration and wraps the rest in one element, because the
    // parser accepts a single top-level element. It then prints the language and whether a Login
    // block exists, here "2 True".
    kvtest::PeerProcess reader(
        {"/usr/bin/python3", "-c",
         "import sys, xml.etree.ElementTree as E\n"
         "t = open(sys.argv[1], encoding='utf-8').read()\n"
         "t = t[t.index('?>') + 2:]\n"
         "d = E.fromstring('<d>' + t + '</d>')\n"
         "print(d.find('Root/System/Language').text, d.find('Root/Login') is not None)\n",
         config},
        out.file("reader"));
    kvtest::waitFor([&] { return !reader.running(); }, std::chrono::seconds(10));
    EXPECT_EQ(apptest::readFile(out.file("reader")), "2 True\n");
}

}  // namespace
