// The client program: the window libraries fill the window table, the contacts library fills
// the main window's hooks, the meeting manager gets its window context, the linked modules
// fill the framework's table, then the shell runs.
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
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/UiMainWindows.h"
#include "app/shell/KorvaniApp.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "ui/meeting/MeetingWindowsFactory.h"
#include "ui/panels/PanelHooks.h"
#include "ui/settings/SettingsMeetingHooks.h"
#include "ui/settings/SettingsWindows.h"
#include "ui/settings/T5DeviceSeams.h"
#include "whiteboard/module/MultiWhiteBoardModule.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    // The web engine refuses to start its sandbox as root; a root user gets the pages without it.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The sign-in dialog's web view is the contacts library's, which is built after it.
    static ThirdLoginHooks thirdLogin;
    thirdLogin.makeWebView = [](QWidget* parent) -> QWebEngineView* { return new KVWebEngineView(parent); };
    // The window table lives as long as the process, like the windows it makes.
    static WindowFactory windows;
    // The room of the meeting manager that the window table makes (the meeting flow's one). It
    // lives as long as the process: windows outlive main's scope, so it is never deleted.
    static MeetingPanelRoom* const panelRoom = new MeetingPanelRoom;
    // The device windows read the meeting from the application's container and leave device
    // mode through that meeting manager.
    static T5DeviceSeams deviceSeams([] { return kvApp ? kvApp->getContainer() : nullptr; },
                                     [] {
                                         if (CMeetingManager* manager = panelRoom->manager())
                                             manager->T5Exit();
                                     });
    // The main window's contact list, add-contacts dialog (with the imports' time-outs) and
    // my-devices page.
    static MainWindowHooks mainWindowHooks;
    static const ThirdContactsSettings contactImports;
    contacts::fillMainWindowHooks(mainWindowHooks, contactImports);
    settings::fillMainWindowHooks(mainWindowHooks, deviceSeams);
    uimain::fillWindowFactory(windows, &thirdLogin, &mainWindowHooks);
    settings::fillWindowFactory(windows, deviceSeams);
    // The meeting window's panels, handed that room; what is not a panel (settings, device
    // windows, the device zoom) goes on to the settings hooks.
    static settings::MeetingHooks settingsHooks(deviceSeams);
    static PanelHooks panelHooks(*panelRoom, &settingsHooks);
    MeetingContext meetingContext;
    meetingContext.hooks = &panelHooks;
    fillMeetingWindows(windows, meetingContext, [](CMeetingManager* made) { panelRoom->setManager(made); });
    // The framework and the session manager come with the shell; these are the meeting's.
    static const ComponentEntry modules[] = {PMDll_FileMP,   PMDll_FileManager, PMDll_MultiWhiteBoard,
                                             PMDll_AppShare, PMDll_WMultiAVMP,  PMDll_WAVDevice};
    installFrameworkModules(modules, int32_t(sizeof modules / sizeof modules[0]));
    return korvaniMain(argc, argv, windows);
}
