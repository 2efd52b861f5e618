/*
 * Fills the two tables with lambdas that make a new window at each call.
 */
#include "ui/settings/SettingsWindows.h"

#include "app/windows/WindowFactory.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/settings/MineT5.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/T5ZoomDemo.h"
#include "ui/settings/T5StartMeetingUI.h"

namespace settings {

void fillWindowFactory(WindowFactory& table, T5DeviceSeams& seams) {
    table.systemSettingUi = [] { return new SystemSettingUI; };
    table.t5ZoomDemo = [] { return new T5ZoomState; };
    // The lambda runs after this function has returned; it refers to the caller's object, not to
    // the parameter, so that object must still exist then.
    table.t5StartMeetingUi = [&seams] { return new T5StartMeetingUI(seams); };
}

void fillMainWindowHooks(MainWindowHooks& table, T5DeviceSeams& seams) {
    table.mineT5 = [&seams](QWidget* parent) { return new MineT5(seams, parent); };
}

}  // namespace settings
