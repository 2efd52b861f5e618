// The 40-pixel bar above a screen being watched: one caption naming the sharer, and a
// remote-control and a zoom button that stay hidden (the meeting offers no remote control and
// always fits the screen to the view). Main thread only.
#pragma once

#include <QWidget>

#include "uikit/ITranslator.h"

class IShareUI;
class QLabel;
class QPushButton;
class Ui_ShareControlToolUi;

class ShareControlToolUi : public QWidget, public ITranslator {
    Q_OBJECT

public:
    explicit ShareControlToolUi(QWidget* parent = nullptr);
    ~ShareControlToolUi() override;

    // The meeting window's share state (borrowed).
    void SetShareUI(IShareUI* shareUi);
    // The caption; shown as plain text.
    void setText(const QString& text);
    QString text() const;
    // The control button's tool tip: "释放控制" for state 2, else "请求控制".
    void setTips(unsigned char state);
    void resetWaitingState();
    bool isWaiting() const { return m_bWaiting; }
    // The form's translation, which empties the caption, then the control button's tool tip.
    void retranslate() override;

    QPushButton* releaseCtrlBtn() const;
    QPushButton* percentBtn() const;
    QLabel* caption() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui_ShareControlToolUi* ui;
    IShareUI* m_pShareUI = nullptr;
    bool m_bWaiting = false;
};
