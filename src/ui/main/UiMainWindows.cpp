#include "ui/main/UiMainWindows.h"

#include "app/windows/WindowFactory.h"
#include "ui/main/AboutUI.h"
#include "ui/main/DocImpl.h"
#include "ui/main/JoinMeetingDialog.h"
#include "ui/main/KVThirdLoginWidget.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/MainUi.h"
#include "ui/main/WelcomeContainer.h"

namespace uimain {

void fillWindowFactory(WindowFactory& table, const ThirdLoginHooks* thirdLogin,
                       const MainWindowHooks* mainWindow) {
    table.welcomeContainer = [] { return new WelcomeContainer; };
    table.joinMeetingDialog = [] { return new JoinMeetingDialog; };
    table.loginImpl = [] { return new LoginImpl; };
    table.thirdLoginWidget = [thirdLogin] { return new KVThirdLoginWidget(nullptr, thirdLogin); };
    // The settings dialog's entry is filled by a later library: it is read when the window is made.
    table.mainUi = [&table, mainWindow] {
        return new MainUi(nullptr, table.systemSettingUi, mainWindow ? *mainWindow : MainWindowHooks());
    };
    table.aboutUi = [] { return new AboutUI; };
    table.docImpl = [] { return new DocImpl; };
}

}  // namespace uimain
