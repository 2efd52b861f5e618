// Puts the windows of this library where the libraries before it look for them: the settings
// dialog into the shell's window table, the my-devices page into the main window's hooks.
#pragma once

struct MainWindowHooks;
struct WindowFactory;

namespace settings {

void fillWindowFactory(WindowFactory& table);
void fillMainWindowHooks(MainWindowHooks& table);

}  // namespace settings
