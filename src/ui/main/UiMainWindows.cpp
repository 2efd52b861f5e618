#include "ui/main/UiMainWindows.h"

#include "app/windows/WindowFactory.h"
#include "ui/main/AboutUI.h"
#include "ui/main/DocImpl.h"
#include "ui/main/JoinMeetingDialog.h"
#include "ui/main/KVThirdLoginWidget.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/MainUi.h"
#include "ui/main/UiMainMade.h"
#include "ui/main/WelcomeContainer.h"

namespace uimain {

void fillWindowFactory(WindowFactory& table, const ThirdLoginHooks* thirdLogin,
                       const MainWindowHooks* mainWindow) {
    // The services and the About dialog, typed, for the windows made here.
    auto made = std::make_shared<UiMainMade>();
    table.welcomeContainer = [made] { return new WelcomeContainer(nullptr, made); };
    table.joinMeetingDialog = [] { return new JoinMeetingDialog; };
    table.loginImpl = [made] {
        auto* login = new LoginImpl;
        made->login = login;
        return login;
    };
    table.thirdLoginWidget = [thirdLogin] { return new KVThirdLoginWidget(nullptr, thirdLogin); };
    // The settings dialog's entry is filled by a later library: it is read when the window is made.
    table.mainUi = [&table, mainWindow, made] {
        return new MainUi(nullptr, table.systemSettingUi, mainWindow ? *mainWindow : MainWindowHooks(), made);
    };
    table.aboutUi = [made] {
        auto* about = new AboutUI;
        made->about = about;
        return about;
    };
    table.docImpl = [made] {
        auto* doc = new DocImpl;
        made->doc = doc;
        return doc;
    };
}

}  // namespace uimain
