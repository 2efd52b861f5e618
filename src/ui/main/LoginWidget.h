// The sign-in page of the welcome window: e-mail and password with a remember box, the account
// site's register and forgotten-password pages, and the Google and Facebook buttons. Results
// are shown elsewhere (busy overlay, message box). Main thread only.
#pragma once

#include <memory>

#include "ui/main/IWelcomeWidget.h"
#include "uikit/ITranslator.h"

namespace Ui {
class LoginWidget;
}
class LoginImpl;
class LoginWidgetPrivate;

class LoginWidget : public IWelcomeWidget, public ITranslator {
    Q_OBJECT

public:
    explicit LoginWidget(QWidget* parent = nullptr);
    ~LoginWidget() override;

    void setLoginImpl(LoginImpl* loginImpl);
    bool init() override;
    void active() override;
    void onEnterKey() override;
    QVector<QAbstractButton*> buttonsNotBeTitle() override;
    void retranslate() override;
    // Signs in with the stored account; the welcome window asks for it.
    void autoLogin();
    // Enables the sign-in button exactly when both fields hold text.
    bool checkPsdUserName();

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void slot_loginResponse(bool ok, QString message, bool third);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class LoginWidgetPrivate;
    Ui::LoginWidget* ui;
    std::shared_ptr<LoginWidgetPrivate> d;
};
