/*
 * Fills in, checks and submits the sign-in form, and keeps the remember box in step with the
 * stored login record. Typed, Enter-key and stored account sign-ins all end in a click on the
 * sign-in button, so they share one path: startLoading, then normalLogin on the borrowed
 * LoginImpl. The button is enabled only while both fields hold text, and a disabled button ignores
 * that click. Provider sign-in goes another way, as a status change on the hub. The wiring lives
 * in LoginWidgetPrivate, which reaches the form through q->ui.
 */
#include "ui/main/LoginWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>

#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/Focuser.h"
#include "core/config/ConfigRecords.h"
#include "ui/main/LoginImpl.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/WelcomeBaseDlg.h"
#include "ui_LoginWidget.h"

class LoginWidgetPrivate {
public:
    explicit LoginWidgetPrivate(LoginWidget* q) : q(q) {}
    void connectSignals();
    void rememberClicked(bool ticked);
    void providerClicked(bool google);

    LoginWidget* q;
    LoginImpl* loginImpl = nullptr;
    KVSignalerGuard guard;
};

void LoginWidgetPrivate::connectSignals() {
    Ui::LoginWidget* ui = q->ui;
    QObject::connect(ui->login_username, &QLineEdit::textChanged, q, [this] { q->checkPsdUserName(); });
    QObject::connect(ui->login_password, &QLineEdit::textChanged, q, [this] { q->checkPsdUserName(); });
    QObject::connect(ui->login_registerLabel, &CClickLabel::clicked, q,
                     [] { uimain::openAccountPage(QStringLiteral("/register")); });
    QObject::connect(ui->login_forgetPwdLabel, &CClickLabel::clicked, q,
                     [] { uimain::openAccountPage(QStringLiteral("/forgetpass")); });
    QObject::connect(ui->login_backBtn, &QPushButton::clicked, q, &IWelcomeWidget::onBack);
    QObject::connect(ui->login_loginBtn, &QPushButton::clicked, q, [this, ui] {
        // Emitted before the request starts, so the listener has its busy state up before a
        // response can arrive.
        emit q->startLoading();
        if (loginImpl) loginImpl->normalLogin(ui->login_username->text(), ui->login_password->text());
    });
    // clicked, unlike toggled, comes from the user alone: the setChecked calls in active,
    // autoLogin and rememberClicked do not write the record again.
    QObject::connect(ui->login_rememberPwd, &QCheckBox::clicked, q, [this](bool ticked) { rememberClicked(ticked); });
    QObject::connect(ui->login_loginByGgBtn, &QPushButton::clicked, q, [this] { providerClicked(true); });
    QObject::connect(ui->login_loginByFbBtn, &QPushButton::clicked, q, [this] { providerClicked(false); });
}

void LoginWidgetPrivate::rememberClicked(bool ticked) {
    LoginParam login;
    if (!uimain::readLogin(login)) return;
    // The whole record is copied because a tick changes two fields, SavePwd and AutoLogin, and a
    // refused tick must restore both.
    const LoginParam before = login;
    // Ticking also turns AutoLogin on; unticking changes SavePwd alone.
    login.SavePwd = ticked ? 1 : 0;
    if (ticked) login.AutoLogin = 1;
    // IsNeedMD5Encode stays: while UserPwd holds a digest it must not be hashed again.
    uimain::writeLogin(login);
    if (ticked && uimain::passwordStoreRefused()) {
        // No credential store runs: the tick would keep nothing, so it is taken back at once.
        uimain::writeLogin(before);
        q->ui->login_rememberPwd->setChecked(false);
        LoginImpl::tellPasswordNotKept(q->window());
    }
}

void LoginWidgetPrivate::providerClicked(bool google) {
    // The welcome window closes first; the listeners to the status change take over from there.
    if (q->dialog()) q->dialog()->close();
    StatusChange change;
    change.type = 6;
    change.sub = 7;
    // Exactly one of the two provider flags is true.
    change.googleLogin = google;
    change.facebookLogin = !google;
    emit KVSignaler::instance()->sig_ui_statusChange(change);
}

