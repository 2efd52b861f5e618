/*
 * Asks the web service which client version is offered and turns the outcome into a result for the
 * upgrade notifier. The action starts a check; a short-lived thread builds and queues the query,
 * and the service's answer comes back through a queued signal. A valid answer is stored in the hub
 * before it is judged, while a query that cannot be built or a time-out counts as a failed
 * connection. These ways all end in report(), which closes the check and emits the result on the
 * hub, where the action picks it up. The check's number tells a current answer from a stale one.
 * The build number and package paths are worked out here too.
 */
#include "app/upgrade/UpgradeCheck.h"

#include <QDebug>
#include <QDir>

#include <atomic>

#include "app/database/TbUpgrade.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/AppServices.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeRules.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "keystone/framework/FrameLog.h"
#include "platform/ProgramFolders.h"
#include "platform/qt/Installer.h"

namespace {

std::atomic<int> g_timeoutMs{15000};

void frameLog(const char* format, const char* where) {
    // The pointer is loaded once, so the test and the call use the same log; without a log the
    // message is dropped.
    if (IWLog* log = g_pFrameLog.load()) log->RealPrintA(format, where);
}

// When the container or its configuration is missing, returns false and leaves config as the
// caller made it. The callers here go by the fields and not by the return value.
bool readClientConfig(ClientConfig& config) {
    IConfDataContainer* container = AppServices::runningContainer();
    IConfConfig* conf = container ? container->GetConfConfig() : nullptr;
    return conf && conf->ReadClientConfig(config);
}

QString fromUtf8(const char* text) {
    // Gives a null QString for a null field, so an answer that lacks a value still yields a usable
    // record.
    return text ? QString::fromUtf8(text) : QString();
}

}  // namespace

// --- GetClientVersionService ------------------------------------------------------------------

class GetClientVersionServicePrivate {
public:
    CGetClientVersion action;
};

GetClientVersionService* GetClientVersionService::instance() {
    static GetClientVersionService service;
    return &service;
}

GetClientVersionService::GetClientVersionService() : d(new GetClientVersionServicePrivate) {
    // The result signal reaches its receiver through a queued connection, which needs the type
    // registered to copy the argument.
    qRegisterMetaType<UpgradeData>("UpgradeData");
}

GetClientVersionService::~GetClientVersionService() {
    // The action holds this object as its callback, so it is cancelled before it is freed.
    d->action.Cancel();
    delete d;
}

bool GetClientVersionService::getClientVersion(unsigned clientType, QString language, int buildNum) {
    d->action.SetDataContainer(AppServices::runningContainer());
    d->action.SetCallback(this);
    const std::wstring wide = language.toStdWString();
    return d->action.GetClientVersion(clientType, wide.c_str(), static_cast<uint64_t>(buildNum));
}

void GetClientVersionService::OnGetClientVersionResult(long result, CCMDGetClientVersion& command) {
    // The text is copied into QStrings here, so the signal carries nothing that points into the
    // command. Without an output block the record stays empty, and the result is still emitted.
    UpgradeData data;
    if (const auto* out = command.response.out) {
        data.code = fromUtf8(out->code);
        data.versionNum = fromUtf8(out->versionNum);
        data.url = fromUtf8(out->adress);
        data.upgrade = fromUtf8(out->upgrade);
        data.explains = fromUtf8(out->explains);
        data.md5 = fromUtf8(out->sha256);
    }
    emit sgl_getClientVersionResult(result, data);
}

// --- kvConnectServerThread --------------------------------------------------------------------

kvConnectServerThread::kvConnectServerThread(kvClientUpgrade* client, QObject* parent)
    : QThread(parent), client_(client) {}

void kvConnectServerThread::run() {
    // Runs on the new thread; connect2server() leaves the check's number and timer alone, and its
    // outcome crosses to the main thread only in this signal.
    emit connected(client_->connect2server());
}

// --- kvClientUpgrade --------------------------------------------------------------------------

kvClientUpgrade::kvClientUpgrade(QObject* parent) : QObject(parent) {
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &kvClientUpgrade::requestServerTimeout);
}

