// The client program: the stand-ins fill the window table until each window lands, the
// linked modules fill the framework's table, then the shell runs.
#include "app/KorvaniMain.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/main/KVThirdLoginWidget.h"
#include "ui/meeting/MeetingWindowsFactory.h"

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
    fillMeetingWindows(WindowFactory::current());
    // The sign-in dialog's web view is the contacts library's, which is built after it.
    ThirdLoginHooks::current().makeWebView = [](QWidget* parent) -> QWebEngineView* {
        return new KVWebEngineView(parent);
    };
    installFrameworkModules();
    return korvaniMain(argc, argv);
}
