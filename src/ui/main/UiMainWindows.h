// Puts the windows of this library into the shell's window table.
#pragma once

struct WindowFactory;

struct ThirdLoginHooks;

namespace uimain {

// The welcome window, the join dialog, the sign-in service, the Google and Facebook sign-in
// dialog, the main window, the About dialog and the document service.
// The sign-in dialogs get `thirdLogin` (not owned, may be null: no web view).
void fillWindowFactory(WindowFactory& table, const ThirdLoginHooks* thirdLogin = nullptr);

}  // namespace uimain
