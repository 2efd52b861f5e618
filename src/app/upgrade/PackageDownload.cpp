/*
 * Fetches an upgrade package to disk on a thread of its own, driven by a timer. A host lookup that
 * succeeds starts run() when no transfer is running, and one that fails aborts the transfer. run()
 * sends a single range request; the reply's signals judge the answer, append its body to the file
 * and settle whether the package is complete. The next run continues from the file's size, so an
 * interrupted transfer costs only the missing part. Progress and completion leave through the
 * hub's signals, and a stop comes in through a flag and a context pointer under one lock.
 */
#include "app/upgrade/PackageDownload.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <csignal>
#include <unistd.h>

#include "app/upgrade/UpgradeCheck.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeRules.h"

namespace {

// Guards g_extraCa, which is set by the caller's thread and read by run() on the transfer thread.
std::mutex g_caLock;
QList<QSslCertificate> g_extraCa;
std::atomic<int> g_lookupIntervalMs{5000};
downloadClient::HostLookup g_hostLookup;
std::function<bool()> g_stopProcess;

}  // namespace

// --- httpDownloadThread -----------------------------------------------------------------------

httpDownloadThread::httpDownloadThread(QObject* parent) : QThread(parent) {}

httpDownloadThread::~httpDownloadThread() {
    // StopDownload() and exit() only ask the run to end; wait() must follow, because run() uses
    // this object's members until its last line.
    StopDownload();
    exit(0);
    wait();
    const std::lock_guard<std::mutex> ended(runLock_);
}

namespace {

// A development seam, named in the README: the loopback service's own certificate authority
// (KORVANI_DOWNLOAD_CA, a PEM file), so that a package it offers comes over verified TLS too.
// It only adds trust anchors for downloads; the package is still checked by its digest.
QList<QSslCertificate> developmentCa() {
    // The variable is read once, at the first transfer; a later change of the environment has no
    // effect in this process.
    static const QList<QSslCertificate> loaded = [] {
        const QByteArray path = qgetenv("KORVANI_DOWNLOAD_CA");
        if (path.isEmpty()) return QList<QSslCertificate>();
        QList<QSslCertificate> certificates = QSslCertificate::fromPath(QString::fromLocal8Bit(path));
        if (certificates.isEmpty()) qDebug() << "no certificate in KORVANI_DOWNLOAD_CA:" << path;
        return certificates;
    }();
    return loaded;
}

}  // namespace

void httpDownloadThread::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    const std::lock_guard<std::mutex> lock(g_caLock);
    g_extraCa = certificates;
}

bool httpDownloadThread::SetDownloadUrl(const QString& url) {
    QUrl secure;
    if (!kvupgrade::secureDownloadUrl(url, &secure)) return false;
    url_ = secure;
    return true;
}

void httpDownloadThread::SetSaveFilePath(const QString& path) {
    // A QFile must not be renamed while it is open. run() uses file_ without a lock, so the path
    // may change only while no transfer runs, which upgradeExecute() ensures by waiting first.
    if (file_.isOpen()) file_.close();
    file_.setFileName(path);
}

void httpDownloadThread::StopDownload() {
    const std::lock_guard<std::mutex> lock(contextLock_);
    // The flag is set under the same lock that run() takes to publish its loop. A stop that finds
    // no context is therefore seen by run() when it registers the loop, and one that finds a
    // context is queued to it, so neither is lost between the two.
    stopRequested_ = true;
    if (!context_) return;
    // The reply lives on the transfer thread: the abort runs there.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            if (reply_) reply_->abort();
        },
        Qt::QueuedConnection);
}

