/*
 * Shows the entry page and turns its two buttons into the onLogin and onJoinMeeting signals, which
 * the surrounding window answers by switching pages, while the register label opens the account
 * page directly.
 */
#include "ui/main/WelcomeWidget.h"

#include <QEvent>

#include "app/shell/Focuser.h"
#include "ui/main/UiMainShell.h"
#include "ui_WelcomeWidget.h"

WelcomeWidget::WelcomeWidget(QWidget* parent) : IWelcomeWidget(parent), ui(new Ui::WelcomeWidget) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(ui->loginBtn, &QPushButton::clicked, this, &WelcomeWidget::onLogin);
    connect(ui->joinMeetingBtn, &QPushButton::clicked, this, &WelcomeWidget::onJoinMeeting);
    connect(ui->welcome_registerLabel, &CClickLabel::clicked, this,
            [] { uimain::openAccountPage(QStringLiteral("/register")); });
}

WelcomeWidget::~WelcomeWidget() {
    // The generated form object is no QObject, so Qt does not delete it with the widget tree.
    delete ui;
}

void WelcomeWidget::active() {
    Focuser(this).focus();
}

QVector<QAbstractButton*> WelcomeWidget::buttonsNotBeTitle() {
    return {ui->joinMeetingBtn, ui->loginBtn};
}

void WelcomeWidget::retranslate() {
    ui->retranslateUi(this);
}

void WelcomeWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    IWelcomeWidget::changeEvent(event);
}
