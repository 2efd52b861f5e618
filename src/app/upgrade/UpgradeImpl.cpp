/*
 * Drives an upgrade from the check to the end of the program, with the hub as the meeting point
 * between this controller and the windows. startUpgrade launches the check, whose outcome arrives
 * in onNeedUpdate or onDonotNeedUpdate. The prompt leads to accept, accept to a download or
 * straight to install when the file is already there, and install checks the digest before the
 * package is opened. The hub holds the shared state: the version data, the mandatory mark and the
 * upgrading mark. Paths that end without an installation report sgl_checkUpgradeFinish, with true
 * only when no update is needed.
 */
#include "app/upgrade/UpgradeImpl.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>

#include "app/database/TbUpgrade.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/AppServices.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeRules.h"
#include "app/windows/MeetingWindows.h"
#include "core/container/IConfDataContainer.h"
#include "platform/qt/Installer.h"

namespace {

IMeetingManager* meetingManager() {
    AppServices* app = AppServices::running();
    return app ? app->getMeetingManager() : nullptr;
}

// False as soon as one link from the application to the window is null. A hidden meeting window
// counts as no meeting here, so accept lets the upgrade go on.
bool meetingWindowVisible() {
    IMeetingManager* manager = meetingManager();
    IMeetingUI* ui = manager ? manager->getMeetingUi() : nullptr;
    QWidget* window = ui ? ui->widget() : nullptr;
    return window && window->isVisible();
}

// Asks the meeting data instead of the window, so install also notices a meeting whose window is
// hidden.
bool inMeeting() {
    IConfDataContainer* container = AppServices::runningContainer();
    return container && container->IsInMeeting();
}

void notice(const QString& text) {
    MessageboxManage::instance()->infomation(
        4, [](MessageBoxReply) {}, QObject::tr("Korvani"), text, MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION, QPoint());
}

void setTrayVisible(bool visible) {
    AppServices* app = AppServices::running();
    KVSystemTray* tray = app ? app->getSystemTray() : nullptr;
    if (!tray) return;
    if (visible)
        tray->show();
    else
        tray->hide();
}

}  // namespace

UpgradeImpl::UpgradeImpl() {
    // With this as context the connections end with the controller. The prompt and the progress
    // window raise the same cancel signal, so one handler serves both.
    singletonReciver* hub = singletonReciver::instance();
    connect(hub, &singletonReciver::sgl_upgradeBtnClk, this, [this] { accept(); });
    connect(hub, &singletonReciver::sgl_upgradeCancelBtnClk, this, [this] { cancel(); });
    connect(hub, &singletonReciver::sgl_downloadFinish, this, [this] { install(); });
}

UpgradeImpl::~UpgradeImpl() = default;

void UpgradeImpl::startUpgrade() {
    AppServices* app = AppServices::running();
    action_.setConfEventSink(app ? app->getEventSink() : nullptr);
    // The listener has to be in place before Excute, because the outcome comes back only through
    // this object's callbacks.
    action_.setNotify(this);
    action_.Excute();
}

// The finish signal is sent at once only where no window opens. After prompt_.show() it is held
// back until cancel or endCheck sends it, so whoever waits for the result waits through the user's
// decision as well.
void UpgradeImpl::onNeedUpdate(UPGRADE_RESULT result, bool mustUpdate) {
    action_.Done();
    singletonReciver* hub = singletonReciver::instance();
    // Has to be set before the prompt can appear: both windows read this mark when the user
    // declines, and then end the program instead of closing.
    hub->setMustUpgrade(mustUpdate);
    prompt_.getNoticeChkBox()->setVisible(!mustUpdate);
    if (result == UPDATE_RESULT_CONNECTFAILED && !mustUpdate) {
        qDebug() << "UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_CONNECTFAILED)";
        emit hub->sgl_checkUpgradeFinish(false);
    } else if (result == UPDATE_RESULT_ADVICEUPDATE && !mustUpdate) {
        qDebug() << "UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_ADVICEUPDATE)";
        QString noPrompt;
        bool flag = false;
        tbUpgrade::instance()->getLastNoPromptVersion(noPrompt);
        tbUpgrade::instance()->getPromptData(flag);
        // Example: the box was ticked for 2.1.0. An automatic check offering 2.1.0 stays silent,
        // one offering 2.2.0 prompts, and a check by hand prompts for 2.1.0 too.
        if (noPrompt == hub->getUpgradeData().versionNum && flag && !hub->isManualCheckUpgrade()) {
            emit hub->sgl_checkUpgradeFinish(false);
            return;
        }
        prompt_.show();
    } else if (result == UPDATE_RESULT_ADVICEUPDATE && mustUpdate) {
        qDebug() << "UpgradeImpl::OnNeedUpdate (UPDATE_RESULT_MUSTUPDATE)";
        prompt_.show();
    } else {
        qDebug() << "UpgradeImpl::OnNeedUpdate (UNKNOW)";
        emit hub->sgl_checkUpgradeFinish(false);
    }
}

void UpgradeImpl::onDonotNeedUpdate() {
    qDebug() << "do not need update.";
    emit singletonReciver::instance()->sgl_checkUpgradeFinish(true);
}