void httpDownloadThread::run() {
    const std::lock_guard<std::mutex> running(runLock_);
    if (file_.fileName().isEmpty()) return;
    QEventLoop loop;
    finished_ = false;
    // The resume point is taken from the disk at each start: a file of 1000 bytes asks for
    // "bytes=1000-", a missing one for "bytes=0-".
    startSize_ = QFileInfo(file_.fileName()).exists() ? QFileInfo(file_.fileName()).size() : 0;
    judged_ = bodyOk_ = false;
    received_ = total_ = 0;
    QNetworkRequest request(url_);
    request.setRawHeader("Range", "bytes=" + QByteArray::number(startSize_) + '-');
    // Redirections are not followed: the package comes from the address the service gave.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    {
        const std::lock_guard<std::mutex> lock(g_caLock);
        const QList<QSslCertificate> extra = g_extraCa + developmentCa();
        if (!extra.isEmpty()) {
            // setCaCertificates() replaces the whole list, so the extra authorities are appended
            // to the present ones; otherwise the system's would no longer be accepted.
            QList<QSslCertificate> all = tls.caCertificates();
            all.append(extra);
            tls.setCaCertificates(all);
        }
    }
    request.setSslConfiguration(tls);
    {
        // The manager is made here so that it and its reply belong to the transfer thread. It is
        // destroyed at the end of this block, before the loop, and takes a remaining reply with
        // it.
        auto manager = std::make_unique<QNetworkAccessManager>();
        reply_ = manager->get(request);
        // This QThread object lives on the thread that created it, so an automatic connection
        // would queue the slots there. The direct ones run them on the transfer thread, beside the
        // reply and the per-transfer fields.
        connect(reply_, &QNetworkReply::readyRead, this, &httpDownloadThread::OnDownloadReadyRead,
                Qt::DirectConnection);
        connect(reply_, &QNetworkReply::downloadProgress, this, &httpDownloadThread::OnDownloadProgress,
                Qt::DirectConnection);
        connect(reply_, &QNetworkReply::finished, this, &httpDownloadThread::OnDownloadFinished,
                Qt::DirectConnection);
        // Connected after OnDownloadFinished, so the outcome is settled before the loop ends.
        connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        {
            const std::lock_guard<std::mutex> lock(contextLock_);
            context_ = &loop;
            // The abort is queued rather than called, because abort() emits finished and a quit()
            // before exec() has no effect: the loop would then wait for a signal already gone.
            if (stopRequested_)
                QMetaObject::invokeMethod(
                    &loop, [this] { reply_->abort(); }, Qt::QueuedConnection);
        }
        loop.exec();
        {
            // Taken back under the lock, so that StopDownload() cannot post to a loop that is
            // being destroyed.
            const std::lock_guard<std::mutex> lock(contextLock_);
            context_ = nullptr;
        }
        qDebug() << "httpDownload thread exit";
        reply_ = nullptr;
    }
    // exit(0) can end the loop before the finished handler has run, so the file may still be open
    // here.
    if (file_.isOpen()) file_.close();
}

bool httpDownloadThread::judgeAnswer() {
    if (judged_) return bodyOk_;
    // Set before the verdict, because the abort() below can run OnDownloadFinished inside this
    // call, and that must not judge the answer again.
    judged_ = true;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (kvupgrade::bodyUse(status, reply_->rawHeader("Content-Range"), startSize_)) {
        case kvupgrade::BodyUse::Append:
            bodyOk_ = true;
            break;
        case kvupgrade::BodyUse::Restart:
            // The server ignored the range and sends the whole package: start the file again.
            if (file_.isOpen()) file_.close();
            bodyOk_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
            // Only the truncation is wanted here; OnDownloadReadyRead opens the file again in
            // append mode, which then starts at byte 0.
            if (file_.isOpen()) file_.close();
            break;
        case kvupgrade::BodyUse::Fail:
            qDebug() << "package download: refused answer, status" << status;
            bodyOk_ = false;
            reply_->abort();
            break;
    }
    return bodyOk_;
}

void httpDownloadThread::OnDownloadReadyRead() {
    if (!reply_ || !judgeAnswer()) return;
    if (file_.fileName().isEmpty()) return;
    // The file is opened at the first accepted bytes, so a refused answer leaves it as it was.
    if (!file_.isOpen() && !file_.open(QIODevice::ReadWrite | QIODevice::Append)) {
        reply_->readAll();
        return;
    }
    const QByteArray data = reply_->readAll();
    const qint64 written = file_.write(data);
    // The file holds every byte received, so a resumption can rely on its size.
    file_.flush();
    if (written > 0) emit singletonReciver::instance()->sgl_downloadReadyRead(written);
}

void httpDownloadThread::OnDownloadProgress(qint64 p_bytesReceived, qint64 p_bytesTotal) {
    // Both counts concern this answer's body, not the whole file: resuming a 5000-byte package at
    // 1000 runs up to 4000 of 4000.
    received_ = p_bytesReceived;
    total_ = p_bytesTotal;
    if (!judged_ || bodyOk_)
        emit singletonReciver::instance()->sgl_downloadProgress(p_bytesReceived, p_bytesTotal);
}

void httpDownloadThread::OnDownloadFinished() {
    qDebug() << "httpDownloadThread::OnDownloadFinished";
    if (!reply_) return;
    // An answer without a body never emits readyRead, so it is judged here.
    if (reply_->error() == QNetworkReply::NoError && !judged_) judgeAnswer();
    // An unknown total is reported as -1 and an empty body as 0; total_ > 0 keeps either from
    // counting as a complete package.
    const bool complete =
        reply_->error() == QNetworkReply::NoError && bodyOk_ && total_ > 0 && received_ == total_;
    reply_->deleteLater();
    if (file_.isOpen()) file_.close();
    // If this stays false, the next successful lookup starts another run; if true, lookups no
    // longer start one.
    finished_ = complete;
    if (complete) emit singletonReciver::instance()->sgl_downloadFinish();
}

