#include "ui/settings/SettingsWindows.h"

#include "app/windows/WindowFactory.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/settings/MineT5.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/T5ZoomDemo.h"
#include "ui/settings/T5StartMeetingUI.h"

namespace settings {

void fillWindowFactory(WindowFactory& table) {
    table.systemSettingUi = [] { return new SystemSettingUI; };
    table.t5ZoomDemo = [] { return new T5ZoomState; };
    table.t5StartMeetingUi = [] { return new T5StartMeetingUI; };
}

void fillMainWindowHooks(MainWindowHooks& table) {
    table.mineT5 = [](QWidget* parent) { return new MineT5(parent); };
}

}  // namespace settings
