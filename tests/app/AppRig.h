// One application object for one test: an application folder with the test's config.xml, a
// home and a runtime folder of its own, the stand-in windows recording into the journal,
// the start-up steps traced into the same journal, a synthetic credential store and window
// activation, and quit requests counted instead of ending anything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/messagebox/MeessageBoxCell.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/WindowFactory.h"
#include "platform/CredentialStore.h"
#include "platform/qt/AppActivation.h"
#include "support/TestSupport.h"
#include "support/standin/StandinWindows.h"

namespace apptest {

// A config.xml: the product root with one dotted front server and the web-service list,
// and, when given, the user's sections ("<Root>...</Root>").
std::string configXml(const std::string& webServices = "http://127.0.0.1:9/kvmeetingApi/kvService",
                      const std::string& userRoot = "");

class AppRig {
public:
    explicit AppRig(const std::string& config = configXml());
    ~AppRig();
    AppRig(const AppRig&) = delete;
    AppRig& operator=(const AppRig&) = delete;

    // Builds the application object; the journal starts empty.
    KorvaniApp& build(const std::vector<std::string>& args = {});
    // build (when not done yet), then init.
    bool start();
    // Closes every queued message box (no reply runs) and deletes it, then destroys the
    // application object (its shutdown).
    void destroy();
    KorvaniApp& app() { return *app_; }

    std::vector<std::string> journal() const;
    void clearJournal();
    std::string appDir() const { return dir_.file("app"); }
    std::string clientLog() const;
    // Every framework log file of the run, concatenated.
    std::string frameworkLog() const;

    KorvaniSeams seams;
    // The window table the application object is handed: the stand-ins, then what the test sets.
    WindowFactory windows;
    // What the network watch answers the start-up.
    int networkState = 1;
    int quits = 0;
    standin::MainUi* mainUi = nullptr;
    standin::WelcomeContainer* welcome = nullptr;
    platform::SyntheticCredentialStore store;
    platform::SyntheticAppActivation activation;

private:
    kvtest::TempDir dir_;
    int argc_ = 0;
    std::vector<std::string> args_;
    std::vector<char*> argv_;
    std::unique_ptr<KorvaniApp> app_;
};

// The box of the message-box queue on screen, or null.
MeessageBoxCell* shownBox();
// The text a box shows.
QString boxText(const QWidget* box);
// Clicks the box's OK button (or Cancel) and lets the box be deleted.
void answer(const QWidget* box, bool ok = true);

}  // namespace apptest
