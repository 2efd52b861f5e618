/*
 * Collects a meeting number and a name and turns them into a join request on the hub. Changes to
 * either field decide again whether the join button is enabled, and both the button and Enter end
 * in join(). startLoading goes out before the request, and endLoading follows when a join response
 * arrives, whatever its result. Stored login values fill the fields when the page becomes active.
 */
#include "ui/main/JoinMeetingWidget.h"

#include <QEvent>

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/Focuser.h"
#include "app/shell/GuiCommon.h"
#include "core/config/ConfigRecords.h"
#include "ui/main/UiMainShell.h"
#include "ui_JoinMeetingWidget.h"
#include "uikit/RegExpValidatorWithTips.h"

namespace {
const QRegExp kNumberPattern(QStringLiteral("\\b[0-9]{8}\\b"));
const QRegExp kNamePattern(QString::fromUtf8("\\b[_0-9a-zA-Z\u4e00-\u9fa5]+\\b"));
const int kNameBytes = 62;  // the longest name the meeting service takes, in UTF-8 bytes
}  // namespace

class JoinMeetingWidgetPrivate {
public:
    // The validators are built on the line edits, so setupUi must have run before this
    // constructor.
    explicit JoinMeetingWidgetPrivate(JoinMeetingWidget* q)
        : q(q), numberValidator(kNumberPattern, q->ui->roomId), nameValidator(kNamePattern, q->ui->username) {}

    // The whole text must match: 1234567 is refused, 12345678 passes.
    bool numberComplete() const { return kNumberPattern.exactMatch(q->ui->roomId->text()); }
    void checkNumber();
    void checkName(const QString& name);
    void setTips();
    void join();

    JoinMeetingWidget* q;
    RegExpValidatorWithTips numberValidator;
    RegExpValidatorWithTips nameValidator;
    KVSignalerGuard guard;
};

void JoinMeetingWidgetPrivate::checkNumber() {
    q->ui->joinBtn->setEnabled(numberComplete() && !q->ui->username->text().isEmpty());
    setTips();
}

void JoinMeetingWidgetPrivate::checkName(const QString& name) {
    q->ui->joinBtn->setEnabled(numberComplete() && !name.isEmpty());
}

void JoinMeetingWidgetPrivate::setTips() {
    // With eight digits a ninth is refused without a tip.
    numberValidator.setTips(q->ui->roomId->text().size() == 8 ? QString() : QObject::tr("只能包含数字"));
    nameValidator.setTips(JoinMeetingWidget::tr("只能包含数字、字母、汉字和下划线"));
}

void JoinMeetingWidgetPrivate::join() {
    emit q->startLoading();
    MeetingRequest request;
    request.simple = false;
    // Eight digits reach 99999999 at most, which fits an int, so toInt cannot overflow.
    request.roomId = int64_t(q->ui->roomId->text().toInt());
    request.name = q->ui->username->text();
    emit KVSignaler::instance()->sig_meeting_joinRequest(request);
}

JoinMeetingWidget::JoinMeetingWidget(QWidget* parent) : IWelcomeWidget(parent), ui(new Ui::JoinMeetingWidget) {
    ui->setupUi(this);
    ui->joinBtn->setEnabled(false);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d = std::make_shared<JoinMeetingWidgetPrivate>(this);
    ui->roomId->setValidator(&d->numberValidator);
    ui->username->setValidator(&d->nameValidator);
    // The length limit runs before the name check.
    connect(ui->username, &QLineEdit::textChanged, this, &JoinMeetingWidget::OnUsernameChanged);
    connect(ui->roomId, &QLineEdit::textChanged, this, [this] { d->checkNumber(); });
    connect(ui->username, &QLineEdit::textChanged, this, [this](const QString& name) { d->checkName(name); });
    connect(ui->back, &QPushButton::clicked, this, &IWelcomeWidget::onBack);
    connect(ui->joinBtn, &QPushButton::clicked, this, [this] { d->join(); });
    d->guard.append(KVSignaler::instance(), SIGNAL(sig_meeting_joinResponse(MeetingResponse)), this,
                    SLOT(slot_meeting_joinResponse(MeetingResponse)));
    d->setTips();
}

JoinMeetingWidget::~JoinMeetingWidget() {
    // The validators are members of the private part but were built on the line edits, so they are
    // destroyed here, before the QWidget base deletes those edits.
    d.reset();
    delete ui;
}

bool JoinMeetingWidget::init() {
    return true;
}

void JoinMeetingWidget::active() {
    Focuser(this).focus();
    LoginParam login;
    if (uimain::readLogin(login)) {
        // setText emits textChanged when the text differs, so filling the fields also updates the
        // join button. A stored number of 0 leaves the field as it is.
        if (login.LoginRoomID != 0) ui->roomId->setText(QString::number(login.LoginRoomID));
        if (!login.NickNameList.empty()) ui->username->setText(GuiCommon::convert2QString(login.NickNameList.front()));
    }
    ui->roomId->setFocus(Qt::OtherFocusReason);
}

void JoinMeetingWidget::onEnterKey() {
    // click() does nothing on a disabled button, so Enter cannot send an incomplete number or an
    // empty name.
    ui->joinBtn->click();
}

QVector<QAbstractButton*> JoinMeetingWidget::buttonsNotBeTitle() {
    return {ui->joinBtn, ui->back};
}

void JoinMeetingWidget::retranslate() {
    ui->retranslateUi(this);
    // The validators' tips are set by code and not by the form, so they are renewed separately.
    d->setTips();
}

void JoinMeetingWidget::setBackVisible(bool visible) {
    ui->back->setVisible(visible);
}

void JoinMeetingWidget::slot_meeting_joinResponse(MeetingResponse) {
    emit endLoading();
}

// Thirty Chinese characters take 90 bytes: halving gives 15 (45 bytes), then growth stops at 20
// (60 bytes), as 21 would take 63. The setText emits textChanged again, and that nested call
// returns at the size test.
void JoinMeetingWidget::OnUsernameChanged(const QString& text) {
    if (text.toUtf8().size() <= kNameBytes) return;
    // Halve until the prefix fits, then grow one unit while the next still fits.
    int n = text.size();
    while (n > 0 && text.left(n).toUtf8().size() > kNameBytes) n /= 2;
    while (n < text.size() && text.left(n + 1).toUtf8().size() <= kNameBytes) ++n;
    ui->username->setText(text.left(n));
}

void JoinMeetingWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    IWelcomeWidget::changeEvent(event);
}