kvClientUpgrade::~kvClientUpgrade() {
    disconnect(answer_);
    if (thread_) {
        // The thread calls connect2server() through a plain pointer to this object, so it must
        // have ended before the object goes.
        thread_->wait();
        delete thread_.data();
    }
}

void kvClientUpgrade::setTimeoutMs(int ms) {
    g_timeoutMs = ms;
}

bool kvClientUpgrade::startUpdate() {
    // One check at a time: the previous one's answer, should it come, is ignored.
    disconnect(answer_);
    if (thread_) {
        // This waits only until the earlier query has been built and handed over, not for its
        // answer.
        thread_->wait();
        delete thread_.data();
    }
    // Numbers begin at 1, which leaves 0 free for "no check". Disconnecting does not withdraw a
    // call already queued: if check 1's answer is in the queue when check 2 starts, it still
    // arrives with 1 captured, and onAnswer() drops it because 1 is not 2.
    const quint64 check = ++lastCheck_;
    pending_ = check;
    answer_ = connect(
        GetClientVersionService::instance(), &GetClientVersionService::sgl_getClientVersionResult, this,
        [this, check](long result, UpgradeData data) { onAnswer(result, data, check); },
        Qt::QueuedConnection);
    auto* thread = new kvConnectServerThread(this);
    connect(thread, &kvConnectServerThread::connected, this, &kvClientUpgrade::onConnected,
            Qt::QueuedConnection);
    thread_ = thread;
    // Started before the thread, so the time spent building the query counts too. The limit is
    // read here, so a new value applies from the next check.
    timeout_.start(g_timeoutMs.load());
    thread->start();
    return true;
}

bool kvClientUpgrade::connect2server() {
    QString language;
    // The query is made only for these two languages; with another, the check ends at once as a
    // failed connection.
    switch (KVLanguager::instance()->curLanguage()) {
        case KVLanguager::English:
            language = QStringLiteral("en");
            break;
        case KVLanguager::SimplifiedChinese:
            language = QStringLiteral("zh");
            break;
        default:
            frameLog("%s unknown language\r\n", "connect2server");
            return false;
    }
    bool ok = false;
    // The whole text must be a decimal number: "10203" is accepted, "1.2.3" is not.
    const int buildNum = kvUpgrade::getCurBuildNum().toInt(&ok, 10);
    if (!ok) {
        frameLog("%s parse buildNum failed\r\n", "connect2server");
        return false;
    }
    ClientConfig config;
    readClientConfig(config);
    unsigned clientType;
    // The product ID selects the client type, 0 or 1. There is no default type, so an ID that
    // matches neither ends the check before a query is sent.
    if (config.ProductID == L"KVWIN001") {
        clientType = 0;
    } else if (config.ProductID == L"KVMAC001") {
        clientType = 1;
    } else {
        frameLog("%s unknown productID\r\n", "connect2server");
        return false;
    }
    // A request that was not queued ends in the time-out.
    if (!GetClientVersionService::instance()->getClientVersion(clientType, language, buildNum))
        qDebug() << "version query not queued";
    return true;
}

void kvClientUpgrade::onConnected(bool queued) {
    // Reports a query that could not be made without waiting for the timer. If the time-out came
    // first, pending_ is already 0 and no second result goes out.
    if (!queued && pending_ != 0 && pending_ == lastCheck_) report(kvupgrade::kConnectFailed);
}

void kvClientUpgrade::onAnswer(long result, UpgradeData data, quint64 check) {
    if (check != pending_) return;
    if (result == 0) {
        // Stored before the report, so that whoever receives the result finds the new record in
        // the hub. An answer with another result code leaves the earlier record in place.
        singletonReciver::instance()->setUpgradeData(data);
        parseUpgradeParams(data);
        return;
    }
    // The codes only choose the log line; the outcome is judged from the result below.
    if (result == 999) {
        frameLog("%s system error.", "operator()");
    } else if (result == 666) {
        frameLog("%s no new client version.", "operator()");
    } else if (IWLog* log = g_pFrameLog.load()) {
        log->RealPrintA("%s get client version error = %d.", "operator()", static_cast<int>(result));
    }
    report(kvupgrade::judgeAnswer(result, data));
}

