/*
 * Draws a ring of lines and animates it by moving one index, currentCounter_, around the ring.
 * start shows the widget and sets the timer going, each tick runs rotate, and the repaint it asks
 * for colours every line by its distance from that index. The setters for lines and speed go
 * through updateTimer, those for lengths and radius through updateSize, so both can change while
 * it spins. stop hides the widget and resets the index.
 */
#include "uikit/WaitingSpinnerWidget.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// The dark layer of a fill-parent spinner.
const QColor kFillColour(0, 0, 0, 200);
}  // namespace

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centreOnParent,
                                           bool disableParentWhenSpinning, bool fillParent)
    : QWidget(parent),
      centreOnParent_(centreOnParent),
      disableParentWhenSpinning_(disableParentWhenSpinning),
      fillParent_(fillParent) {
    initialise();
}

WaitingSpinnerWidget::WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent, bool centreOnParent,
                                           bool disableParentWhenSpinning, bool fillParent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint),
      centreOnParent_(centreOnParent),
      disableParentWhenSpinning_(disableParentWhenSpinning),
      fillParent_(fillParent) {
    initialise();
    setWindowModality(modality);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WaitingSpinnerWidget::initialise() {
    timer_ = new QTimer(this);
    connect(timer_, SIGNAL(timeout()), this, SLOT(rotate()));
    updateSize();
    updateTimer();
    hide();
}

void WaitingSpinnerWidget::setColor(QColor colour) {
    // Asks for no repaint; the next one, at the latest on the next tick while the timer runs,
    // shows the colour.
    colour_ = colour;
}

void WaitingSpinnerWidget::setRoundness(double roundness) {
    roundness_ = std::max(0.0, std::min(100.0, roundness));
}

void WaitingSpinnerWidget::setMinimumTrailOpacity(double minimumTrailOpacity) {
    minimumTrailOpacity_ = minimumTrailOpacity;
}

void WaitingSpinnerWidget::setTrailFadePercentage(double trail) {
    trailFadePercentage_ = trail;
}

void WaitingSpinnerWidget::setRevolutionsPerSecond(double revolutionsPerSecond) {
    revolutionsPerSecond_ = revolutionsPerSecond;
    updateTimer();
}

void WaitingSpinnerWidget::setNumberOfLines(int lines) {
    numberOfLines_ = lines;
    // With fewer lines than before, the old index could lie past the last line.
    currentCounter_ = 0;
    updateTimer();
}

void WaitingSpinnerWidget::setLineLength(int length) {
    lineLength_ = length;
    updateSize();
}

void WaitingSpinnerWidget::setLineWidth(int width) {
    lineWidth_ = width;
    updateSize();
}

void WaitingSpinnerWidget::setInnerRadius(int radius) {
    innerRadius_ = radius;
    updateSize();
}

bool WaitingSpinnerWidget::isSpinning() const {
    return spinning_;
}

void WaitingSpinnerWidget::start() {
    // The parent may have been resized since the last measurement, and a fill-parent spinner has
    // to cover it as it is now.
    if (fillParent_ && parentWidget()) updateSize();
    updatePosition();
    // Set before updateTimer below, which starts the timer only for a spinning widget.
    spinning_ = true;
    show();
    if (parentWidget() && disableParentWhenSpinning_) parentWidget()->setEnabled(false);
    // A second start while the timer runs leaves the index alone, so the animation does not jump
    // back.
    if (!timer_->isActive()) {
        currentCounter_ = 0;
        updateTimer();
    }
}

void WaitingSpinnerWidget::stop() {
    spinning_ = false;
    hide();
    if (parentWidget() && disableParentWhenSpinning_) parentWidget()->setEnabled(true);
    if (timer_->isActive()) {
        timer_->stop();
        currentCounter_ = 0;
    }
}

void WaitingSpinnerWidget::rotate() {
    ++currentCounter_;
    if (currentCounter_ >= numberOfLines_) currentCounter_ = 0;
    update();
}

void WaitingSpinnerWidget::updateSize() {
    if (fillParent_ && parentWidget()) {
        setFixedSize(parentWidget()->size());
    } else {
        // Room for the radius and a line on both sides of the centre: 2 * (10 + 10) = 40 pixels
        // with the defaults.
        const int side = 2 * (innerRadius_ + lineLength_);
        setFixedSize(side, side);
    }
}

void WaitingSpinnerWidget::updateTimer() {
    // 1000 / (lines x revolutions) has no finite value when the product is not positive: such
    // a spinner keeps its last interval and does not tick.
    const double product = numberOfLines_ * revolutionsPerSecond_;
    if (product <= 0) {
        timer_->stop();
        return;
    }
    // The defaults, 20 lines at about 1.57 turns a second, give 1000 / 31.4, cut to 31 ms a step.
    timer_->setInterval(int(1000 / product));
    // Also revives a spinner whose timer stopped on a product of zero, once a setter makes the
    // product positive again.
    if (spinning_ && !timer_->isActive()) timer_->start();
}

void WaitingSpinnerWidget::updatePosition() {
    QWidget* parent = parentWidget();
    if (parent && centreOnParent_)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
}

int WaitingSpinnerWidget::lineDistanceFromPrimary(int line, int primary, int lines) {
    int distance = primary - line;
    if (distance < 0) distance += lines;
    return distance;
}

QColor WaitingSpinnerWidget::lineColor(int distance, int lines, double trailFadePercentage,
                                       double minimumTrailOpacity, QColor colour) {
    if (distance == 0) return colour;
    const double floor = minimumTrailOpacity / 100.0;
    const int threshold = int(std::ceil((lines - 1) * trailFadePercentage / 100.0));
    if (distance > threshold) {
        colour.setAlphaF(floor);
    } else {
        const double alpha = colour.alphaF();
        // Dividing by threshold + 1 puts the minimum one step past the trail, so the last fading
        // line is still a little above it. With the defaults, distance 8 gives 1 - 0.969 / 17 * 8,
        // about 0.54.
        const double faded = alpha - (alpha - floor) / (threshold + 1) * distance;
        colour.setAlphaF(std::max(0.0, std::min(1.0, faded)));
    }
    return colour;
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*) {
    // Repeated on each paint so that a centred spinner follows a parent resized while it spins.
    updatePosition();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (currentCounter_ >= numberOfLines_) currentCounter_ = 0;
    painter.setPen(Qt::NoPen);
    // Drawn before the return below, so the parent is covered even when there are no lines.
    if (fillParent_ && parentWidget()) painter.fillRect(rect(), kFillColour);
    if (numberOfLines_ <= 0) return;

    const QPointF centre = fillParent_ ? QPointF(width() / 2.0, height() / 2.0)
                                       : QPointF(innerRadius_ + lineLength_, innerRadius_ + lineLength_);
    // Half the width lies above the axis, so a 2-pixel line runs from -1 to 1 around it.
    const QRect line(0, -(lineWidth_ / 2), lineLength_, lineWidth_);
    for (int i = 0; i < numberOfLines_; ++i) {
        painter.save();
        painter.translate(centre);
        painter.rotate(360.0 * i / numberOfLines_);
        painter.translate(innerRadius_, 0);
        const int distance = lineDistanceFromPrimary(i, currentCounter_, numberOfLines_);
        painter.setBrush(
            lineColor(distance, numberOfLines_, trailFadePercentage_, minimumTrailOpacity_, colour_));
        painter.drawRoundedRect(line, roundness_, roundness_, Qt::RelativeSize);
        painter.restore();
    }
}
