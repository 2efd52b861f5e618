/*
 * Registers the compiled-in settings resources on the first call; later calls do nothing.
 */
#include "ui/settings/SettingsResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must not be used inside a namespace, hence this function outside it.
static void registerSettingsResources() {
    Q_INIT_RESOURCE(settings);
}

namespace settings {

void initResources() {
    static const bool done = (registerSettingsResources(), true);
    (void)done;
}

}  // namespace settings
