#include "launcher/AppDelegate.h"

#include <QDateTime>
#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "launcher/RunningClient.h"
#include "launcher/StartupAgentCfg.h"
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/XdgDirs.h"
#include "platform/login/LauncherPreferences.h"

namespace {

// One line of the log, stamped with the time and the process as the system log would.
void nsLog(const QString& text) {
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() +
        " StartupAgent[" + QByteArray::number(qint64(getpid())) + "] " + text.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string AppDelegate::logPath() {
    return platform::joinPath(platform::programStateDir(), "ns.log");
}

std::string AppDelegate::oldLogPath() {
    return platform::joinPath(platform::joinPath(platform::stateHomeDir(), "Korvani"), "ns.log");
}

void AppDelegate::applicationDidFinishLaunching() {
    redirectNSlogToDocumentFolder();
    nsLog(QStringLiteral("StartupAgent.app Start"));
    if (checkAutoRun()) {
        if (const auto cfg = readStartupAgentCfg()) {
            nsLog(QStringLiteral("appID=%1,appName=%2").arg(cfg->appID, cfg->appName));
            runMainApp(cfg->appID, cfg->appName);
        }
    }
    applicationWillTerminate();
}

void AppDelegate::applicationWillTerminate() {
    nsLog(QStringLiteral("StartupAgent.app End"));
    std::fflush(stdout);
}

void AppDelegate::redirectNSlogToDocumentFolder() {
    // The log of a run of an earlier version holds nothing the next run keeps; its folder goes
    // with it when nothing else is in it.
    const std::string old = oldLogPath();
    if (unlink(old.c_str()) == 0) rmdir(old.substr(0, old.rfind('/')).c_str());
    const std::string path = logPath();
    platform::makeDirs(path.substr(0, path.rfind('/')), 0700);
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    // Started with standard output or error closed, the log may already sit on one of them.
    if (fd > STDERR_FILENO) close(fd);
}

bool AppDelegate::checkAutoRun() {
    const platform::LauncherPreferences preferences;
    nsLog(QStringLiteral("plistPath=") + preferences.path());
    if (!preferences.exists()) {
        nsLog(QStringLiteral("The launch plist file not found."));
        return false;
    }
    const std::optional<QString> value = preferences.autoRun();
    nsLog(QStringLiteral("plistPath:AutoRun=") + value.value_or(QString()));
    if (!value) {
        nsLog(QStringLiteral("The AutoRun key not found"));
        return false;
    }
    nsLog(QStringLiteral("Current auto run state = ") + *value);
    return platform::LauncherPreferences::startsClient(*value);
}

void AppDelegate::runMainApp(const QString& appID, const QString& appName) {
    // Only the client this launcher belongs to: a name that leaves the folder starts nothing.
    if (!isPlainFileName(appName)) {
        nsLog(QStringLiteral("invalid appName"));
        return;
    }
    if (raiseRunningClient(appID)) {
        nsLog(QStringLiteral("app is already running."));
        return;
    }
    const QString path =
        QString::fromStdString(platform::joinPath(platform::executableDir(), appName.toStdString()));
    nsLog(QStringLiteral("start app, path=") + path);
    // By argument vector, never through a shell; the client does not write into this log.
    QProcess process;
    process.setProgram(path);
    process.setArguments({});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) nsLog(QStringLiteral("start app failed, path=") + path);
}
