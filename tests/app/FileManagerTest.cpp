// Revealing a file on Linux: a file manager on a private session bus (a fake that records
// what it is asked) receives the file's URI, whatever characters its path holds; with no file
// manager on the bus, the file's folder goes to the desktop's default handler.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "UrlCatcher.h"
#include "platform/qt/FileManager.h"
#include "support/TestSupport.h"

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        calls.append(uris);
        startupIds.append(startupId);
    }

public:
    QList<QStringList> calls;
    QStringList startupIds;
};

bool spin(const std::function<bool()>& done) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
}

TEST(RevealInFileManager, AsksTheFileManagerOverTheSessionBusElseOpensTheFolder) {
    const std::string daemon = kvtest::findProgram("dbus-daemon");
    if (daemon.empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    kvtest::TempDir dir;
    kvtest::PeerProcess bus({daemon, "--session", "--nofork", "--print-address=1"}, dir.file("address"));
    std::string address;
    ASSERT_TRUE(kvtest::waitFor([&] {
        address = apptest::readFile(dir.file("address"));
        return address.find('\n') != std::string::npos;
    }));
    address.erase(address.find('\n'));
    // The client's side reaches the session bus through this variable, read at its first use.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.c_str());

    FakeFileManager fake;
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(address), "file-manager");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(
        service.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    const QString path =
        QString::fromStdString(dir.path()) + QStringLiteral("/a \"quoted\" 'odd' 名字\n$(touch x); #1%.txt");
    platform::revealInFileManager(path);
    ASSERT_TRUE(spin([&] { return !fake.calls.isEmpty(); }));
    ASSERT_EQ(fake.calls.front().size(), 1);
    const QUrl uri(fake.calls.front().front(), QUrl::StrictMode);
    EXPECT_TRUE(uri.isValid());
    EXPECT_EQ(uri.scheme(), "file");
    EXPECT_EQ(uri.toLocalFile(), path);
    EXPECT_FALSE(fake.calls.front().front().contains('\n'));

    // No file manager: the folder is opened instead.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    service.unregisterService("org.freedesktop.FileManager1");
    platform::revealInFileManager(path);
    const bool opened = spin([&] { return !catcher.urls.isEmpty(); });
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_TRUE(opened);
    EXPECT_EQ(catcher.urls.front().toLocalFile(), QString::fromStdString(dir.path()));
    EXPECT_EQ(fake.calls.size(), 1);
    // Taken off the bus here. The connection is destroyed later on its own thread, and would
    // there undo its link to `fake`'s destroyed signal while `fake` goes: the link goes first.
    service.unregisterObject("/org/freedesktop/FileManager1");
    QObject::disconnect(&fake, nullptr, nullptr, nullptr);
    QDBusConnection::disconnectFromBus("file-manager");
}

}  // namespace

#include "FileManagerTest.moc"
