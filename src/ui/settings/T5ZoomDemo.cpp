/*
 * Lets the user drag a zoom rectangle over the picker and converts its position and size into the
 * numbers a device is sent. setCurZoom and dragging change only the widget; saveData writes it to
 * the settings store, and initData brings it back. The static functions work on the store alone,
 * so they need no open picker, and an open one does not follow them until initData runs.
 */
#include "ui/settings/T5ZoomDemo.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QStyleOption>

#include "ui/settings/SettingsResources.h"

namespace {

constexpr int kSide = 230;
const QRect kFull(0, 0, kSide, kSide);

// QSettings cannot be copied; returning it by value relies on C++17 building the result in place.
QSettings store() {
    return QSettings(QStringLiteral("Korvani"), QString());
}

// The stored rectangle, or the whole picker when nothing usable is stored (no division by
// zero later).
QRect storedGeometry() {
    const QVariant value = store().value(QStringLiteral("picGeometry"));
    if (!value.canConvert<QRect>()) return kFull;
    const QRect r = value.toRect();
    if (r.width() <= 0 || r.height() <= 0) return kFull;
    return r;
}

}  // namespace

T5ZoomPicLabel::T5ZoomPicLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::SizeAllCursor);
}

void T5ZoomPicLabel::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QLabel's handler runs, since a widget may have only
        // one active painter.
        QPainter painter(this);
        const QPixmap picture(QStringLiteral(":/t5/image/skin/t5/t5VideoDemo.png"));
        // One pixel short each way, because a 1-pixel outline is drawn one pixel beyond the
        // rectangle's size.
        const QRect inside(0, 0, width() - 1, height() - 1);
        // geometry() is in the picker's coordinates, so this cuts out the part of the picture
        // lying under the rectangle.
        if (!picture.isNull()) painter.drawPixmap(inside, picture.copy(geometry()));
        painter.setPen(QPen(QColor(QStringLiteral("#00AEFF")), 1, Qt::SolidLine));
        painter.drawRect(inside);
    }
    QLabel::paintEvent(event);
}

T5ZoomDemo::T5ZoomDemo(QWidget* parent) : QWidget(parent), m_pic(nullptr) {
    settings::initResources();
    if (objectName().isEmpty()) setObjectName(QStringLiteral("T5ZoomDemo"));
    resize(kSide, kSide);
    setStyleSheet(QString());
    setWindowTitle(tr("Form"));
    m_pic = new T5ZoomPicLabel(this);
    m_pic->setObjectName(QStringLiteral("t5VideoDemoPic"));
    m_pic->setGeometry(kFull);
    m_pic->setStyleSheet(QString());
}

T5ZoomDemo::~T5ZoomDemo() = default;

// Step 0 gives side 230 at offset 0; step 80 gives 23000 / 180 = 127 at offset 51. An earlier drag
// is lost, and nothing is stored.
void T5ZoomDemo::setCurZoom(int step) {
    const int side = 23000 / (step + 100);
    const int offset = (kSide - side) / 2;
    m_pic->setGeometry(offset, offset, side, side);
}

void T5ZoomDemo::initData() {
    m_pic->setGeometry(storedGeometry());
}

int T5ZoomDemo::getCurZoom() const {
    return store().value(QStringLiteral("t5VideoZoom"), 0).toInt();
}

void T5ZoomDemo::saveData(int step, const QString& resolution) {
    QSettings s = store();
    s.setValue(QStringLiteral("picGeometry"), m_pic->geometry());
    s.setValue(QStringLiteral("t5VideoZoom"), step);
    // Works on a copy because replace() edits in place: "1280,720" is stored as "1280*720".
    s.setValue(QStringLiteral("resolution"), QString(resolution).replace(QLatin1Char(','), QLatin1Char('*')));
}

QString T5ZoomDemo::getCurResolution() const {
    return store().value(QStringLiteral("resolution"), QStringLiteral("1280*720")).toString();
}

// A left edge at 51 in a picker 230 wide gives 510000 / 230 = 2217.
int T5ZoomDemo::getCurRelativePosX() const {
    const int x = m_pic->geometry().left() * 10000 / width();
    qDebug() << "zoom x:" << x;
    return x;
}

int T5ZoomDemo::getCurRelativePosY() const {
    const int y = m_pic->geometry().top() * 10000 / height();
    qDebug() << "zoom y:" << y;
    return y;
}

int T5ZoomDemo::getZoom() const {
    const int scaling = width() * 100 / m_pic->width();
    qDebug() << "width()*100/ui->t5VideoDemoPic->width(): " << scaling;
    // Undoes the truncation in setCurZoom: step 80 made side 127, 23000 / 127 is 181, and rounding
    // down gives 180, the step plus 100.
    return scaling / 10 * 10;
}

void T5ZoomDemo::reSetZoom() {
    QSettings s = store();
    s.setValue(QStringLiteral("picGeometry"), kFull);
    s.setValue(QStringLiteral("t5VideoZoom"), 0);
    s.setValue(QStringLiteral("resolution"), QStringLiteral("1280*720"));
}

// Null outputs are skipped. The scaling is not rounded to tens as in getZoom: a stored width of
// 127 gives 181.
void T5ZoomDemo::getVideoParam(int* x, int* y, int* zoom, QString* resolution) {
    const QRect r = storedGeometry();
    if (x) *x = r.left() * 10000 / kSide;
    if (y) *y = r.top() * 10000 / kSide;
    if (zoom) *zoom = 23000 / r.width();
    if (resolution)
        *resolution = store().value(QStringLiteral("resolution"), QStringLiteral("1280*720")).toString();
}

void T5ZoomDemo::mousePressEvent(QMouseEvent* event) {
    m_startPoint = event->pos();
    // A press outside the rectangle starts no drag. The label leaves mouse events to its parent,
    // so positions arrive in picker coordinates.
    if (m_pic->geometry().contains(m_startPoint)) m_pressed = true;
    qDebug() << "m_startPoint:" << m_startPoint << " rect:" << m_pic->geometry();
    QWidget::mousePressEvent(event);
}

void T5ZoomDemo::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed) {
        // Shifts by the distance since the last event. At side 127 the corner may lie from 0 to
        // 103; at side 230 no shift fits.
        const QPoint corner = m_pic->pos() + (event->pos() - m_startPoint);
        const QRect moved(corner, m_pic->size());
        // Refused as a whole when it would leave the picker: no clamping.
        if (QRect(0, 0, width(), height()).contains(moved)) {
            m_pic->move(corner);
            // `this->` is needed because the local rectangle hides the signal of the same name.
            emit this->moved();
        }
        // Updated after a refused move too, so the next shift is again measured from the latest
        // position.
        m_startPoint = event->pos();
    }
    QWidget::mouseMoveEvent(event);
}

void T5ZoomDemo::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

// A plain QWidget subclass has to draw PE_Widget itself for a style sheet's background to appear.
void T5ZoomDemo::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
