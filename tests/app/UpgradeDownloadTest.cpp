// The package download over TLS from service/servers/package_server.py (its request log shows
// the Range headers), the installation with a synthetic desktop, and the three windows on the
// offscreen platform, with the real application object and a copy of the built database
// (read back with Debian's sqlite3 program).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTextEdit>

#include <filesystem>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "UpgradeTestSupport.h"
#include "app/database/TbUpgrade.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniApp.h"
#include "app/upgrade/PackageDownload.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeImpl.h"
#include "app/upgrade/UpgradeWindows.h"
#include "core/container/IConfDataContainer.h"
#include "platform/ProgramFolders.h"
#include "platform/qt/Installer.h"
#include "support/English.h"
#include "support/ScreenshotChecks.h"
#include "webservice/SoapTestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRig;
using apptest::spinUntil;
using upgradetest::ModalAnswerer;
using upgradetest::PackageServer;

// A file that cannot be opened reads the same as an empty one, so a comparison with an empty array
// does not show whether the file exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` to `path`, making its folder; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes = QByteArray()) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // With the default argument zero bytes are written and zero expected, so the call succeeds and
    // leaves an empty file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Gives lower-case hex digits; one test turns them to capitals on purpose.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A request without a Range header adds an empty string, so the list has one entry per request and
// its length can be relied on.
std::vector<std::string> rangesOf(const std::vector<QJsonObject>& requests) {
    std::vector<std::string> out;
    for (const QJsonObject& r : requests)
        out.push_back(r["headers"].toObject()["Range"].toString().toStdString());
    return out;
}

// Runs the application with its outside contacts replaced: the host lookup, the installer and the
// process stop are hooks that count or record. The hooks are static and capture this object, so
// TearDown has to remove them before the fixture goes away.
class UpgradeDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready()) << "openssl or the package server did not start";
        // Without the package server's own CA the TLS transfers would be refused.
        httpDownloadThread::setExtraCaCertificates(server.ca());
        fs::create_directories(rig.appDir() + "/database");
        fs::copy_file(KV_BUILT_DATABASE, rig.appDir() + "/database/korvani.db");
        // With a network the start-up check runs; this product cannot ask, so it ends at once.
        ASSERT_TRUE(rig.start());
        // The visible tray marks the end of the start-up phase. Waiting for it before the journal
        // is cleared and the hub connected keeps start-up events out of the counters.
        ASSERT_TRUE(spinUntil([&] { return rig.app().getSystemTray()->isVisible(); }));
        rig.clearJournal();
        MessageboxManage::instance();
        // A short interval instead of the 5000 ms that TearDown puts back, so that a resumed
        // transfer does not slow the tests down.
        downloadClient::setLookupIntervalMs(40);
        downloadClient::setHostLookup([this](const QString&, std::function<void(bool)> done) {
            ++lookups;
            // The network counts as up unless a scripted answer says otherwise. Scripted answers
            // are used up from the front, one per lookup, and after the last one the network is up
            // again.
            bool found = true;
            // Until the gate opens the network stays up, so a slow first transfer is not broken
            // by a scripted answer meant for a later moment.
            if (!lookupAnswers.empty() && (!answersWaitFor || answersWaitFor())) {
                found = lookupAnswers.front();
                lookupAnswers.erase(lookupAnswers.begin());
            }
            done(found);
        });
        platform::setInstaller(&installer);
        // Counts the request and returns false while the process lives on, so a test can check
        // what follows.
        platformProcess::setStopCurProcess([this] {
            ++stops;
            return false;
        });
        QObject::connect(hub, &singletonReciver::sgl_checkUpgradeFinish, &context,
                         [this](bool noNeed) { finishes.push_back(noNeed); });
        QObject::connect(hub, &singletonReciver::sgl_downloadFinish, &context, [this] { ++downloaded; });
        QObject::connect(hub, &singletonReciver::sgl_downloadProgress, &context,
                         [this](qint64 r, qint64 t) { progress.emplace_back(r, t); });
        hub->setMustUpgrade(false);
        hub->setManualCheckUpgrade(false);
        hub->setUpgrading(false);
    }
    void TearDown() override {
        // The hooks are taken away before rig.destroy(), so the application shuts down without
        // calling into this fixture's scripts.
        downloadClient::setHostLookup(nullptr);
        downloadClient::setLookupIntervalMs(5000);
        platform::setInstaller(nullptr);
        platformProcess::setStopCurProcess(nullptr);
        httpDownloadThread::setExtraCaCertificates({});
        hub->setMustUpgrade(false);
        rig.destroy();
    }
    void offer(const QString& version, const QString& url, const QString& digest) {
        UpgradeData data;
        data.code = "0";
        data.versionNum = version;
        data.url = url;
        data.upgrade = "0";
        data.explains = "<b>Fixes</b> and more";
        // The field is named md5, but these tests fill it with a SHA-256 digest in hex, and that
        // is what the downloaded package is checked against.
        data.md5 = digest;
        hub->setUpgradeData(data);
    }
    // One value of the upgrade row, read with the sqlite3 program.
    std::string row(const std::string& column) {
        QProcess p;
        // A separate program sees what has really been written to the database file, not a value
        // the application may still hold in memory.
        p.start(QString::fromStdString(kvtest::findProgram("sqlite3")),
                {QString::fromStdString(rig.appDir() + "/database/korvani.db"),
                 QString::fromStdString("select " + column + " from upgrade")});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }
    // The place and name under which the application is expected to keep a package; version 4.2.0
    // gives Korvani_4.2.0.deb. It must follow the application's own naming, or the tests would
    // look at the wrong file.
    QString packagePath(const QString& version) {
        return QString::fromStdString(platform::besideProgramDir()) + "/Korvani_" + version + ".deb";
    }

    PackageServer server;
    AppRig rig;
    singletonReciver* hub = singletonReciver::instance();
    platform::SyntheticInstaller installer;
    QObject context;
    int lookups = 0;
    std::vector<bool> lookupAnswers;
    // Optional gate for lookupAnswers: while it is set and returns false, lookups succeed and no
    // scripted answer is used up.
    std::function<bool()> answersWaitFor;
    int stops = 0;
    int downloaded = 0;
    std::vector<bool> finishes;
    std::vector<std::pair<qint64, qint64>> progress;
};