// --- downloadClient ---------------------------------------------------------------------------

downloadClient::downloadClient(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!thread_.IsDownloadFinished()) lookup();
    });
    connect(singletonReciver::instance(), &singletonReciver::sgl_checkUpgradeFinish, this,
            [this](bool) { stop(); });
}

downloadClient::~downloadClient() {
    stop();
    thread_.wait();
}

void downloadClient::setLookupIntervalMs(int ms) {
    // Read when upgradeExecute() starts the timer, so a timer already running keeps its period.
    g_lookupIntervalMs = ms;
}

void downloadClient::setHostLookup(HostLookup lookup) {
    g_hostLookup = std::move(lookup);
}

bool downloadClient::isFileExists() {
    const QString path = kvUpgrade::getDownloadFilePath();
    // The path and the digest both come from the hub's present record, so the answer concerns the
    // version offered last.
    return kvupgrade::checkPackage(path, singletonReciver::instance()->getUpgradeData().md5) ==
           kvupgrade::PackageCheck::Match;
}

// Clears the way for a fresh download: removes the package file, if there is one, and resets the
// finished flag so that lookups may start a transfer. If the removal fails, the flag keeps its
// value.
bool downloadClient::checkDownloadedFile() {
    const QString path = kvUpgrade::getDownloadFilePath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        qDebug() << "remove pkg failed!";
        return false;
    }
    thread_.initDownload(false);
    return true;
}

bool downloadClient::upgradeExecute() {
    UpgradeData& data = singletonReciver::instance()->getUpgradeData();
    // The version becomes part of the package's file name, so it is checked before any path is
    // built from it.
    if (!kvupgrade::isSafeVersion(data.versionNum) || !thread_.SetDownloadUrl(data.url)) {
        qDebug() << "package download: refused address or version";
        return false;
    }
    // A transfer of an earlier upgrade must be gone before the file is replaced.
    thread_.StopDownload();
    thread_.exit(0);
    thread_.wait();
    checkDownloadedFile();
    kvupgrade::parseUrl2hostName(data.url, host_);
    thread_.SetSaveFilePath(kvUpgrade::getDownloadFilePath());
    // Cleared before the lookup, since a replaced lookup may answer within the call and onLookup()
    // starts nothing while this is set.
    stopped_ = false;
    // The first lookup does not wait for the timer's first period.
    if (!thread_.IsDownloadFinished()) lookup();
    timer_.start(g_lookupIntervalMs.load());
    return true;
}

void downloadClient::lookup() {
    if (g_hostLookup) {
        // The answer may come after this client is gone; the guarded pointer is then null and the
        // answer is dropped.
        QPointer<downloadClient> self(this);
        g_hostLookup(host_, [self](bool found) {
            if (self) self->onLookup(found);
        });
        return;
    }
    QHostInfo::lookupHost(host_, this, SLOT(slt_lookedUp(QHostInfo)));
}

void downloadClient::slt_lookedUp(QHostInfo p_hostInfo) {
    onLookup(p_hostInfo.error() == QHostInfo::NoError && !p_hostInfo.addresses().isEmpty());
}

// Turns each lookup into a start, an abort or nothing. With a period of 5000 ms, a transfer that
// breaks after 7 s is started again by the lookup at 10 s, if the host is found, and resumes from
// the bytes on disk.
void downloadClient::onLookup(bool found) {
    if (thread_.IsDownloadFinished()) return;
    if (!found) {
        if (thread_.isRunning()) thread_.StopDownload();
        return;
    }
    if (!thread_.isRunning() && !stopped_) {
        // A stop left from an earlier run would abort the new one as soon as its loop began.
        thread_.clearStop();
        thread_.start();
    }
}

void downloadClient::stop() {
    // Keeps a lookup still under way from starting the transfer again; only upgradeExecute()
    // clears it. This method does not wait for the thread to end.
    stopped_ = true;
    timer_.stop();
    thread_.StopDownload();
    thread_.exit(0);
}

// --- platformProcess --------------------------------------------------------------------------

bool platformProcess::stopCurProcess() {
    if (g_stopProcess) return g_stopProcess();
    return kill(getpid(), SIGTERM) != 0;
}

void platformProcess::setStopCurProcess(std::function<bool()> stop) {
    g_stopProcess = std::move(stop);
}
