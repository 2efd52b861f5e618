// The message page of the settings dialog: whether the chat panel counts new messages, whether
// chat messages are saved automatically, and the folder they go to. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

#include "ui/settings/ISystemSetingPage.h"
#include "uikit/ITranslator.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CMessageSettingWidget : public QWidget, public ISystemSetingPage, public ITranslator {
    Q_OBJECT

public:
    // (parent, caption, starting folder) to the chosen folder, empty when cancelled.
    using FolderChooser = std::function<QString(QWidget*, const QString&, const QString&)>;

    explicit CMessageSettingWidget(QWidget* parent = nullptr);
    ~CMessageSettingWidget() override;

    void active() override;
    void change() override {}
    void reset() override {}
    bool init() override;
    bool simpleSave() override;
    void retranslate() override;

    // The folder used when none is configured: the user's data folder's "Chat" (the program's
    // own folder is not writable once installed).
    static QString defaultChatFolder();
    // QFileDialog::getExistingDirectory unless a test set another; empty restores it.
    static void setFolderChooser(FolderChooser chooser);

    QCheckBox* showCountBox() const { return m_showCount; }
    QCheckBox* saveBox() const { return m_save; }
    QLineEdit* pathEdit() const { return m_path; }
    QPushButton* changePathButton() const { return m_change; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void chooseFolder();
    void fitChangeButton();
    void enableFolder(bool on);

    QCheckBox* m_showCount;
    QCheckBox* m_save;
    QLineEdit* m_path;
    QPushButton* m_change;
};
