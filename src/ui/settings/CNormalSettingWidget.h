// The general page of the settings dialog: start the client at log-in (the launcher's
// preferences file and its autostart entry), sign in automatically, and the interface
// language. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

#include "ui/settings/ISystemSetingPage.h"
#include "uikit/ITranslator.h"

class QCheckBox;
class QComboBox;
class QLabel;

class CNormalSettingWidget : public QWidget, public ISystemSetingPage, public ITranslator {
    Q_OBJECT

public:
    explicit CNormalSettingWidget(QWidget* parent = nullptr);
    ~CNormalSettingWidget() override;

    void active() override;
    void change() override {}
    void reset() override {}
    bool init() override;
    bool simpleSave() override;
    void retranslate() override;

    QCheckBox* autoRunBox() const { return m_autoRun; }
    QCheckBox* autoLoginBox() const { return m_autoLogin; }
    QComboBox* languageBox() const { return m_language; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Each label and box as wide as its text needs, from its place in the form.
    void fitTexts();
    QString m_prefsPath;
    // Whether the box showed ticked when the page loaded from the preferences file.
    bool m_loadedAutoRun = false;
    QLabel* m_powerOn;
    QCheckBox* m_autoRun;
    QLabel* m_login;
    QCheckBox* m_autoLogin;
    QLabel* m_languageLabel;
    QComboBox* m_language;
};
