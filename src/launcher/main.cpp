// The client program: the stand-ins fill the window table, the window libraries replace
// the entries of the windows that have landed, the contacts library fills the main window's
// hooks, the linked modules fill the framework's table, then the shell runs.
#include "app/KorvaniMain.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"
#include "ui/contacts/ContactsWindows.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/UiMainWindows.h"
#include "ui/meeting/MeetingWindowsFactory.h"

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
    fillMeetingWindows(WindowFactory::current());
    uimain::fillWindowFactory(WindowFactory::current());
    contacts::fillMainWindowHooks(MainWindowHooks::current());
    installFrameworkModules();
    return korvaniMain(argc, argv);
}
