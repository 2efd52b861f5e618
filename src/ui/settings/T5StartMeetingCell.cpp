/*
 * Draws one choice in a list of places to hold a meeting: this computer or a registered device.
 * The two setters record the kind and the device data, and renderTexts() turns them into labels,
 * so a language change can rebuild the texts from the same data. The check mark is switched
 * separately and does not depend on the kind.
 */
#include "ui/settings/T5StartMeetingCell.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

T5StartMeetingCell::T5StartMeetingCell(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("T5StartMeetingCell"));
    resize(380, 70);
    // Equal minimum and maximum pin the height at 70, which the fixed child positions below rely
    // on; the separator sits at y 68.
    setMinimumHeight(70);
    setMaximumHeight(70);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("widget"));
    layout->addWidget(content);

    picture_ = new QLabel(content);
    picture_->setObjectName(QStringLiteral("devicePictrueLabel"));
    picture_->setGeometry(15, 14, 40, 40);
    name_ = new QLabel(content);
    name_->setObjectName(QStringLiteral("deviceNameLabel"));
    name_->setGeometry(70, 14, 221, 21);
    // Names come from the relay: never rich text.
    name_->setTextFormat(Qt::PlainText);
    id_ = new QLabel(content);
    id_->setObjectName(QStringLiteral("deviceIDLabel"));
    id_->setGeometry(70, 39, 221, 21);
    id_->setTextFormat(Qt::PlainText);
    auto* line = new QFrame(content);
    line->setObjectName(QStringLiteral("line"));
    line->setGeometry(10, 68, 360, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    check_ = new QLabel(content);
    check_->setObjectName(QStringLiteral("label_checkImg"));
    check_->setGeometry(326, 15, 40, 40);

    setAttribute(Qt::WA_AlwaysShowToolTips);
    check_->hide();
    info_.clear();
    retranslate();
}

void T5StartMeetingCell::setPCDevice() {
    kind_ = 0;
    // Forgets an earlier device, so its name and id do not linger in a cell that now stands for
    // the computer.
    info_.clear();
    renderTexts();
}

void T5StartMeetingCell::setT5Device(T5::T5DeviceInfo info) {
    kind_ = 1;
    info_ = info;
    renderTexts();
}

void T5StartMeetingCell::showCheckImage(bool show) {
    check_->setVisible(show);
}

bool T5StartMeetingCell::checkImageShown() const {
    // Asks for the label's own flag. isVisible() would also be false for a checked cell whose
    // window is not yet shown.
    return !check_->isHidden();
}

void T5StartMeetingCell::renderTexts() {
    if (kind_ == 0) {
        id_->hide();
        name_->setText(tr("我的PC"));
    } else if (kind_ == 1) {
        const QString name = QString::fromStdString(info_.name);
        // The name is shortened before the caption is added, so the caption stays whole and the
        // pixel limit applies to the name alone; the tooltip keeps the full name.
        name_->setText(
            tr("我的设备:%1").arg(name_->fontMetrics().elidedText(name, Qt::ElideRight, kNameWidthPx)));
        name_->setToolTip(name);
        id_->setText(QStringLiteral("ID:") + QString::number(info_.t5id));
        // Needed when the cell showed the computer before, as that branch hides the id.
        id_->show();
    }
}

void T5StartMeetingCell::retranslate() {
    // Placeholders go in first; renderTexts() then replaces them for kinds 0 and 1. For the
    // computer the id placeholder remains set but hidden.
    name_->setText(tr("设备名称"));
    id_->setText(tr("设备号:123-456-789"));
    renderTexts();
}

void T5StartMeetingCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
