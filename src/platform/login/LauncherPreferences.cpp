/*
 * Keeps one INI file with the log-in choice and answers whether its value starts the client. The
 * default constructor settles the path once; reading and writing then each open their own
 * QSettings on it, so the object holds no state but that path.
 */
#include "platform/login/LauncherPreferences.h"

#include <QFileInfo>
#include <QSettings>

#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/XdgDirs.h"

namespace platform {

const char kLauncherPreferencesDomain[] = "com.korvani.StartupAgent";
const char kAutoRunKey[] = "AutoRun";
const char kAutoRunYes[] = "YES";
const char kAutoRunNo[] = "NO";

LauncherPreferences::LauncherPreferences() {
    const std::string name = std::string(kLauncherPreferencesDomain) + ".conf";
    const std::string path = joinPath(preferencesDir(), name);
    adoptOldFile(joinPath(configHomeDir(), name), path);
    path_ = QString::fromStdString(path);
}

LauncherPreferences::LauncherPreferences(QString path) : path_(std::move(path)) {}

bool LauncherPreferences::exists() const {
    return QFileInfo::exists(path_);
}

// A key stored with empty text yields an empty string, not nullopt, so callers can tell "no
// answer" from a value startsClient() rejects.
std::optional<QString> LauncherPreferences::autoRun() const {
    if (!exists()) return std::nullopt;
    QSettings settings(path_, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !settings.contains(QLatin1String(kAutoRunKey)))
        return std::nullopt;
    return settings.value(QLatin1String(kAutoRunKey)).toString();
}

bool LauncherPreferences::setAutoRun(bool start, QString* error) const {
    const QString folder = QFileInfo(path_).absolutePath();
    // The config home is the user's alone: a folder made here is too.
    if (!makeDirs(folder.toStdString(), 0700)) {
        if (error) *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(QLatin1String(kAutoRunKey), QLatin1String(start ? kAutoRunYes : kAutoRunNo));
    // setValue() changes only memory; sync() writes the file now, so that the status checked next
    // covers the write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1 (%2)")
                         .arg(path_, settings.status() == QSettings::AccessError ? QStringLiteral("access")
                                                                                 : QStringLiteral("format"));
        return false;
    }
    return true;
}

// The comparison is case-sensitive and trims nothing: "yes" does not start the client.
bool LauncherPreferences::startsClient(const QString& value) {
    return value == QLatin1String(kAutoRunYes);
}

}  // namespace platform
