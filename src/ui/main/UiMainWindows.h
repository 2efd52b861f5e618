// Puts the windows of this library into the shell's window table.
#pragma once

struct WindowFactory;

namespace uimain {

// The welcome window, the join dialog, the sign-in service, the Google and Facebook sign-in
// dialog, the main window, the About dialog and the document service.
void fillWindowFactory(WindowFactory& table);

}  // namespace uimain
