// Puts the pages of this library into the main window's hook table.
#pragma once

struct MainWindowHooks;

namespace contacts {

// The contact list and the add-contacts dialog.
void fillMainWindowHooks(MainWindowHooks& table);

}  // namespace contacts
