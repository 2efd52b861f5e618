// The version check: the client-version service over the core's web-service action, the
// query and its thread, and the action that reports the outcome to the upgrade controller.
// The answer arrives on the web-service worker and is handed to the main thread, where it is
// judged and stored; each check gives exactly one result, and an answer that comes after the
// check's time-out is ignored.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include "app/upgrade/UpgradeData.h"
#include "core/actions/IAction.h"
#include "core/actions/MailWebServiceAction.h"

class CConfEventSink;

enum UPGRADE_RESULT : int32_t { UPDATE_RESULT_CONNECTFAILED = 0, UPDATE_RESULT_ADVICEUPDATE = 2 };

class IUpgradeNotify : public IActionNotify {
public:
    virtual void onNeedUpdate(UPGRADE_RESULT result, bool mustUpdate) = 0;
    virtual void onDonotNeedUpdate() = 0;

protected:
    ~IUpgradeNotify() = default;
};

class GetClientVersionServicePrivate;

class GetClientVersionService : public QObject, public IGetClientVersionCallback {
    Q_OBJECT

public:
    static GetClientVersionService* instance();
    ~GetClientVersionService() override;

    // Queues the query; true when it was queued.
    bool getClientVersion(unsigned clientType, QString language, int buildNum);
    void OnGetClientVersionResult(long result, CCMDGetClientVersion& command) override;

signals:
    // On the web-service worker thread, once per answer.
    void sgl_getClientVersionResult(long result, UpgradeData data);

private:
    GetClientVersionService();
    GetClientVersionServicePrivate* d;
};

class kvClientUpgrade;

class kvConnectServerThread : public QThread {
    Q_OBJECT

public:
    explicit kvConnectServerThread(kvClientUpgrade* client, QObject* parent = nullptr);

signals:
    // connect2server's answer, handed to the main thread.
    void connected(bool queued);

protected:
    void run() override;

private:
    kvClientUpgrade* client_;
};

class kvClientUpgrade : public QObject {
    Q_OBJECT

public:
    explicit kvClientUpgrade(QObject* parent = nullptr);
    ~kvClientUpgrade() override;

    // Starts a check; always true. A check still running is dropped (its answer is ignored).
    bool startUpdate();
    // Builds and queues the query (on the check thread); false when it cannot be made.
    bool connect2server();
    // Judges an answer with result 0 and reports it.
    void parseUpgradeParams(UpgradeData& data);

    // The wait for the answer; 15000 ms unless a test sets another.
    static void setTimeoutMs(int ms);

public slots:
    void requestServerTimeout();

private slots:
    void onAnswer(long result, UpgradeData data, quint64 check);
    void onConnected(bool queued);

private:
    void report(int result);

    QPointer<kvConnectServerThread> thread_;
    QTimer timeout_;
    // The check in progress, 0 when none waits for its answer.
    quint64 pending_ = 0;
    quint64 lastCheck_ = 0;
    QMetaObject::Connection answer_;
};

class kvUpgradeAction : public QObject, public IAction {
    Q_OBJECT

public:
    explicit kvUpgradeAction(QObject* parent = nullptr);
    ~kvUpgradeAction() override;

    void setNotify(IUpgradeNotify* notify) { notify_ = notify; }
    void setConfEventSink(CConfEventSink* sink) { sink_ = sink; }

    bool Excute() override;
    bool doConnect();
    // The action never registers with the core, so there is nothing to undo.
    void Done() override {}
    void Cancel() override;

public slots:
    void onUpdateResult(int result);

private:
    IUpgradeNotify* notify_ = nullptr;
    CConfEventSink* sink_ = nullptr;
    kvClientUpgrade client_;
};

class kvUpgrade {
public:
    // The build number the check sends: "BuildNum" of the configuration when it names one,
    // otherwise the build's own (the version a.b.c as a * 10000 + b * 100 + c).
    static QString getCurBuildNum();
    // The version shown (About, the upgrade windows): the build's, the one its package has.
    // The configuration's "Version" is what the room servers are told, and stays apart.
    static QString getCurVersion();
    // The package of the offered version, "<data folder>/Korvani_<versionNum>.deb" in the
    // program's writable folder; the folder is made when missing.
    static QString getDownloadFilePath();
    // The same for the stored LastVersion.
    static QString getLastDownloadFilePath();
    static QString parseUrl2hostName(QString& url, QString& host);
};
