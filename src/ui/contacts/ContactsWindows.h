// Puts the pages of this library into the main window's hook table.
#pragma once

struct MainWindowHooks;
struct ThirdContactsSettings;

namespace contacts {

// The contact list and the add-contacts dialog, whose imports take `importSettings` (not
// owned; it outlives the table).
void fillMainWindowHooks(MainWindowHooks& table, const ThirdContactsSettings& importSettings);

}  // namespace contacts
