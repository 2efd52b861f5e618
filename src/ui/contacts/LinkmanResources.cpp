#include "ui/contacts/LinkmanResources.h"

#include <QtGlobal>

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerLinkmanResources() {
    Q_INIT_RESOURCE(linkman);
}

namespace contacts {

void initResources() {
    static const bool done = (registerLinkmanResources(), true);
    (void)done;
}

}  // namespace contacts
