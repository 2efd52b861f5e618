// Puts the windows of this library into the shell's window table.
#pragma once

struct WindowFactory;

namespace uimain {

// The welcome window, the join dialog and the sign-in service.
void fillWindowFactory(WindowFactory& table);

}  // namespace uimain
