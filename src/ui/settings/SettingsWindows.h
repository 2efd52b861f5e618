// Puts the windows of this library where the libraries before it look for them: the settings
// dialog into the shell's window table, the my-devices page into the main window's hooks. The
// device windows among them get `seams` (not owned, lives as long as the tables).
#pragma once

struct MainWindowHooks;
struct T5DeviceSeams;
struct WindowFactory;

namespace settings {

void fillWindowFactory(WindowFactory& table, T5DeviceSeams& seams);
void fillMainWindowHooks(MainWindowHooks& table, T5DeviceSeams& seams);

}  // namespace settings