void kvClientUpgrade::parseUpgradeParams(UpgradeData& data) {
    report(kvupgrade::judgeAnswer(0, data));
}

void kvClientUpgrade::requestServerTimeout() {
    if (pending_ != 0) report(kvupgrade::kConnectFailed);
}

// Ends the check, whichever way it came about. The state is cleared before the signal goes out,
// because a receiver may start a new check from it; clearing afterwards would wipe out that
// check's number, timer and connection.
void kvClientUpgrade::report(int result) {
    pending_ = 0;
    timeout_.stop();
    disconnect(answer_);
    emit singletonReciver::instance()->sgl_upGradeResponse(result);
}

// --- kvUpgradeAction --------------------------------------------------------------------------

kvUpgradeAction::kvUpgradeAction(QObject* parent) : QObject(parent) {
    // The result comes through the process-wide hub and not from client_ directly, so any result
    // emitted there reaches this action.
    connect(singletonReciver::instance(), &singletonReciver::sgl_upGradeResponse, this,
            &kvUpgradeAction::onUpdateResult);
}

kvUpgradeAction::~kvUpgradeAction() = default;

bool kvUpgradeAction::Excute() {
    return doConnect();
}

bool kvUpgradeAction::doConnect() {
    if (!client_.startUpdate()) {
        qDebug() << "execute start update failed";
        return false;
    }
    return true;
}

void kvUpgradeAction::Cancel() {
    // Without a running application or a container there is no session to close, and this step is
    // skipped.
    if (AppServices* app = AppServices::running())
        if (IConfDataContainer* container = app->getContainer()) container->CloseLoginSession();
    Done();
}

void kvUpgradeAction::onUpdateResult(int result) {
    if (result < 1 || result > 4) {
        qDebug() << "UNKNOWN RESULT:" << result;
        return;
    }
    if (!notify_) return;
    // Optional and mandatory upgrades carry the same result code and differ only in the flag. The
    // default takes what is left of 1 to 4 and means that no upgrade is needed.
    switch (result) {
        case kvupgrade::kConnectFailed:
            notify_->onNeedUpdate(UPDATE_RESULT_CONNECTFAILED, false);
            break;
        case kvupgrade::kOptional:
            notify_->onNeedUpdate(UPDATE_RESULT_ADVICEUPDATE, false);
            break;
        case kvupgrade::kMandatory:
            notify_->onNeedUpdate(UPDATE_RESULT_ADVICEUPDATE, true);
            break;
        default:
            notify_->onDonotNeedUpdate();
            break;
    }
}

// --- kvUpgrade --------------------------------------------------------------------------------

QString kvUpgrade::getCurBuildNum() {
    ClientConfig config;
    readClientConfig(config);
    if (config.BuildNum.empty()) return QString::number(KV_BUILD_NUMBER);
    // Passed on as written in the configuration; connect2server() finds out whether it is a
    // number.
    return GuiCommon::convert2QString(config.BuildNum);
}

QString kvUpgrade::getCurVersion() {
    return QStringLiteral(KV_VERSION_TEXT);
}

namespace {

QString packagePath(const QString& version) {
    const QString folder = QString::fromStdString(platform::besideProgramDir());
    QDir().mkpath(folder);
    // Version 1.2.3 with the suffix deb gives "Korvani_1.2.3.deb" in the folder. Both places are
    // filled in one pass, so a percent sign in the version is not taken for a placeholder.
    return folder + QStringLiteral("/Korvani_%1.%2").arg(version, platform::installerPackageSuffix());
}

}  // namespace

QString kvUpgrade::getDownloadFilePath() {
    // Built from the hub's present record, so the download, the removal and the digest check name
    // the same file as long as the record is unchanged.
    const QString path = packagePath(singletonReciver::instance()->getUpgradeData().versionNum);
    qDebug().noquote() << "download file path:" << path;
    return path;
}

QString kvUpgrade::getLastDownloadFilePath() {
    QString last;
    tbUpgrade::instance()->getLastVersion(last);
    return packagePath(last);
}

QString kvUpgrade::parseUrl2hostName(QString& url, QString& host) {
    return kvupgrade::parseUrl2hostName(url, host);
}
