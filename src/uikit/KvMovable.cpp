/*
 * Turns mouse events on a handle widget into a drag of an outline box, and moves the target widget
 * once, when the box reports its end point. Press, move and release go from the handle to the box,
 * and only while a target exists and moving is allowed. A press on a registered button sets a flag
 * that holds back move and release until the next press reaches the handle. The handle also
 * filters the target's events to draw a frame on it.
 */
#include "uikit/KvMovable.h"

#include <QAbstractButton>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>

namespace {
Q_LOGGING_CATEGORY(lcMovable, "kv.ui.movable")

const char kNoTarget[] = "movable widget's move by widget is nullptr.";
// Pen of the box and of the target's frame, in pixels.
constexpr int kOutlinePen = 2;
}  // namespace

KvShaderDelegate::KvShaderDelegate(QWidget* parent) : DragBoxWidget(parent, kOutlinePen) {}

void KvShaderDelegate::mousePressed(QMouseEvent* event, QRect rect) {
    pressStep(rect, event->globalPos());
}

void KvShaderDelegate::mouseMoving(QMouseEvent* event) {
    moveStep(event->globalPos());
}

void KvShaderDelegate::mouseReleased(QMouseEvent* event) {
    releaseStep(event->globalPos());
}

void KvShaderDelegate::setBoxColor(const QColor& colour) {
    colour_ = colour;
    update();
}

QColor KvShaderDelegate::boxColor() const {
    return colour_;
}

class KvMovablePrivate {
public:
    explicit KvMovablePrivate(KvMovable* q) : q(q) {}
    KvMovable* q;
    KvShaderDelegate* box = nullptr;
    bool movable = true;
    bool buttonPressed = false;
    // Guarded: a target may go before its handle when it was set with setMoveBy.
    QPointer<QWidget> target;

    // False, with the log line, when there is nothing to move.
    bool hasTarget() const {
        if (!target) qCDebug(lcMovable) << kNoTarget;
        return bool(target);
    }
};

KvMovable::KvMovable(QWidget* parent) : QWidget(parent), d(std::make_shared<KvMovablePrivate>(this)) {
    if (parent) {
        d->target = parent;
        parent->installEventFilter(this);
    } else {
        qCDebug(lcMovable) << kNoTarget;
    }
    d->box = new KvShaderDelegate(this);
    connect(d->box, &KvShaderDelegate::moveEndSend, this, [this](QPoint endPoint) {
        // Tested again at the end of the drag, as the target may have gone or moving may have been
        // switched off since the press.
        if (d->movable && d->target) d->target->move(endPoint);
    });
}

KvMovable::~KvMovable() = default;

void KvMovable::setMoveBy(QWidget* target) {
    // Without this the former target would go on sending its events here.
    if (d->target) d->target->removeEventFilter(this);
    d->target = target;
    if (target) target->installEventFilter(this);
}

void KvMovable::setMovable(bool movable) {
    d->movable = movable;
}

void KvMovable::setBoxColor(const QColor& colour) {
    d->box->setBoxColor(colour);
}

void KvMovable::setBoxEffect(bool on) {
    d->box->setVisible(on);
}

void KvMovable::dontMove(QAbstractButton* button) {
    if (!button) return;
    connect(button, &QAbstractButton::pressed, this, [this] { d->buttonPressed = true; });
}

void KvMovable::dontMoveButtons() {
    if (!d->hasTarget()) return;
    QWidget* owner = parentWidget();
    if (!owner) return;
    // Takes only buttons that exist now as direct children; buttons deeper down, such as those in
    // a container, need a dontMove() of their own.
    for (QObject* child : owner->children()) {
        if (auto* button = qobject_cast<QAbstractButton*>(child)) dontMove(button);
    }
}

bool KvMovable::eventFilter(QObject* watched, QEvent* event) {
    // The test on watched matters: a subclass may filter further objects and pass their events on,
    // as the title bar does with its buttons.
    if (event->type() == QEvent::Paint && d->target && watched == d->target) {
        kvuicommon::DragBoxWidget::paintOutline(d->target, d->box->boxColor(), kOutlinePen);
    }
    return QWidget::eventFilter(watched, event);
}

void KvMovable::mousePressEvent(QMouseEvent* event) {
    if (!d->hasTarget()) return;
    // Cleared before the drag starts, or a button pressed once would block the drags after it.
    d->buttonPressed = false;
    if (d->movable) d->box->mousePressed(event, d->target->geometry());
    QWidget::mousePressEvent(event);
}

void KvMovable::mouseMoveEvent(QMouseEvent* event) {
    if (!d->hasTarget()) return;
    if (d->buttonPressed) return;
    if (d->movable) d->box->mouseMoving(event);
    QWidget::mouseMoveEvent(event);
}

void KvMovable::mouseReleaseEvent(QMouseEvent* event) {
    if (!d->hasTarget()) return;
    if (d->buttonPressed) return;
    if (d->movable) d->box->mouseReleased(event);
    QWidget::mouseReleaseEvent(event);
}
