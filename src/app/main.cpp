// The client program: the stand-ins fill the window table until each window lands, the
// windows of the later libraries replace theirs, the linked modules fill the framework's
// table, then the shell runs.
#include "app/KorvaniMain.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"
#ifdef KV_HAS_UIMAIN
#include "ui/main/UiMainWindows.h"
#endif

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
#ifdef KV_HAS_UIMAIN
    uimain::fillWindowFactory(WindowFactory::current());
#endif
    installFrameworkModules();
    return korvaniMain(argc, argv);
}
