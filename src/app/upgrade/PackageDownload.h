// The package download: a transfer thread with its own network access manager that fetches
// the package over verified TLS and appends it to the package file, resuming from the file's
// size, and the driver that starts the transfer after a successful host lookup, aborts it
// when a lookup fails and stops it for good when the check ends.
#pragma once

#include <QFile>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>

class QNetworkReply;

class httpDownloadThread : public QThread {
    Q_OBJECT

public:
    explicit httpDownloadThread(QObject* parent = nullptr);
    ~httpDownloadThread() override;

    // False, the address unchanged, when it is neither http nor https (http becomes https).
    bool SetDownloadUrl(const QString& url);
    void SetSaveFilePath(const QString& path);
    // Aborts the transfer in progress on its own thread; the bytes written stay.
    void StopDownload();
    // Called before start(): forgets a stop asked of the previous transfer.
    void clearStop() { stopRequested_ = false; }
    bool IsDownloadFinished() const { return finished_.load(); }
    void initDownload(bool finished) { finished_ = finished; }

    // Certificates trusted besides the system's, for tests with their own authority.
    static void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

public slots:
    void OnDownloadReadyRead();
    void OnDownloadProgress(qint64 p_bytesReceived, qint64 p_bytesTotal);
    void OnDownloadFinished();

protected:
    void run() override;

private:
    // Decides, at the first bytes of an answer, whether its body may reach the file.
    bool judgeAnswer();

    QFile file_;
    QUrl url_;
    QNetworkReply* reply_ = nullptr;
    std::atomic<bool> finished_{false};
    // A stop asked before the run's loop could take it.
    std::atomic<bool> stopRequested_{false};
    // The run's context object on the transfer thread, for the abort.
    std::mutex contextLock_;
    QObject* context_ = nullptr;
    // Held by run() throughout and taken by the destructor after wait(): QThread joins
    // through futexes of Qt's own, so without it ThreadSanitizer sees nothing order the
    // run's last steps before the object's end.
    std::mutex runLock_;
    // Per transfer, on the transfer thread.
    qint64 startSize_ = 0;
    bool judged_ = false;
    bool bodyOk_ = false;
    qint64 received_ = 0;
    qint64 total_ = 0;
};

class downloadClient : public QObject {
    Q_OBJECT

public:
    explicit downloadClient(QObject* parent = nullptr);
    ~downloadClient() override;

    // True when the package file is on disk and matches the answer's SHA-256.
    bool isFileExists();
    // Starts a fresh download of the package the hub's answer names; false when its address
    // is refused.
    bool upgradeExecute();
    bool checkDownloadedFile();

    // The network test's period; 5000 ms unless a test sets another.
    static void setLookupIntervalMs(int ms);
    // Replaces the host lookup: the function answers through `done` whether the host was found.
    using HostLookup = std::function<void(const QString& host, std::function<void(bool found)> done)>;
    static void setHostLookup(HostLookup lookup);

    httpDownloadThread& transfer() { return thread_; }

public slots:
    void slt_lookedUp(QHostInfo p_hostInfo);

private:
    void lookup();
    void onLookup(bool found);
    void stop();

    httpDownloadThread thread_;
    QString host_;
    QTimer timer_;
    bool stopped_ = false;
};

class platformProcess {
public:
    // SIGTERM to this process, which then ends through its normal shutdown; true when kill
    // failed. Tests replace it.
    static bool stopCurProcess();
    static void setStopCurProcess(std::function<bool()> stop);
};
