#include "ui/contacts/ContactsWindows.h"

#include "ui/contacts/AddLinkman.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/main/MainWindowHooks.h"

namespace contacts {

void fillMainWindowHooks(MainWindowHooks& table) {
    table.linkmanListView = [](QWidget* parent) { return new LinkmanListView(parent); };
    table.addLinkman = [] { return new AddLinkman; };
}

}  // namespace contacts
