#include "platform/login/LoginItem.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/XdgDirs.h"

namespace platform {

const char LoginItem::kLauncherName[] = "StartupAgent";
const char LoginItem::kEntryName[] = "Korvani-StartupAgent.desktop";

namespace {

bool isUtf8(const std::string& bytes) {
    const QByteArray raw = QByteArray::fromStdString(bytes);
    return QString::fromUtf8(raw).toUtf8() == raw;
}

bool hasControlCharacters(const std::string& bytes) {
    for (unsigned char c : bytes)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// One argument of Exec. Inside double quotes '"', '`', '$' and '\' take a backslash; a
// literal '%' is "%%" (field codes are expanded after unquoting); then the value as a whole
// is a string, whose own escaping doubles every backslash. So a '\' of the path ends up as
// four in the file.
std::string execArgument(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

}  // namespace

std::string LoginItem::entryPath() {
    return joinPath(joinPath(configHomeDir(), "autostart"), kEntryName);
}

std::string LoginItem::launcherPath() {
    return joinPath(executableDir(), kLauncherName);
}

std::string LoginItem::entryText(const std::string& launcher) {
    if (launcher.empty() || launcher.front() != '/' || !isUtf8(launcher) || hasControlCharacters(launcher))
        return {};
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvani\n"
           "Exec=" +
           execArgument(launcher) +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool LoginItem::install(std::string* error) {
    const std::string launcher = launcherPath();
    const std::string text = entryText(launcher);
    if (text.empty()) {
        if (error) *error = "the launcher's path cannot be named in an autostart entry: " + launcher;
        return false;
    }
    const std::string folder = joinPath(configHomeDir(), "autostart");
    // The config home is the user's alone: folders made here are too.
    if (!makeDirs(folder, 0700)) {
        if (error) *error = "cannot create the folder " + folder;
        return false;
    }
    return writeFileAtomically(entryPath(), text, error);
}

bool LoginItem::uninstall(std::string* error) {
    const std::string path = entryPath();
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (error) *error = "cannot remove " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
