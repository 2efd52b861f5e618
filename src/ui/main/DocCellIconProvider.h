// The icons of the documents page's rows, one per file extension: looked up once from the
// extension's file type and kept until the program ends. Main thread only.
#pragma once

#include <QMap>
#include <QPixmap>
#include <QString>

#include <functional>

class DocCellIconProvider {
public:
    // The icon of documents with `extension` (case kept), 30 x 40 at most. The extension
    // comes from the library and only names a type: nothing on disk is created or read.
    static QPixmap& getPixmapByExtension(const QString& extension);
    // Called with the extension of every lookup the map could not serve; empty for none.
    static void setLookupHook(std::function<void(const QString& extension)> hook);

    static QMap<QString, QPixmap> extensionIcon;
};
