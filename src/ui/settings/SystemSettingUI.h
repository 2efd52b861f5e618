// The settings dialog, run modally by whoever opens it and destroyed afterwards. A list of page
// names on the left switches a stack of pages on the right; a page is initialised the first
// time it is shown, told when it is left, saved on OK when it was shown, and reset on cancel
// or when the running meeting closes under a dialog opened from it. The title bar's close
// button only closes. Main thread only.
#pragma once

#include <QDialog>

#include "app/windows/SettingsWindows.h"
#include "uikit/ITranslator.h"

class KvTitleBar;
class QListWidget;
class QPushButton;
class QStackedWidget;
class ISystemSetingPage;
class SystemSettingUIPrivate;

class SystemSettingUI : public QDialog, public ISystemSettingUI, public ITranslator {
    Q_OBJECT

public:
    // The page bits; a mask of them selects pages. Audio, recording and extra screens are
    // accepted and never shown.
    enum SettingPage {
        MeetingInfo = 1,
        Normal = 2,
        Video = 4,
        Audio = 8,
        Record = 16,
        Message = 32,
        ExtraScreen = 64,
    };

    explicit SystemSettingUI(QWidget* parent = nullptr);
    ~SystemSettingUI() override;

    QWidget* widget() override { return this; }
    // From the meeting window during a meeting: meeting information, video, messages, and the
    // dialog closes when the meeting does; otherwise general, video, messages.
    void init(bool fromMeeting) override;
    // Adds the pages of `pages` in the fixed order and activates the first.
    void init(long pages);
    int exec() override { return QDialog::exec(); }
    // Selects the page when the dialog holds it; otherwise nothing.
    void setStackIndex(SettingPage page);
    void retranslate() override;

    // The added page of `page`, or null.
    ISystemSetingPage* page(SettingPage page) const;
    QWidget* pageWidget(SettingPage page) const;
    QListWidget* pageList() const;
    QStackedWidget* pageStack() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;
    KvTitleBar* titleBar() const;
    bool isCloseRequestConnected() const;

public slots:
    // Resets every page and closes without saving.
    void closeSetting();

signals:
    void meetingIdChagned(QString id);

protected:
    void closeEvent(QCloseEvent* event) override;
    // KVSignaler::sig_systemSettingShowed(false) while shown, (true) once hidden, however the
    // dialog was closed.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The list's page names in the current language.
    void namePages();
    friend class SystemSettingUIPrivate;
    SystemSettingUIPrivate* d;
};
