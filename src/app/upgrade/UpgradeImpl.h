// The application's upgrade controller: starts a check, decides from its outcome whether to
// prompt, drives the download when the user accepts, checks the package against the digest of
// the version answer and only then hands it to the desktop, and prepares the program to end.
// Main thread only.
#pragma once

#include <QObject>

#include "app/upgrade/PackageDownload.h"
#include "app/upgrade/UpgradeCheck.h"
#include "app/upgrade/UpgradeWindows.h"

class UpgradeImpl : public QObject, public IUpgradeNotify {
    Q_OBJECT

public:
    UpgradeImpl();
    ~UpgradeImpl() override;

    void startUpgrade();

    void OnActionResult(int, uint32_t) override {}
    void onNeedUpdate(UPGRADE_RESULT result, bool mustUpdate) override;
    void onDonotNeedUpdate() override;

    void beforeInstallPackage();
    // Whether the desktop took the package.
    bool installPackage();
    void afterInstallPackage();

    upgradePromptWdt& prompt() { return prompt_; }
    downloadProgressWdt& progress() { return progress_; }
    downloadClient& client() { return client_; }

private:
    void accept();
    void cancel();
    void install();
    // The check ends without an installation.
    void endCheck();

    kvUpgradeAction action_;
    downloadClient client_;
    upgradePromptWdt prompt_;
    downloadProgressWdt progress_;
};
