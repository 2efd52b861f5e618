#include "ui/contacts/ContactsResources.h"

#include <QtGlobal>

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerAddContactsResources() {
    Q_INIT_RESOURCE(addcontacts);
}

namespace contacts {

void initAddContactsResources() {
    static const bool done = (registerAddContactsResources(), true);
    (void)done;
}

}  // namespace contacts
