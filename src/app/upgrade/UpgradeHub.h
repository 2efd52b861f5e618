// The upgrade hub: one process-wide object that keeps the last version answer and three
// flags, and carries the signals through which the check, the download, the upgrade windows
// and the upgrade controller talk. Its record and flags are read and written on the main
// thread only; the signals may be emitted from the transfer thread (queued to the main
// thread's receivers).
#pragma once

#include <QObject>

#include "app/upgrade/UpgradeData.h"

class singletonReciverPrivate;

class singletonReciver : public QObject {
    Q_OBJECT

public:
    static singletonReciver* instance();
    ~singletonReciver() override;

    void setUpgradeData(UpgradeData& data);
    UpgradeData& getUpgradeData();
    void setMustUpgrade(bool must);
    bool isMustUpgrade() const;
    void setManualCheckUpgrade(bool manual);
    bool isManualCheckUpgrade() const;
    void setUpgrading(bool upgrading);
    bool isUpgrading() const;

signals:
    void sgl_upgradeBtnClk();
    void sgl_upgradeCancelBtnClk();
    void sgl_checkUpgradeFinish(bool noNeedUpdate);
    void sgl_upGradeResponse(int nResult);
    void sgl_downloadReadyRead(qint64 bytesWrite);
    void sgl_downloadProgress(qint64 p_bytesReceived, qint64 p_bytesTotal);
    void sgl_downloadFinish();
    void sgl_macOpenInstallPkg();

private:
    singletonReciver();
    friend class singletonReciverPrivate;
    singletonReciverPrivate* d;
};
