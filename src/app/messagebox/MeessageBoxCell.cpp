#include "app/messagebox/MeessageBoxCell.h"

#include <QEvent>
#include <QKeyEvent>

#include "app/messagebox/MessageBoxForm.h"
#include "ui_MessageBox.h"

MeessageBoxCell::MeessageBoxCell() : QDialog(nullptr), ui(std::make_unique<Ui_MessageBox>()) {
    msgbox::setUp(this, *ui);
    setAttribute(Qt::WA_DeleteOnClose);
    // The title bar's close answers as Cancel does.
    ui->titleWidget->resetClosefunc([this] {
        ui->MessageBox_noBtn->click();
        return true;
    });
    // The window title is the box's title; the caption stays hidden.
    ui->titleWidget->title()->hide();
    connect(ui->MessageBox_yesBtn, &QPushButton::clicked, this, [this] { answer(0); });
    connect(ui->MessageBox_noBtn, &QPushButton::clicked, this, [this] { answer(1); });
}

MeessageBoxCell::~MeessageBoxCell() = default;

void MeessageBoxCell::setText(const QString& text) {
    m_text = text;
    ui->MessageBox_tipsTextLabel->setText(text);
}

void MeessageBoxCell::setEnterKeyButton(EnterKeyButton button) {
    m_enterKey = button;
    msgbox::focusEnterKeyButton(*ui, button);
}

void MeessageBoxCell::setTipsLabelPicture(KV::KVMsgboxType picture) {
    ui->MessageBox_tipsPictureLabel->setState(picture);
}

void MeessageBoxCell::setInformationBtn() {
    m_information = true;
    ui->MessageBox_yesBtn->setText(QObject::tr("确定"));
    ui->MessageBox_yesBtn->setFixedWidth(int(ui->MessageBox_yesBtn->width() * 1.5));
    ui->MessageBox_noBtn->hide();
}

void MeessageBoxCell::setQuestionBtn() {
    ui->MessageBox_yesBtn->show();
    ui->MessageBox_noBtn->show();
}

void MeessageBoxCell::setOkText(const QString& text) {
    m_okText = text;
    ui->MessageBox_yesBtn->setText(text);
}

void MeessageBoxCell::setCancelText(const QString& text) {
    m_cancelText = text;
    ui->MessageBox_noBtn->setText(text);
}

void MeessageBoxCell::setCallback(std::function<void(MessageBoxReply)> reply) {
    m_reply = std::move(reply);
}

int MeessageBoxCell::exec() {
    msgbox::focusEnterKeyButton(*ui, m_enterKey);
    return QDialog::exec();
}

void MeessageBoxCell::retranslate() {
    ui->retranslateUi(this);
    // The form's defaults must not replace what the buttons were given: the notice's own OK is
    // translated again, a caller's texts stay as given.
    if (m_information) ui->MessageBox_yesBtn->setText(QObject::tr("确定"));
    if (!m_okText.isNull()) ui->MessageBox_yesBtn->setText(m_okText);
    if (!m_cancelText.isNull()) ui->MessageBox_noBtn->setText(m_cancelText);
    if (!m_text.isEmpty()) ui->MessageBox_tipsTextLabel->setText(m_text);
}

void MeessageBoxCell::keyPressEvent(QKeyEvent* event) {
    if (!msgbox::answerKey(*ui, m_enterKey, event)) QDialog::keyPressEvent(event);
}

void MeessageBoxCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void MeessageBoxCell::answer(MessageBoxReply reply) {
    if (m_answered) return;
    m_answered = true;
    hide();
    close();
    // A copy: the callback may queue boxes, which hands this box a new one.
    const std::function<void(MessageBoxReply)> callback = m_reply;
    if (callback) callback(reply);
}
