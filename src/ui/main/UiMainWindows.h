// Puts the windows of this library into the shell's window table.
#pragma once

struct WindowFactory;

struct MainWindowHooks;
struct ThirdLoginHooks;

namespace uimain {

// The welcome window, the join dialog, the sign-in service, the Google and Facebook sign-in
// dialog, the main window, the About dialog and the document service.
// The sign-in dialogs get `thirdLogin` (not owned, may be null: no web view); the main window
// gets `mainWindow` as it stands when the window is made (not owned, may be null: no hooks).
void fillWindowFactory(WindowFactory& table, const ThirdLoginHooks* thirdLogin = nullptr,
                       const MainWindowHooks* mainWindow = nullptr);

}  // namespace uimain
