/*
 * Shows a file in the desktop's file manager. A request goes to the installed form if there is
 * one, else over the session bus as an asynchronous call. Without a bus, or when the call comes
 * back with an error, the folder that holds the file is opened instead. That answer arrives
 * through the event loop, so the fallback may run after revealInFileManager has returned.
 */
#include "platform/qt/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

FileManager* g_fileManager = nullptr;

const char kService[] = "org.freedesktop.FileManager1";
const char kPath[] = "/org/freedesktop/FileManager1";
const char kInterface[] = "org.freedesktop.FileManager1";
const char kMethod[] = "ShowItems";

void openFolderOf(const QString& file) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    if (!QDesktopServices::openUrl(folder)) qDebug() << "reveal: the folder could not be opened" << folder;
}

void revealOnLinux(const QString& path) {
    // Made absolute up front, so that the file URI is complete and a later fallback does not
    // depend on the working directory.
    const QString file = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(file);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QLatin1String(kMethod));
    // The URI carries the path percent-encoded, whatever characters it holds.
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    // Asked without waiting: a file manager that starts slowly must not hold the windows up.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [file](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<> reply = *done;
        if (reply.isError()) {
            qDebug() << "reveal: no file manager answered:" << reply.error().name();
            openFolderOf(file);
        }
        // The watcher has no parent and must free itself; deleteLater, because its own signal is
        // still being delivered here.
        done->deleteLater();
    });
}

}  // namespace

void revealInFileManager(const QString& path) {
    if (g_fileManager) {
        g_fileManager->revealInFileManager(path);
        return;
    }
    revealOnLinux(path);
}

void setFileManager(FileManager* fileManager) {
    g_fileManager = fileManager;
}

}  // namespace platform
