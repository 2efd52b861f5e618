#include "app/shell/AppResources.h"

#include <QtCore/qglobal.h>

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerAppResources() {
    Q_INIT_RESOURCE(app);
    Q_INIT_RESOURCE(emotion_rows);
}

void initAppResources() {
    static const bool done = (registerAppResources(), true);
    (void)done;
}