TEST_F(UpgradeDownload, ABrokenTransferResumesFromTheFileSizeAfterTheNetworkReturns) {
    const QByteArray source = server.put("pkg.bin", 1000000);
    // Cut at 40 %; then one failed lookup before the network is back.
    offer("4.0.0", server.url("cut/400000/pkg.bin"), sha256(source));
    lookupAnswers = {false};
    const QString path = packagePath("4.0.0");
    // The scripted answers apply once the cut transfer has delivered all it will.
    answersWaitFor = [path] { return QFileInfo(path).size() >= 400000; };
    downloadClient client;
    ASSERT_TRUE(client.upgradeExecute());
    ASSERT_TRUE(spinUntil([&] { return downloaded == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(client.transfer().IsDownloadFinished());
    EXPECT_EQ(readAll(path), source);
    EXPECT_EQ(QProcess::execute("cmp", {path, QString::fromStdString(server.file("pkg.bin"))}), 0);
    // The exact list shows two requests and no more: the first from byte 0, the second from
    // 400000, the size the file had when the transfer broke.
    EXPECT_EQ(rangesOf(server.requests()), (std::vector<std::string>{"bytes=0-", "bytes=400000-"}));
    // A lower bound, because lookups are repeated on a timer and their number depends on how long
    // the transfers take.
    EXPECT_GE(lookups, 3);
    EXPECT_TRUE(client.isFileExists());
    // The progress of the resumed part restarts from 0 with the rest as total.
    ASSERT_FALSE(progress.empty());
    // The resumed part covers 1000000 - 400000 = 600000 bytes, and both numbers count that part
    // alone.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(600000), qint64(600000)));
}

TEST_F(UpgradeDownload, OnlyWhatBelongsToThePackageReachesTheFile) {
    const QByteArray source = server.put("pkg.bin", 300000);
    struct Case {
        std::string path;
        const char* scheme;
        QByteArray before;  // the package file before the transfer
        bool complete;
        QByteArray after;
    };
    // The 1000 bytes of 'j' must vanish when the server ignores the range, as appending to them
    // would spoil the package. An error page, in contrast, must leave the bytes already there
    // untouched, so that a later resume can still use them. An empty body does not count as a
    // finished download.
    const Case cases[] = {
        // A 200 to a range request: the file starts again.
        {"norange/pkg.bin", "https", QByteArray(1000, 'j'), true, source},
        // A capital scheme is still fetched over TLS (the server speaks nothing else).
        {"pkg/pkg.bin", "HTTP", QByteArray(), true, source},
        {"missing/pkg.bin", "https", QByteArray(), false, QByteArray()},
        {"errorpage/pkg.bin", "https", source.left(1000), false, source.left(1000)},
        {"empty/pkg.bin", "https", QByteArray(), false, QByteArray()},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString file = QString::fromStdString(dir.file("pkg"));
        QFile::remove(file);
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(writeFile(file, c.before));
        }
        // The counter runs on through all rows, so each row looks at the difference.
        const int before = downloaded;
        httpDownloadThread thread;
        ASSERT_TRUE(thread.SetDownloadUrl(server.url(c.path, c.scheme)));
        thread.SetSaveFilePath(file);
        thread.start();
        ASSERT_TRUE(spinUntil([&] { return thread.isFinished(); }, std::chrono::seconds(20)));
        // The finish signal may still be queued for the main thread when the worker has ended; it
        // has to be delivered before the count is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(thread.IsDownloadFinished(), c.complete);
        EXPECT_EQ(downloaded - before, c.complete ? 1 : 0);
        EXPECT_EQ(readAll(file), c.after);
    }
    // Another scheme is turned down when the URL is set, before any transfer starts.
    EXPECT_FALSE(httpDownloadThread().SetDownloadUrl(server.url("pkg/pkg.bin", "ftp")));
}

TEST_F(UpgradeDownload, TheEndOfTheCheckStopsATransferForGood) {
    // 4 << 20 is 4194304 bytes, which the slow path cannot deliver before the test stops the
    // transfer.
    const QByteArray source = server.put("big.bin", 4 << 20);
    offer("4.1.0", server.url("slow/big.bin"), sha256(source));
    downloadClient client;
    ASSERT_TRUE(client.upgradeExecute());
    // The first bytes on disk prove that the transfer is under way; stopping it earlier would test
    // nothing.
    ASSERT_TRUE(
        spinUntil([&] { return QFileInfo(packagePath("4.1.0")).size() > 0; }, std::chrono::seconds(20)));
    emit hub->sgl_checkUpgradeFinish(false);
    // Both counts are taken right after the signal, so any request or lookup made later shows as a
    // difference.
    const size_t requests = server.requests().size();
    const int lookupsThen = lookups;
    ASSERT_TRUE(spinUntil([&] { return client.transfer().isFinished(); }, std::chrono::seconds(10)));
    const qint64 size = QFileInfo(packagePath("4.1.0")).size();
    // 400 ms is ten lookup intervals of 40 ms, time enough for a forgotten timer to look up the
    // host or resume the transfer.
    spinUntil([] { return false; }, std::chrono::milliseconds(400));
    // A size below the full one shows that the transfer was really cut off and had not simply
    // finished.
    EXPECT_LT(size, source.size());
    EXPECT_EQ(QFileInfo(packagePath("4.1.0")).size(), size);
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(lookups, lookupsThen);
    EXPECT_EQ(downloaded, 0);
}

TEST_F(UpgradeDownload, AVerifiedPackageIsOpenedStoredAndTheProgramQuits) {
    const QByteArray source = server.put("pkg.bin", 200000);
    // The previous version's package goes when the new one is installed.
    ASSERT_TRUE(tbUpgrade::instance()->setLastVersion("3.0"));
    ASSERT_TRUE(tbUpgrade::instance()->setPromptData(true));
    ASSERT_TRUE(writeFile(packagePath("3.0")));
    // Capital hex digits must match as well, so the digest comparison may not depend on case.
    offer("4.2.0", server.url("pkg/pkg.bin"), sha256(source).toUpper());
    hub->setManualCheckUpgrade(true);
    UpgradeImpl* upgrade = rig.app().getUpgradeImpl();
    int opened = 0;
    QObject::connect(hub, &singletonReciver::sgl_macOpenInstallPkg, &context, [&] { ++opened; });
    // Shown beforehand so that its disappearance after the installation can be seen.
    rig.app().getSystemTray()->show();

    emit hub->sgl_upgradeBtnClk();
    // Checked without spinning: the flag and the progress window must be set by the time the
    // signal's handlers return.
    EXPECT_TRUE(hub->isUpgrading());
    EXPECT_TRUE(upgrade->progress().isVisible());
    ASSERT_TRUE(spinUntil([&] { return opened == 1; }, std::chrono::seconds(20)));
    ASSERT_EQ(installer.paths.size(), 1u);
    EXPECT_EQ(installer.paths[0], packagePath("4.2.0"));
    EXPECT_EQ(row("LastVersion"), "4.2.0");
    // The reminder flag was set to true above. Installing clears it, so that the choice made for
    // an older offer does not silence the next one.
    EXPECT_EQ(row("promptUpgrade"), "0");
    EXPECT_FALSE(QFile::exists(packagePath("3.0")));
    EXPECT_FALSE(rig.app().getSystemTray()->isVisible());
    EXPECT_FALSE(upgrade->progress().isVisible());
    // After a check from the window the program quits through its normal path.
    EXPECT_EQ(rig.quits, 1);
    // On this path the program quits instead of reporting the end of the check.
    EXPECT_TRUE(finishes.empty());
}

TEST_F(UpgradeDownload, APackageOnDiskWithItsDigestIsNotDownloadedAgain) {
    const QByteArray source = server.put("pkg.bin", 5000);
    offer("4.3.0", server.url("pkg/pkg.bin"), sha256(source));
    ASSERT_TRUE(writeFile(packagePath("4.3.0"), source));
    // A stored version that climbs out of the folder deletes nothing.
    ASSERT_TRUE(tbUpgrade::instance()->setLastVersion("../../x"));
    // Here "Korvani_.." is one folder name, which the ".." after it cancels, so cleanPath yields
    // x.deb directly under besideProgramDir(). The file is made at the spot a deletion with the
    // stored version would reach.
    const QString outside =
        QDir::cleanPath(QString::fromStdString(platform::besideProgramDir()) + "/Korvani_../../x.deb");
    ASSERT_TRUE(writeFile(outside));

    // The result is not used; the call makes sure that the upgrade object is there before the
    // signal goes out.
    rig.app().getUpgradeImpl();
    emit hub->sgl_upgradeBtnClk();
    ASSERT_TRUE(spinUntil([&] { return !installer.paths.empty(); }));
    // No request at all: the digest of the file on disk is enough to go straight to the installer.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(row("LastVersion"), "4.3.0");
}

TEST_F(UpgradeDownload, AnUncheckablePackageIsNeverOpened) {
    const QByteArray source = server.put("pkg.bin", 50000);
    struct Case {
        const char* name;
        QString digest;
        bool kept;
    };
    // A package with a missing or malformed digest is kept, since nothing speaks against its
    // content and the message names its path. One whose digest differs is deleted. None of them
    // reaches the installer.
    const Case cases[] = {
        {"no digest", QString(), true},
        {"malformed digest", QStringLiteral("abc"), true},
        {"wrong digest", sha256("something else"), false},
    };
    UpgradeImpl* upgrade = rig.app().getUpgradeImpl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer("4.4.0", server.url("pkg/pkg.bin"), c.digest);
        finishes.clear();
        const int before = downloaded;
        upgrade->client().upgradeExecute();
        // The count goes up even where a row finds the package its predecessor left on disk,
        // because a file without a usable digest is not accepted as already there.
        ASSERT_TRUE(spinUntil([&] { return downloaded == before + 1; }, std::chrono::seconds(20)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(installer.paths.empty());
        EXPECT_EQ(QFile::exists(packagePath("4.4.0")), c.kept);
        const MeessageBoxCell* box = apptest::shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(apptest::boxText(box), "升级包无法校验，未安装\n" + packagePath("4.4.0"));
        EXPECT_EQ(MessageboxManage::instance()->entries().back().level, 4);
        EXPECT_EQ(finishes, std::vector<bool>{false});
        EXPECT_FALSE(hub->isUpgrading());
        EXPECT_EQ(rig.quits, 0);
        // Closes this row's box, so that shownBox() in the next row cannot find the old one.
        apptest::answer(box);
    }
}

TEST_F(UpgradeDownload, InAMeetingTheQuestionDecidesAndARefusedPackageIsReported) {
    const QByteArray source = server.put("pkg.bin", 5000);
    offer("4.5.0", server.url("pkg/pkg.bin"), sha256(source));
    ASSERT_TRUE(writeFile(packagePath("4.5.0"), source));
    // The meeting state makes the finished download ask first, instead of installing at once.
    rig.app().getContainer()->SetInMeeting(1);
    {
        // "否" keeps the meeting and the package.
        ModalAnswerer no(false);
        // The package is already on disk, so the signal alone stands for the finished download.
        // The question is modal, so its answerer has to exist before the signal is sent.
        emit hub->sgl_downloadFinish();
        EXPECT_EQ(no.texts, QStringList{"更新下载完成,是否退出会议安装?"});
    }
    EXPECT_TRUE(installer.paths.empty());
    EXPECT_TRUE(QFile::exists(packagePath("4.5.0")));
    EXPECT_EQ(finishes, std::vector<bool>{false});
    EXPECT_EQ(rig.quits, 0);

    // "是", but the desktop refuses the file: reported, the tray back, nothing quits.
    installer.accept = false;
    finishes.clear();
    rig.app().getSystemTray()->hide();
    {
        ModalAnswerer yes(true);
        emit hub->sgl_downloadFinish();
        EXPECT_EQ(yes.texts.size(), 1);
    }
    // The synthetic installer records the path even when it refuses, so one entry means one
    // attempt, and also that the earlier "否" made none.
    EXPECT_EQ(installer.paths.size(), 1u);
    const MeessageBoxCell* box = apptest::shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(apptest::boxText(box), "无法打开升级包：" + packagePath("4.5.0"));
    // The tray was hidden just before, so it can be visible here only because the refused
    // installation brought it back.
    EXPECT_TRUE(rig.app().getSystemTray()->isVisible());
    EXPECT_EQ(finishes, std::vector<bool>{false});
    EXPECT_EQ(rig.quits, 0);
    apptest::answer(box);
    rig.app().getContainer()->SetInMeeting(0);
}

// Saves a picture of the window and fails on any layout fault found. The English texts last as
// long as the local object, so the caller's later checks see the original language again.
void screenshot(QWidget& w, const std::string& name) {
    const std::string shots = kvtest::sourceDir() + "/build/screenshots/app";
    fs::create_directories(shots);
    // In English, for this picture only; the texts set on showing are laid out first.
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString::fromStdString(shots + "/" + name + ".png")));
    EXPECT_EQ(kvtest::screenshotFaults(&w, name.c_str()), "");
}

TEST_F(UpgradeDownload, TheWindowsShowTheOfferDeclineAndFollowTheBytes) {
    offer("4.6.0", server.url("pkg/pkg.bin"), QString());
    UpgradeImpl* upgrade = rig.app().getUpgradeImpl();
    upgradePromptWdt& prompt = upgrade->prompt();
    int cancels = 0;
    QObject::connect(hub, &singletonReciver::sgl_upgradeCancelBtnClk, &context, [&] { ++cancels; });

    prompt.show();
    // With no window manager to place it, the window is centred on the screen, not in its corner.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Allows two pixels in all, as halving odd widths and heights rounds the centres.
    EXPECT_LE((prompt.geometry().center() - area.center()).manhattanLength(), 2);
    EXPECT_EQ(prompt.versionLabel()->text(), "检测到新版本：4.6.0");
    // The notes are taken as rich text: the bold tags of the offer do not appear in the plain
    // text.
    EXPECT_EQ(prompt.notes()->toPlainText(), "Fixes and more");
    EXPECT_EQ(prompt.objectName(), "upgradeWdt");
    EXPECT_EQ(prompt.size(), QSize(500, 300));
    screenshot(prompt, "upgrade_prompt");
    // The reminder box stores its state and the version, also when cleared.
    prompt.getNoticeChkBox()->click();
    // The first click stores 1 with version 4.6.0. The second stores 0 but keeps the version, so
    // the flag alone decides whether the reminder is off.
    EXPECT_EQ(row("promptUpgrade"), "1");
    EXPECT_EQ(row("LastNoPromptVersion"), "4.6.0");
    prompt.getNoticeChkBox()->click();
    EXPECT_EQ(row("promptUpgrade"), "0");
    EXPECT_EQ(row("LastNoPromptVersion"), "4.6.0");

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape takes the same way as the cancel button: one cancel signal, the window hidden and the
    // check ended with false.
    QCoreApplication::sendEvent(&prompt, &escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(finishes, std::vector<bool>{false});

    // A mandatory update cannot be declined: the process is asked to end.
    hub->setMustUpgrade(true);
    prompt.show();
    QCoreApplication::sendEvent(&prompt, &escape);
    upgrade->progress().cancelButton()->click();
    // One stop request from Escape and one from the progress window's button. The stop hook
    // returns without ending the process, which is why the prompt can still be checked, and
    // cancels stays at 1 from the optional offer.
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(prompt.isVisible());
    hub->setMustUpgrade(false);
    prompt.hide();

    downloadProgressWdt& bar = upgrade->progress();
    bar.show();
    // The total becomes the bar's maximum and the received bytes its value, unscaled. The second
    // signal brings a new total of 12000, so the range has to follow every report and not just the
    // first.
    emit hub->sgl_downloadProgress(0, 100);
    EXPECT_EQ(bar.progressBar()->maximum(), 100);
    EXPECT_EQ(bar.progressBar()->value(), 0);
    emit hub->sgl_downloadProgress(3000, 12000);
    EXPECT_EQ(bar.progressBar()->maximum(), 12000);
    EXPECT_EQ(bar.progressBar()->value(), 3000);
    EXPECT_EQ(bar.size(), QSize(400, 120));
    screenshot(bar, "upgrade_progress");
    bar.hide();
}

TEST_F(UpgradeDownload, AManualCheckWithNoUpdateSaysSoAndBringsTheTrayBack) {
    kvtest::CannedSoapServer canned;
    ASSERT_TRUE(canned.ready());
    // Built while the fixture's rig still runs but started after that one is destroyed, so two
    // application objects never run together. TearDown calls rig.destroy() once more, which
    // therefore has to tolerate a second call.
    AppRig other(upgradetest::upgradeConfig(canned.endpoint()));
    // This test's own application object, against the canned service.
    rig.destroy();
    other.networkState = 0;
    ASSERT_TRUE(other.start());
    // The answer holds nothing but the code 666, so the "up to date" message may not depend on a
    // version or a URL.
    canned.serve("getClientVersion",
                 kvtest::envelope11("<k:getClientVersionResponse><k:out><r:code>666</r:code>"
                                    "</k:out></k:getClientVersionResponse>"));
    updateWdt window;
    window.show();
    EXPECT_TRUE(window.versionLabel()->text().startsWith("当前版本:"));
    screenshot(window, "upgrade_check");
    hub->setManualCheckUpgrade(true);
    // Must exist before the click, which opens a modal message.
    ModalAnswerer ok;
    window.upgradeButton()->click();
    // Read straight after click() without spinning, so the click has to run the check to its end
    // and have the message answered before it returns.
    EXPECT_EQ(ok.texts, QStringList{"当前已是最新版本！"});
    EXPECT_TRUE(other.app().getSystemTray()->isVisible());
    EXPECT_FALSE(window.isVisible());
    other.destroy();
}

}  // namespace
