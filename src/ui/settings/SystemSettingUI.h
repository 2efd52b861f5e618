// The settings dialog, run modally by whoever opens it and destroyed afterwards. So far the
// dialog's frame: its title bar, whose close button closes it, and the signal that tells the
// tray while it is shown; the pages come later. Main thread only.
#pragma once

#include <QDialog>

#include "app/windows/SettingsWindows.h"
#include "ui/common/ITranslator.h"

class KvTitleBar;

class SystemSettingUI : public QDialog, public ISystemSettingUI, public ITranslator {
    Q_OBJECT

public:
    explicit SystemSettingUI(QWidget* parent = nullptr);
    ~SystemSettingUI() override;

    QWidget* widget() override { return this; }
    // Adds the pages; with false those for use outside a meeting. No page exists yet.
    void init(bool fromMeeting) override;
    int exec() override { return QDialog::exec(); }
    void retranslate() override;

protected:
    // KVSignaler::sig_systemSettingShowed(false) while shown, (true) once hidden, however the
    // dialog was closed.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    KvTitleBar* title_;
};
