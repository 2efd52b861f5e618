/*
 * Runs the shared form as a modal dialog and keeps the pressed button in a private object. The
 * static operations build a box on the stack, fill it through the setters, centre it and run
 * exec(). The caller's texts are stored as well, so that a change of language can put them back
 * over the form's defaults.
 */
#include "app/messagebox/KVMessageBox.h"

#include <QEvent>
#include <QKeyEvent>

#include "app/messagebox/MessageBoxForm.h"
#include "ui_MessageBox.h"

class KVMessageBoxPrivate {
public:
    explicit KVMessageBoxPrivate(KVMessageBox* owner) : q(owner) {}

    KVMessageBox* q;
    // Starts as the second button's answer, so a box closed without a button counts as no.
    int reply = 1;
    int enterKey = 1;
    QString text;
    // The caller's text for the first button; a change of language keeps it as given.
    QString okText;
};

KVMessageBox::KVMessageBox(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_MessageBox>()), d(std::make_shared<KVMessageBoxPrivate>(this)) {
    msgbox::setUp(this, *ui);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->titleWidget->resetClosefunc([this] { return close(); });
    ui->titleWidget->setTitle(tr("Korvani"));
    connect(ui->MessageBox_yesBtn, &QPushButton::clicked, this, [this] {
        d->reply = 0;
        close();
    });
    connect(ui->MessageBox_noBtn, &QPushButton::clicked, this, [this] {
        d->reply = 1;
        close();
    });
}

KVMessageBox::~KVMessageBox() = default;

void KVMessageBox::setEnterKeyButton(EnterKeyButton button) {
    d->enterKey = button;
    msgbox::focusEnterKeyButton(*ui, button);
}

void KVMessageBox::setText(const QString& text) {
    d->text = text;
    ui->MessageBox_tipsTextLabel->setText(text);
}

void KVMessageBox::reSetText() {
    if (!d->text.isEmpty()) ui->MessageBox_tipsTextLabel->setText(d->text);
}

void KVMessageBox::setTipsLabelPicture(KV::KVMsgboxType picture) {
    ui->MessageBox_tipsPictureLabel->setState(picture);
}

int KVMessageBox::getReply() const {
    return d->reply;
}

int KVMessageBox::infomation(const QString& title, const QString& text, EnterKeyButton enterKey, QWidget*,
                             KV::KVMsgboxType picture, const QString& buttonText) {
    KVMessageBox box(nullptr);
    box.setWindowTitle(title);
    box.setText(text);
    box.setTipsLabelPicture(picture);
    box.setEnterKeyButton(enterKey);
    QPushButton* ok = box.ui->MessageBox_yesBtn;
    box.d->okText = buttonText;
    ok->setText(buttonText);
    // Half as wide again, fraction dropped: 75 becomes 112.
    ok->setFixedWidth(int(ok->width() * 1.5));
    box.ui->MessageBox_noBtn->hide();
    box.setFocus();
    box.move(msgbox::screenCentred(box.size()));
    // The button ends in close(), which QDialog treats as a rejection, so exec() gives 0 here.
    return box.exec();
}

int KVMessageBox::question(const QString& title, const QString& text, EnterKeyButton enterKey, QWidget*,
                           KV::KVMsgboxType picture) {
    KVMessageBox box(nullptr);
    box.setWindowTitle(title);
    box.setText(text);
    box.setTipsLabelPicture(picture);
    box.setEnterKeyButton(enterKey);
    box.move(msgbox::screenCentred(box.size()));
    if (box.exec() == -1) return 1;
    // exec() cannot tell yes from no, as close() makes it 0 for both; the stored reply can.
    return box.getReply();
}

void KVMessageBox::retranslate() {
    ui->titleWidget->setTitle(tr("Korvani"));
    ui->retranslateUi(this);
    // retranslateUi has just reset the form's texts, so the caller's must be restored after it,
    // not before.
    if (!d->okText.isEmpty()) ui->MessageBox_yesBtn->setText(d->okText);
    reSetText();
}

void KVMessageBox::keyPressEvent(QKeyEvent* event) {
    if (!msgbox::answerKey(*ui, d->enterKey, event)) QDialog::keyPressEvent(event);
}

void KVMessageBox::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed, so a box that is open changes
    // its texts at once.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