LoginWidget::LoginWidget(QWidget* parent) : IWelcomeWidget(parent), ui(new Ui::LoginWidget) {
    ui->setupUi(this);
    // Made after setupUi, because connectSignals uses the form's widgets.
    d = std::make_shared<LoginWidgetPrivate>(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->login_password->setEchoMode(QLineEdit::Password);
    ui->login_forgetPwdLabel->setCursor(Qt::PointingHandCursor);
    ui->login_registerLabel->setCursor(Qt::PointingHandCursor);
    d->connectSignals();
    // The fields start empty and no textChanged has fired yet, so the button's first state is set
    // by hand.
    checkPsdUserName();
    d->guard.append(KVSignaler::instance(), SIGNAL(sig_loginResponse(bool, QString, bool)), this,
                    SLOT(slot_loginResponse(bool, QString, bool)));
}

LoginWidget::~LoginWidget() {
    // The private object goes before the form it points into. Deleting ui frees just the struct of
    // pointers; the widgets are children of this page.
    d.reset();
    delete ui;
}

void LoginWidget::setLoginImpl(LoginImpl* loginImpl) {
    d->loginImpl = loginImpl;
}

bool LoginWidget::init() {
    // Sends the two provider buttons' events through eventFilter, which passes them on to the
    // image labels.
    ui->login_loginByGgBtn->installEventFilter(this);
    ui->login_loginByFbBtn->installEventFilter(this);
    return true;
}

void LoginWidget::active() {
    Focuser(this).focus();
    LoginParam login;
    // The fields are filled for AccountType 1 alone; with another type, or no readable record,
    // they keep their contents.
    if (uimain::readLogin(login) && login.AccountType == 1) {
        ui->login_username->setText(login.UserNameList.empty() ? QString()
                                                               : QString::fromStdWString(login.UserNameList.front()));
        ui->login_rememberPwd->setChecked(false);
        // Emptied first, so a password from an earlier visit does not stay when SavePwd is off.
        ui->login_password->clear();
        if (login.SavePwd) {
            ui->login_rememberPwd->setChecked(true);
            // Goes in as stored, which can be a digest, as rememberClicked notes.
            ui->login_password->setText(QString::fromUtf8(login.UserPwd.c_str()));
        }
    }
    ui->login_username->setFocus();
}

void LoginWidget::onEnterKey() {
    // Does nothing while a field is empty, since click() has no effect on a disabled button.
    ui->login_loginBtn->click();
}

QVector<QAbstractButton*> LoginWidget::buttonsNotBeTitle() {
    return {ui->login_backBtn, ui->login_loginBtn, ui->login_loginByFbBtn, ui->login_loginByGgBtn};
}

void LoginWidget::retranslate() {
    ui->retranslateUi(this);
}

void LoginWidget::autoLogin() {
    LoginParam login;
    if (!uimain::readLogin(login)) return;
    // Types 2 and 3 have nothing to show in the form and go straight to the service; type 1 goes
    // through the fields and the button.
    if (login.AccountType == 2 || login.AccountType == 3) {
        if (d->loginImpl) d->loginImpl->executeLogin();
    } else if (login.AccountType == 1) {
        QPair<QString, QString> stored = d->loginImpl ? d->loginImpl->getLoginparam() : QPair<QString, QString>();
        ui->login_username->setText(stored.first);
        ui->login_password->setText(stored.second);
        ui->login_rememberPwd->setChecked(login.SavePwd != 0);
        // Setting the texts above has already run checkPsdUserName, so the click goes through when
        // both stored values hold text and is ignored otherwise.
        ui->login_loginBtn->click();
    }
}

bool LoginWidget::checkPsdUserName() {
    const bool on = !ui->login_username->text().isEmpty() && !ui->login_password->text().isEmpty();
    ui->login_loginBtn->setEnabled(on);
    return on;
}

bool LoginWidget::eventFilter(QObject* watched, QEvent* event) {
    // The transparent buttons lie over their image labels: the labels get the same events, and
    // their "state" property, which the style sheet selects, follows hover and press.
    QLabel* label = watched == ui->login_loginByGgBtn   ? ui->login_googleLabel
                    : watched == ui->login_loginByFbBtn ? ui->login_facebookLabel
                                                        : nullptr;
    if (label) {
        QCoreApplication::sendEvent(label, event);
        // Null means that the event leaves the look alone; an empty string is the normal look.
        const char* state = nullptr;
        switch (event->type()) {
            case QEvent::Enter:
                state = "hover";
                break;
            case QEvent::Leave:
                state = "";
                break;
            case QEvent::MouseButtonPress:
                state = "pressed";
                break;
            case QEvent::MouseButtonRelease:
                // A press can end outside the button, and then the label returns to normal instead
                // of hover.
                state = static_cast<QWidget*>(watched)->underMouse() ? "hover" : "";
                break;
            default:
                break;
        }
        // Unchanged states are skipped to save a restyle. Qt does not look at property selectors
        // again when a property changes, so without unpolish and polish the new state would not
        // show.
        if (state && label->property("state").toString() != QLatin1String(state)) {
            label->setProperty("state", QString::fromLatin1(state));
            label->style()->unpolish(label);
            label->style()->polish(label);
        }
    }
    return IWelcomeWidget::eventFilter(watched, event);
}

void LoginWidget::slot_loginResponse(bool, QString, bool) {}

void LoginWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    IWelcomeWidget::changeEvent(event);
}
