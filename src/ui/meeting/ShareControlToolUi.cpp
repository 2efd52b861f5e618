/*
 * Wraps a generated form as a caption bar with two buttons hidden from the start. Callers set the
 * caption and tool tip directly, while a language change runs retranslate(), which reads the
 * control state from the IShareUI given to SetShareUI.
 */
#include "ui/meeting/ShareControlToolUi.h"

#include <QEvent>
#include <QLayout>

#include "ui/meeting/IShareUI.h"
#include "ui_ShareControlToolUi.h"

ShareControlToolUi::ShareControlToolUi(QWidget* parent) : QWidget(parent), ui(new Ui_ShareControlToolUi) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    ui->releaseCtrlBtn->setToolTip(QObject::tr("请求控制"));
    m_bWaiting = false;
    ui->percentBtn->hide();
    ui->releaseCtrlBtn->hide();
    ui->widget->layout()->setContentsMargins(10, 0, 0, 0);
}

ShareControlToolUi::~ShareControlToolUi() {
    // Frees only the struct of pointers; the widgets are children of this bar and go with it.
    delete ui;
}

void ShareControlToolUi::SetShareUI(IShareUI* shareUi) {
    m_pShareUI = shareUi;
}

void ShareControlToolUi::setText(const QString& text) {
    ui->label->setText(text);
}

QString ShareControlToolUi::text() const {
    return ui->label->text();
}

void ShareControlToolUi::setTips(unsigned char state) {
    ui->releaseCtrlBtn->setToolTip(state == 2 ? QObject::tr("释放控制") : QObject::tr("请求控制"));
}

void ShareControlToolUi::resetWaitingState() {
    m_bWaiting = false;
}

void ShareControlToolUi::retranslate() {
    ui->retranslateUi(this);
    // The tip depends on the current control state, which the form does not know. Without a share
    // UI the form's own text stays.
    if (m_pShareUI)
        ui->releaseCtrlBtn->setToolTip(m_pShareUI->isCurControled() ? QObject::tr("释放控制")
                                                                    : QObject::tr("请求控制"));
}

QPushButton* ShareControlToolUi::releaseCtrlBtn() const {
    return ui->releaseCtrlBtn;
}

QPushButton* ShareControlToolUi::percentBtn() const {
    return ui->percentBtn;
}

QLabel* ShareControlToolUi::caption() const {
    return ui->label;
}

void ShareControlToolUi::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
