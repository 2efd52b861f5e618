// Handing a downloaded installer package to the desktop. On Linux the desktop's default
// handler is asked for the file (xdg-open through QDesktopServices); no command line is built
// from the path. Tests install a synthetic form that records the paths and answers as told.
// Main thread only.
#pragma once

#include <QString>
#include <vector>

namespace platform {

// The suffix of the package files the desktop installs ("dmg" elsewhere): the desktop picks
// the installer by it.
inline QString installerPackageSuffix() {
    return QStringLiteral("deb");
}

class Installer {
public:
    virtual ~Installer() = default;
    // Whether the desktop took the file.
    virtual bool openInstaller(const QString& path) = 0;
};

// Through the installed form, else the system's.
bool openInstaller(const QString& path);

// Installs `installer` (borrowed) or, with nullptr, restores the system's.
void setInstaller(Installer* installer);

class SyntheticInstaller final : public Installer {
public:
    bool openInstaller(const QString& path) override {
        paths.push_back(path);
        return accept;
    }
    std::vector<QString> paths;
    bool accept = true;
};

}  // namespace platform
