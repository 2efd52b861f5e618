// The share list bar: while this computer shares, the meeting's video area lives in this small
// frameless column beside the floating share window. Its title bar chooses how much of the
// column shows: minimised (title only), "one" (a short panel) or "more" (a tall panel).
// Main thread only.
#pragma once

#include <QWidget>

#include "uikit/ITranslator.h"

class CMultiVideoUI;
class KVPushButton;
class KvTitleBar;
class QVBoxLayout;

class Ui_ShareListForm {
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    KvTitleBar* titleWidget = nullptr;
    QWidget* videoWidget = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class ShareListForm : public QWidget, public ITranslator {
    Q_OBJECT

public:
    enum BtnClick { Min = 0, One = 1, More = 2, None = 3 };

    explicit ShareListForm(QWidget* parent = nullptr);
    ~ShareListForm() override;

    // The video area while share mode runs, else null; taken at the next button or showWidget.
    void setMultiVideo(CMultiVideoUI* video);
    // Shows the bar in the "one" mode; a device meeting keeps it hidden.
    void showWidget();
    void retranslate() override;

    BtnClick mode() const { return m_nMode; }
    QWidget* videoPanel() const;
    KvTitleBar* titleBar() const;

public slots:
    void SlotClickBtnMin();
    void SlotClickBtnOne();
    void SlotClickBtnMore();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Puts the video area in the panel at `height` with the arrangement `layout`.
    void showPanel(int height, int layout, BtnClick mode);
    void markPressed(KVPushButton* pressed);

    Ui_ShareListForm* ui;
    CMultiVideoUI* m_pMultiVideo = nullptr;
    QVBoxLayout* m_pPanelLayout = nullptr;
    QVBoxLayout* m_pVideoLayout = nullptr;
    QWidget* m_pVideoHolder = nullptr;
    BtnClick m_nMode = None;
    KVPushButton* m_pMinBtn = nullptr;
    KVPushButton* m_pOneBtn = nullptr;
    KVPushButton* m_pMoreBtn = nullptr;
};
