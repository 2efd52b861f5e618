// Starting the login-item launcher when the user logs in: an XDG autostart entry,
// "<config home>/autostart/Korvani-StartupAgent.desktop", that runs the launcher installed
// beside the client. The general settings page writes it when start at log-in is turned on and
// removes it when it is turned off (the launcher still decides by the preferences file).
// Tests point the config home and the program folder at temporary folders.
#pragma once

#include <string>

namespace platform {

class LoginItem {
public:
    // The launcher's file name; it is installed in the client's own folder.
    static const char kLauncherName[];
    static const char kEntryName[];

    // "<config home>/autostart/Korvani-StartupAgent.desktop".
    static std::string entryPath();
    // "<folder of the running program>/StartupAgent".
    static std::string launcherPath();

    // The entry's bytes for a launcher at `launcher`: Exec names that path alone, quoted and
    // escaped as desktop entries require. Empty when the path cannot be named in an entry
    // (not absolute, not UTF-8, or holding control characters).
    static std::string entryText(const std::string& launcher);

    // Writes (or replaces) the entry for launcherPath() through the atomic writer, making the
    // autostart folder when missing. False, with the reason, when nothing could be written.
    static bool install(std::string* error = nullptr);
    // Removes the entry. True when none is left; false, with the reason, when it stays.
    static bool uninstall(std::string* error = nullptr);
};

}  // namespace platform