void UpgradeImpl::accept() {
    singletonReciver* hub = singletonReciver::instance();
    // The prompt stays open and the upgrading mark unset, so the user can press the button again
    // after the meeting.
    if (meetingWindowVisible()) {
        MessageboxManage::instance()->infomation(
            4, [](MessageBoxReply) {}, tr("Korvani"), QObject::tr("会议正在进行中,暂不能升级"),
            MeessageBoxCell::OkButton);
        return;
    }
    hub->setUpgrading(true);
    prompt_.hide();
    // The signal reaches install directly, on this thread, before emit returns. A file left by an
    // earlier run therefore passes the same digest check as a fresh one.
    if (client_.isFileExists()) {
        emit hub->sgl_downloadFinish();
        return;
    }
    // Puts the bar back to 0 of 100, since the progress window is reused and may still show an
    // earlier attempt.
    emit hub->sgl_downloadProgress(0, 100);
    if (!client_.upgradeExecute()) {
        notice(QObject::tr("无法下载升级包"));
        endCheck();
        return;
    }
    progress_.show();
}

void UpgradeImpl::cancel() {
    prompt_.close();
    emit singletonReciver::instance()->sgl_checkUpgradeFinish(false);
    singletonReciver::instance()->setUpgrading(false);
}

// Common exit for failures and for a refused installation: both windows go, and the mark is
// cleared before listeners hear that the check is over.
void UpgradeImpl::endCheck() {
    prompt_.close();
    progress_.close();
    singletonReciver::instance()->setUpgrading(false);
    emit singletonReciver::instance()->sgl_checkUpgradeFinish(false);
}

void UpgradeImpl::install() {
    progress_.close();
    const QString path = kvUpgrade::getDownloadFilePath();
    // Downloaded code is opened only when it is the package the service described.
    switch (kvupgrade::checkPackage(path, singletonReciver::instance()->getUpgradeData().md5)) {
        case kvupgrade::PackageCheck::Match:
            break;
        // Missing also stands for a file that cannot be read. Removing the file keeps a later
        // accept from taking the same bad package for a finished download.
        case kvupgrade::PackageCheck::Mismatch:
        case kvupgrade::PackageCheck::Missing:
            qDebug() << "upgrade package digest mismatch: removed";
            QFile::remove(path);
            notice(QObject::tr("升级包无法校验，未安装") + QStringLiteral("\n") + path);
            endCheck();
            return;
        // Without a digest nothing proves the file wrong, so it stays on disk and the notice tells
        // the user its path.
        case kvupgrade::PackageCheck::NoDigest:
            qDebug() << "upgrade package without a usable digest: kept, not opened";
            notice(QObject::tr("升级包无法校验，未安装") + QStringLiteral("\n") + path);
            endCheck();
            return;
    }
    // Runs before the meeting question, so the offered version is recorded even when the user then
    // chooses to stay in the meeting.
    beforeInstallPackage();
    if (inMeeting()) {
        const int answer = KVMessageBox::question(tr("Korvani"), tr("更新下载完成,是否退出会议安装?"),
                                                  KVMessageBox::OkButton, nullptr, KV::QUESTION);
        // "否", Escape and the close button keep the meeting and the package.
        if (answer != 0) {
            endCheck();
            return;
        }
    }
    if (!installPackage()) {
        notice(QObject::tr("无法打开升级包：%1").arg(path));
        setTrayVisible(true);
        endCheck();
        return;
    }
    // This path does not go through endCheck: the upgrading mark is not cleared here and no finish
    // signal is sent, as the program is about to quit.
    prompt_.close();
    afterInstallPackage();
    emit singletonReciver::instance()->sgl_macOpenInstallPkg();
}

void UpgradeImpl::beforeInstallPackage() {
    QString last;
    // Read before setLastVersion below overwrites it; in the other order both versions would be
    // equal and the old package would stay. With 1.2.0 stored and 1.3.0 offered, the 1.2.0 package
    // is deleted.
    tbUpgrade::instance()->getLastVersion(last);
    const QString offered = singletonReciver::instance()->getUpgradeData().versionNum;
    // A stored version that is not one plain name could point anywhere: nothing is deleted.
    if (last != offered && kvupgrade::isSafeVersion(last)) {
        const QString old = kvUpgrade::getLastDownloadFilePath();
        if (QFile::exists(old) && !QFile::remove(old)) qDebug() << "remove pkg failed!";
    }
    tbUpgrade::instance()->setLastVersion(offered);
}

bool UpgradeImpl::installPackage() {
    return platform::openInstaller(kvUpgrade::getDownloadFilePath());
}

// Clearing the prompt flag ends the silence chosen for a version. The meeting manager gets its
// close flag before the application is told to quit.
void UpgradeImpl::afterInstallPackage() {
    tbUpgrade::instance()->setPromptData(false);
    setTrayVisible(false);
    if (IMeetingManager* manager = meetingManager()) manager->setCloseFlag(true);
    if (AppServices* app = AppServices::running()) app->macInstallQuit();
}
