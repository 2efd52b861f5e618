// The client program as the launcher builds it, except for the framework's component factory:
// the core tests' one, with the real session manager and recording fakes for the media,
// whiteboard and file components, which have no module in the program's table yet. Without
// them a room is entered but cannot be set up, and the join ends in the core's error box; with
// them a test run out of process under Xvfb can stay in a meeting and leave it.
#include "app/KorvaniMain.h"
#include "app/KorvaniSeams.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"
#include "core/joinpeer/JoinRig.h"
#include "ui/meeting/MeetingWindowsFactory.h"

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
    fillMeetingWindows(WindowFactory::current());
    installFrameworkModules();
    // It outlives the application object, which releases its components on destruction.
    joinpeer::JoinFactory factory;
    KorvaniSeams seams;
    seams.initFrameWork = [&factory](int8_t, const wchar_t*, const wchar_t*, IComponentFactory** out) {
        *out = &factory;
        return HRESULT(0);
    };
    return korvaniMain(argc, argv, seams);
}
