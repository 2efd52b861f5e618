#include "uikit/KVLoadingWidget.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kLabelWidth = 300;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 30;
// Gap between the spinner's middle line and what stands first below it, beyond the button's
// height: the spinner reaches 31 pixels (inner radius and line length) below its middle.
constexpr int kButtonGap = 30;
// Room between the label's last line and the button below it.
constexpr int kLabelButtonGap = 8;
}  // namespace

KVLoadingWidget::KVLoadingWidget(QWidget* parent, bool centreOnParent, bool disableParentWhenSpinning)
    : WaitingSpinnerWidget(parent, centreOnParent, disableParentWhenSpinning, true),
      label_(new QLabel(this)),
      button_(new QPushButton(this)) {
    label_->setStyleSheet(QStringLiteral("color:white;"));
    label_->setFixedWidth(kLabelWidth);
    label_->setAlignment(Qt::AlignHCenter);
    // A text longer than the label's width takes more lines instead of being cut.
    label_->setWordWrap(true);
    label_->hide();
    button_->setStyleSheet(QStringLiteral("color:white; background-color:transparent;"));
    button_->setFixedSize(kButtonWidth, kButtonHeight);
    button_->hide();
    QObject::connect(button_, &QPushButton::clicked, button_, [this] {
        button_->hide();
        if (onClick_) onClick_();
    });

    setRoundness(70);
    setMinimumTrailOpacity(15);
    setTrailFadePercentage(70);
    setNumberOfLines(20);
    setLineLength(13);
    setLineWidth(2);
    setInnerRadius(18);
    setRevolutionsPerSecond(1);
    setColor(Qt::white);
}

void KVLoadingWidget::setLabelText(const QString& text) {
    label_->setText(text);
    fitLabel();
    placeShown();
}

void KVLoadingWidget::showLabel() {
    label_->show();
    placeShown();
}

void KVLoadingWidget::clearLabelText() {
    label_->clear();
    label_->hide();
    placeShown();
}

void KVLoadingWidget::setLabelPos(const QPoint& pos) {
    label_->move(pos);
    label_->show();
}

void KVLoadingWidget::setButtonText(const QString& text) {
    button_->setText(text);
}

void KVLoadingWidget::showButton(bool show) {
    button_->setVisible(show);
}

void KVLoadingWidget::clearButtonText() {
    button_->setText(QString());
    button_->hide();
}

void KVLoadingWidget::setButtonPos(const QPoint& pos) {
    button_->move(pos);
    button_->show();
}

void KVLoadingWidget::setButtonColor(const QColor& colour) {
    button_->setStyleSheet(button_->styleSheet() + QStringLiteral("color:%1;").arg(colour.name()));
}

void KVLoadingWidget::doWhenBtnClick(std::function<void()> fn) {
    onClick_ = std::move(fn);
}

void KVLoadingWidget::fitLabel() {
    const int lines = label_->heightForWidth(kLabelWidth);
    label_->setFixedHeight(lines > 0 ? lines : label_->sizeHint().height());
}

// The label stands where the button would stand alone, and the button below its last line:
// placed one over the other they covered each other's text.
QPoint KVLoadingWidget::labelPos() const {
    const int middle = (height() - 1) / 2;
    return QPoint((width() - 1) / 2 - label_->width() / 2, middle + button_->height() + kButtonGap);
}

QPoint KVLoadingWidget::buttonPos() const {
    const int middle = (height() - 1) / 2;
    const int top = middle + button_->height() + kButtonGap;
    const bool underLabel = !label_->isHidden() && !label_->text().isEmpty();
    return QPoint((width() - 1) / 2 - button_->width() / 2,
                  underLabel ? top + label_->height() + kLabelButtonGap : top);
}

void KVLoadingWidget::updatePos() {
    setLabelPos(labelPos());
    setButtonPos(buttonPos());
}

void KVLoadingWidget::placeShown() {
    if (!label_->isHidden()) label_->move(labelPos());
    if (!button_->isHidden()) button_->move(buttonPos());
}

void KVLoadingWidget::showEvent(QShowEvent* event) {
    placeShown();
    WaitingSpinnerWidget::showEvent(event);
}

void KVLoadingWidget::changeEvent(QEvent* event) {
    // Another language or font: the label's lines change, the button follows.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitLabel();
        placeShown();
    }
    WaitingSpinnerWidget::changeEvent(event);
}
