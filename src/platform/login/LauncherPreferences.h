// The login-item launcher's preferences file. The client's general settings page writes the
// key "AutoRun" ("YES" or "NO"); the launcher reads it at every log-in and starts the client
// only for "YES". Both programs find the file through kLauncherPreferencesDomain, so they
// always meet at one file: "<preferences folder>/<domain>.conf" (platform::preferencesDir()),
// an INI file of QSettings. Tests point the config home at a temporary folder
// (platform::setConfigHomeOverride, or XDG_CONFIG_HOME for a launcher process).
#pragma once

#include <QString>

#include <optional>

namespace platform {

// The launcher's preferences domain, shared by the client and the launcher.
extern const char kLauncherPreferencesDomain[];
extern const char kAutoRunKey[];
extern const char kAutoRunYes[];
extern const char kAutoRunNo[];

class LauncherPreferences {
public:
    // The file in the preferences folder as it is now; the path does not follow later changes.
    // A file an earlier version kept loose in the config home is taken over first.
    LauncherPreferences();
    explicit LauncherPreferences(QString path);

    const QString& path() const { return path_; }
    bool exists() const;

    // The text stored under "AutoRun"; none when the file or the key is missing, or when the
    // file cannot be read.
    std::optional<QString> autoRun() const;
    // Stores "YES" (start) or "NO", keeping the file's other keys and creating its folder
    // when missing. False, with the reason, when the file could not be written.
    bool setAutoRun(bool start, QString* error = nullptr) const;

    // The one rule of both programs: only "YES", exactly, starts the client at log-in.
    static bool startsClient(const QString& value);

private:
    QString path_;
};

}  // namespace platform
