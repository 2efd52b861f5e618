// The client program: the stand-ins fill the window table until each window lands, the
// linked modules fill the framework's table, then the shell runs.
#include "app/KorvaniMain.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"
#include "ui/meeting/MeetingWindowsFactory.h"

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
    fillMeetingWindows(WindowFactory::current());
    installFrameworkModules();
    return korvaniMain(argc, argv);
}
