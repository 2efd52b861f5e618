// The three upgrade windows: the prompt (new version, release notes, the box for not being
// reminded of it, upgrade and cancel), the download progress and the check-for-updates
// window. They reach the rest of the upgrade only through the hub, the upgrade table and the
// application object. Main thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "uikit/ITranslator.h"
#include "uikit/kvWidget.h"

class KvTitleBar;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

class upgradePromptWdt : public QWidget {
    Q_OBJECT

public:
    explicit upgradePromptWdt(QWidget* parent = nullptr);

    QCheckBox* getNoticeChkBox() { return notice_; }
    QLabel* versionLabel() { return version_; }
    QTextEdit* notes() { return notes_; }
    QPushButton* upgradeButton() { return upgrade_; }
    QPushButton* cancelButton() { return cancel_; }

public slots:
    bool onCloseBtnClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initUI();
    void updateData();
    void translateCtlName();
    void decline();
    void storeReminder(bool state);

    KvTitleBar* title_ = nullptr;
    QLabel* version_ = nullptr;
    QTextEdit* notes_ = nullptr;
    QCheckBox* notice_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* upgrade_ = nullptr;
};

class downloadProgressWdt : public QWidget {
    Q_OBJECT

public:
    explicit downloadProgressWdt(QWidget* parent = nullptr);

    QProgressBar* progressBar() { return bar_; }
    QPushButton* cancelButton() { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void translateCtlName();
    void decline();

    QLabel* title_ = nullptr;
    QPushButton* exit_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

class updateWdtPrivate;

class updateWdt : public kvWidget, public ITranslator {
    Q_OBJECT

public:
    explicit updateWdt(QWidget* parent = nullptr);
    ~updateWdt() override;

    void retranslate() override;
    QPushButton* upgradeButton();
    QLabel* versionLabel();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void checkByHand();

    friend class updateWdtPrivate;
    std::shared_ptr<updateWdtPrivate> d;
    KvTitleBar* title_ = nullptr;
};
