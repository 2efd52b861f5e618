/*
 * Passes a package path to the installed form or the desktop's handler; true does not mean that
 * the package got installed.
 */
#include "platform/qt/Installer.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {
namespace {

Installer* g_installer = nullptr;

}  // namespace

bool openInstaller(const QString& path) {
    if (g_installer) return g_installer->openInstaller(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setInstaller(Installer* installer) {
    g_installer = installer;
}

}  // namespace platform
