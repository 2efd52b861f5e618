/*
 * Stores two factories in the table. No widget is built until a factory is called, and each call
 * builds a new one.
 */
#include "ui/contacts/ContactsWindows.h"

#include "ui/contacts/AddLinkman.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/main/MainWindowHooks.h"

namespace contacts {

void fillMainWindowHooks(MainWindowHooks& table, const ThirdContactsSettings& importSettings) {
    table.linkmanListView = [](QWidget* parent) { return new LinkmanListView(parent); };
    table.addLinkman = [&importSettings] { return new AddLinkman(importSettings); };
}

}  // namespace contacts
