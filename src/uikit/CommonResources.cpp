#include "uikit/CommonResources.h"

#include <QFile>

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerCommonResources() {
    Q_INIT_RESOURCE(common);
}

namespace kvuicommon {

void initResources() {
    static const bool done = (registerCommonResources(), true);
    (void)done;
}

QString styleSheet() {
    initResources();
    QFile file(QStringLiteral(":/common/common.qss"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace kvuicommon
