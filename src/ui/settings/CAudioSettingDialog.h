// The audio test dialog: a frameless, always-on-top window holding the audio page, with OK
// (save) and Cancel (reset). Closing it in any way only hides it; its creator shows and
// destroys it. The page initialises while the dialog is built. Main thread only.
#pragma once

#include <QDialog>

#include "uikit/ITranslator.h"

class CAudioSettingWidget;
class KvTitleBar;
class QPushButton;

class CAudioSettingDialog : public QDialog, public ITranslator {
    Q_OBJECT

public:
    explicit CAudioSettingDialog(QWidget* parent = nullptr);

    void retranslate() override;

    CAudioSettingWidget* page() const { return m_page; }
    KvTitleBar* titleBar() const { return m_title; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    KvTitleBar* m_title;
    CAudioSettingWidget* m_page;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
