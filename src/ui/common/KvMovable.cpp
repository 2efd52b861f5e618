/*
 * Lets a handle widget drag a target by way of an outline box. KvMovable passes its own press,
 * move and release to KvShaderDelegate, which takes the target's geometry, follows the mouse and
 * emits moveEndSend on release; the slot connected in KvMovable's constructor then moves the
 * target. The target is the handle's parent unless setMoveBy() names another, and without one the
 * mouse handlers do nothing but log. An event filter on the target also draws a frame on it in the
 * box's colour.
 */
#include "ui/common/KvMovable.h"

#include <QAbstractButton>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>

#include "platform/qt/WindowFlags.h"
#include "ui/common/DragBox.h"

namespace {
Q_LOGGING_CATEGORY(lcMovable, "kv.ui.movable")

const char kNoTarget[] = "movable widget's move by widget is nullptr.";
// Pen of the box and of the target's frame, in pixels.
constexpr int kOutlinePen = 2;
}  // namespace

class KvShaderDelegatePrivate {
public:
    kvuicommon::DragBox box;
    QColor colour = Qt::black;
};

KvShaderDelegate::KvShaderDelegate(QWidget* parent)
    : QWidget(parent), d(std::make_shared<KvShaderDelegatePrivate>()) {
    setWindowFlags(platform::windowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                                         Qt::WindowStaysOnTopHint));
    // Keeps the inside of the box see-through, since paintEvent() draws nothing but the outline.
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

KvShaderDelegate::~KvShaderDelegate() = default;

void KvShaderDelegate::mousePressed(QMouseEvent* event, QRect rect) {
    d->box.press(this, rect, event->globalPos());
}

void KvShaderDelegate::mouseMoving(QMouseEvent* event) {
    d->box.move(this, event->globalPos());
}

void KvShaderDelegate::mouseReleased(QMouseEvent* event) {
    // Sent before hide(), so the target is already at its new place when the box disappears.
    emit moveEndSend(d->box.endPoint(this, event->globalPos()));
    hide();
}

void KvShaderDelegate::setBoxColor(const QColor& colour) {
    d->colour = colour;
    update();
}

QColor KvShaderDelegate::boxColor() const {
    return d->colour;
}

void KvShaderDelegate::paintEvent(QPaintEvent*) {
    kvuicommon::DragBox::paintOutline(this, d->colour, kOutlinePen);
}

class KvMovablePrivate {
public:
    explicit KvMovablePrivate(KvMovable* q) : q(q) {}
    KvMovable* q;
    KvShaderDelegate* box = nullptr;
    bool movable = true;
    // Set when a button given to dontMove() is pressed and cleared by the next press that reaches
    // the handle; while it is set, moves and releases do not get to the box.
    bool buttonPressed = false;
    // Guarded: a target may go before its handle when it was set with setMoveBy.
    QPointer<QWidget> target;
};

KvMovable::KvMovable(QWidget* parent) : QWidget(parent), d(std::make_shared<KvMovablePrivate>(this)) {
    if (parent) {
        d->target = parent;
        parent->installEventFilter(this);
    } else {
        qCDebug(lcMovable) << kNoTarget;
    }
    // The handle as parent makes Qt delete the box together with it, although the box is a window
    // of its own.
    d->box = new KvShaderDelegate(this);
    connect(d->box, &KvShaderDelegate::moveEndSend, this, [this](QPoint endPoint) {
        // Both are tested at the time of the signal, since the target may have been destroyed
        // during the drag.
        if (d->movable && d->target) d->target->move(endPoint);
    });
}

KvMovable::~KvMovable() = default;

void KvMovable::setMoveBy(QWidget* target) {
    // The filter has to leave the old target before the pointer changes, or the handle would go on
    // receiving that widget's events. A null `target` leaves the handle without anything to drag.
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

// Covers the buttons that are direct children of the handle's parent at the time of the call.
// Buttons nested deeper or added later need their own dontMove().
void KvMovable::dontMoveButtons() {
    if (!d->target) {
        qCDebug(lcMovable) << kNoTarget;
        return;
    }
    QWidget* owner = parentWidget();
    if (!owner) return;
    for (QObject* child : owner->children()) {
        if (auto* button = qobject_cast<QAbstractButton*>(child)) dontMove(button);
    }
}

// Runs before the target's own paint handling, so whatever the target draws along its edges lands
// on top of the frame. The base call returns false, which lets the event go on to the target.
bool KvMovable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && d->target && watched == d->target) {
        kvuicommon::DragBox::paintOutline(d->target, d->box->boxColor(), kOutlinePen);
    }
    return QWidget::eventFilter(watched, event);
}

void KvMovable::mousePressEvent(QMouseEvent* event) {
    if (!d->target) {
        qCDebug(lcMovable) << kNoTarget;
        return;
    }
    // A press arriving here did not end at a button, so a flag left from an earlier button press
    // must not block this drag.
    d->buttonPressed = false;
    if (d->movable) d->box->mousePressed(event, d->target->geometry());
    QWidget::mousePressEvent(event);
}

void KvMovable::mouseMoveEvent(QMouseEvent* event) {
    if (!d->target) {
        qCDebug(lcMovable) << kNoTarget;
        return;
    }
    if (d->buttonPressed) return;
    if (d->movable) d->box->mouseMoving(event);
    QWidget::mouseMoveEvent(event);
}

void KvMovable::mouseReleaseEvent(QMouseEvent* event) {
    if (!d->target) {
        qCDebug(lcMovable) << kNoTarget;
        return;
    }
    if (d->buttonPressed) return;
    if (d->movable) d->box->mouseReleased(event);
    QWidget::mouseReleaseEvent(event);
}
