/*
 * Turns mouse events on the strip into an outline drag and moves the target only when the drag
 * ends. A press hands the target's geometry to the box, moves and the release pass on the cursor's
 * global position, and the box's moveEndSend comes back to moveEndRecv, which does the move. A
 * press on a button given up earlier blocks this path through buttonPressed_.
 */
#include "uikit/TitleBar.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {
constexpr int kOutlinePen = 8;
}  // namespace

ShaderDelegate::ShaderDelegate(QWidget* parent) : DragBoxWidget(parent, kOutlinePen) {}

void ShaderDelegate::GetMousePress(QMouseEvent* event, QRect rect) {
    pressStep(rect, event->globalPos());
}

void ShaderDelegate::GetMouseMove(QMouseEvent* event) {
    moveStep(event->globalPos());
}

void ShaderDelegate::GetMouseRealse(QMouseEvent* event) {
    releaseStep(event->globalPos());
}

TitleBar::TitleBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::FramelessWindowHint);
    // Created without a parent, so no QObject parent deletes it; the destructor does.
    box_ = new ShaderDelegate(nullptr);
    connect(box_, SIGNAL(moveEndSend(QPoint)), this, SLOT(moveEndRecv(QPoint)));
    box_->hide();
}

TitleBar::~TitleBar() {
    delete box_;
}

void TitleBar::setContainerWidget(QWidget* widget) {
    container_ = widget;
}

QWidget* TitleBar::moveBy() {
    return container_ ? container_ : parentWidget();
}

void TitleBar::setMovable(bool movable) {
    movable_ = movable;
}

bool TitleBar::movable() const {
    return movable_;
}

void TitleBar::giveUp(UnMoveWidget flags, QObject* parent) {
    const QObjectList children = (parent ? parent : this)->children();
    // Covers the children that exist now; one added later needs its own giveUpWidget call.
    for (QObject* child : children) giveUpWidget(child, flags);
}

void TitleBar::giveUpWidget(QObject* widget, UnMoveWidget flags) {
    if (!flags.testFlag(Button)) return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        connect(button, &QAbstractButton::pressed, this, [this] { buttonPressed_ = true; });
}

void TitleBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    // The one place that clears the flag: after a button's press it stays set until the strip
    // itself receives a press.
    buttonPressed_ = false;
    QWidget* target = moveBy();
    if (movable_ && target) box_->GetMousePress(event, target->geometry());
    QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (buttonPressed_) return;
    if (movable_ && moveBy()) box_->GetMouseMove(event);
    QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (buttonPressed_) return;
    if (movable_ && moveBy()) box_->GetMouseRealse(event);
    QWidget::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClick();
    QWidget::mouseDoubleClickEvent(event);
}

void TitleBar::moveEndRecv(QPoint endPoint) {
    // Looked up again rather than kept from the press, so a container set, or movable turned off,
    // during the drag counts here.
    QWidget* target = moveBy();
    if (movable_ && target) target->move(endPoint);
}
