// The client program: the window libraries fill the window table, the contacts library fills
// the main window's hooks, the linked modules fill the framework's table, then the shell runs.
#include "app/shell/KorvaniApp.h"
#include "app/shell/KorvaniMain.h"
#include "app/windows/WindowFactory.h"
#include "appshare/module/AppShareModule.h"
#include "av/avdevice/AVDeviceModule.h"
#include "av/multiavmp/MultiAVMPModule.h"
#include "file/filemanager/FileManagerModule.h"
#include "file/filemp/FileMPModule.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/main/KVThirdLoginWidget.h"
#include "ui/contacts/ContactsWindows.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/UiMainWindows.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingWindowsFactory.h"
#include "ui/panels/PanelHooks.h"
#include "ui/settings/SettingsMeetingHooks.h"
#include "ui/settings/SettingsWindows.h"
#include "whiteboard/module/MultiWhiteBoardModule.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // The web engine refuses to start its sandbox as root; a root user gets the pages without it.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    fillMeetingWindows(WindowFactory::current());
    // The sign-in dialog's web view is the contacts library's, which is built after it.
    ThirdLoginHooks::current().makeWebView = [](QWidget* parent) -> QWebEngineView* {
        return new KVWebEngineView(parent);
    };
    uimain::fillWindowFactory(WindowFactory::current());
    contacts::fillMainWindowHooks(MainWindowHooks::current());
    settings::fillWindowFactory(WindowFactory::current());
    settings::fillMainWindowHooks(MainWindowHooks::current());
    // The meeting window's panels, for the meeting manager of the running application; what
    // is not a panel (settings, device windows, the device zoom) goes on to the settings hooks.
    static settings::MeetingHooks settingsHooks;
    static PanelHooks panelHooks(
        []() -> CMeetingManager* {
            KorvaniApp* app = kvApp;
            return app ? dynamic_cast<CMeetingManager*>(app->getMeetingManager()) : nullptr;
        },
        &settingsHooks);
    MeetingWindowHooks::install(&panelHooks);
    // The framework and the session manager come with the shell; these are the meeting's.
    static const ComponentEntry modules[] = {PMDll_FileMP,   PMDll_FileManager, PMDll_MultiWhiteBoard,
                                             PMDll_AppShare, PMDll_WMultiAVMP,  PMDll_WAVDevice};
    installFrameworkModules(modules, int32_t(sizeof modules / sizeof modules[0]));
    return korvaniMain(argc, argv);
}
