#include "platform/qt/SettingsStores.h"

#include <QSettings>
#include <QString>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/XdgDirs.h"

namespace platform {

namespace {

// The stores' files as earlier versions wrote them in the config home, and their files in the
// preferences folder. The title bars' geometry, once in the store of no organisation (which Qt
// files under "Unknown Organization"), is in the windows' store now.
const struct {
    const char* old;
    const char* now;
} kStoreFiles[] = {
    {"Korvani.conf", "Korvani.conf"},
    {"WebUrl.conf", "WebUrl.conf"},
    {"Share/HideWidget.conf", "Share/HideWidget.conf"},
    {"Unknown Organization/Korvani.conf", "Korvani.conf"},
};

}  // namespace

void usePreferencesFolder() {
    const std::string folder = preferencesDir();
    const std::string home = configHomeDir();
    for (const auto& file : kStoreFiles) adoptOldFile(joinPath(home, file.old), joinPath(folder, file.now));
    const QString path = QString::fromStdString(folder);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace platform
