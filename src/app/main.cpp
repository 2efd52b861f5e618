// The client program: the stand-ins fill the window table until each window lands, the
// linked modules fill the framework's table, then the shell runs.
#include "app/KorvaniMain.h"
#include "app/standin/StandinWindows.h"
#include "app/windows/WindowFactory.h"

int main(int argc, char** argv) {
    standin::fillWindowFactory(WindowFactory::current());
    installFrameworkModules();
    return korvaniMain(argc, argv);
}
