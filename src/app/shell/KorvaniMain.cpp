#include "app/shell/KorvaniMain.h"

#include <vector>

#include <QDebug>

#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniApp.h"
#include "app/shell/RunGuard.h"
#include "app/shell/TerminationSignal.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/sessionmanager/SessionManagerModule.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "platform/qt/MainLoopProbe.h"

const char* const kKorvaniRunGuardKey = "{EAC91550-EB06-462d-81B9-456F13FBDDA3}";

void installFrameworkModules(const ComponentEntry* extra, int32_t extraCount) {
    std::vector<ComponentEntry> entries = {PMDll_FrameWork, PMDll_SessionManager};
    if (extra && extraCount > 0) entries.insert(entries.end(), extra, extra + extraCount);
    FWSetComponentEntrys(entries.data(), int32_t(entries.size()));
    FWSetNetworkService(&CFWNetwork::CreateService);
}

int korvaniMain(int argc, char** argv, const WindowFactory& windows, const KorvaniSeams& seams) {
    RunGuard guard(QString::fromLatin1(kKorvaniRunGuardKey));
    if (!guard.tryToRun()) {
        qDebug() << "run guard!";
        guard.forward();
        return 0;
    }
    // "./delay/opengl32sw" is not loaded: a library taken from the working folder would run
    // code nobody checked, and the name is another system's anyway.

    KorvaniApp app(argc, argv, windows, seams);
    // The development probe, when the environment turns it on; nothing otherwise.
    platform::startMainLoopProbe();
    // Before init, which already shows windows: a SIGTERM during start-up waits for the event
    // loop and then ends through the normal shutdown instead of killing the program;
    // during the start-up upgrade check it ends that check and init.
    TerminationSignal termination;
    if (!app.init()) return -1;
    // A SIGTERM taken after the check but before the loop runs.
    if (TerminationSignal::requested()) return 0;
    guard.listen([&app] {
        qDebug() << "run guard: forward from a later start";
        // A later start asks for what a click on the tray icon asks for.
        if (KVSystemTray* tray = app.getSystemTray()) emit tray->activedByClick();
    });
    return seams.exec ? seams.exec() : app.exec();
}
