// The welcome page: sign in, join a meeting, or register on the account site.
#pragma once

#include "ui/main/IWelcomeWidget.h"
#include "uikit/ITranslator.h"

namespace Ui {
class WelcomeWidget;
}

class WelcomeWidget : public IWelcomeWidget, public ITranslator {
    Q_OBJECT

public:
    explicit WelcomeWidget(QWidget* parent = nullptr);
    ~WelcomeWidget() override;

    bool init() override { return true; }
    void active() override;
    void onEnterKey() override {}
    QVector<QAbstractButton*> buttonsNotBeTitle() override;
    void retranslate() override;

signals:
    void onLogin();
    void onJoinMeeting();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::WelcomeWidget* ui;
};
