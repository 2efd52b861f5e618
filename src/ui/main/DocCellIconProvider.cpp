/*
 * Serves pixmaps from a static map keyed by the extension exactly as given, so "PDF" and "pdf" are
 * two entries. On a miss the hook is told first, then iconOf() tries the type's own theme icon and
 * falls back step by step while the result is null, and the pixmap is stored for later calls.
 */
#include "ui/main/DocCellIconProvider.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStyle>

namespace {

const QSize kIconSize(30, 40);

// A static inside the function is built on first use, whatever the order in which other globals
// are initialised.
std::function<void(const QString&)>& lookupHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// The icon of the type that a file named "x.<extension>" would have, judged by the name
// alone; the generic file icon where the theme has none.
QIcon iconOf(const QString& extension) {
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::File);
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

}  // namespace

QMap<QString, QPixmap> DocCellIconProvider::extensionIcon;

QPixmap& DocCellIconProvider::getPixmapByExtension(const QString& extension) {
    auto found = extensionIcon.find(extension);
    if (found != extensionIcon.end()) return found.value();
    if (lookupHook()) lookupHook()(extension);
    // The reference leads to the map's own entry, so writing through it changes the icon later
    // rows get.
    return extensionIcon.insert(extension, iconOf(extension).pixmap(kIconSize, QIcon::Disabled, QIcon::Off))
        .value();
}

void DocCellIconProvider::setLookupHook(std::function<void(const QString&)> hook) {
    lookupHook() = std::move(hook);
}
