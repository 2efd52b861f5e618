/*
 * Paints lines, rectangles, pixmaps and paths into the image given to SetContext. A drawing method
 * passes a lambda to Paint, which opens a painter on the image's pixmap and runs it. Inside the
 * lambda, coordinates are divided by the scale from SetScaleXY, which is 1 until set.
 */
#include "whiteboard/qt/QtWBDrawDriver.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <limits>

#include "whiteboard/qt/WBQtDebug.h"

namespace {

Qt::PenStyle QtPenStyle(int lineStyle) {
    switch (lineStyle) {
        case korvani::LineStyleDash:
            return Qt::DashLine;
        case korvani::LineStyleDot:
            return Qt::DotLine;
        case korvani::LineStyleDashDot:
            return Qt::DashDotLine;
        case korvani::LineStyleDashDotDot:
            return Qt::DashDotDotLine;
        case korvani::LineStyleCustomDash:
            return Qt::CustomDashLine;
        default:
            return Qt::SolidLine;
    }
}

QPen QtPen(const korvani::Pen_t& pen) {
    // The masks keep each channel within the 0 to 255 that QColor accepts: 300 becomes 44.
    QPen p(QColor(pen.r & 0xFF, pen.g & 0xFF, pen.b & 0xFF, pen.a & 0xFF));
    p.setWidth(pen.lineWidth);
    p.setStyle(QtPenStyle(pen.lineStyle));
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Points come from the network unchecked; far-off ones saturate instead of overflowing.
int Truncate(float v) {
    // Written as a negation so that NaN, for instance 0 / 0, also ends here; converting it to int
    // would be undefined.
    if (!(v > float(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    // As a float the int maximum rounds up to 2147483648, so the test needs >= to keep that value
    // out of the conversion.
    if (v >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(v);
}

}  // namespace

CQtWBDrawDriver::CQtWBDrawDriver() {
    wbqt::Debug() << "CQtWBDrawDriver::CQtWBDrawDriver";
}

CQtWBDrawDriver::~CQtWBDrawDriver() {
    wbqt::Debug() << "CQtWBDrawDriver::~CQtWBDrawDriver";
}

void CQtWBDrawDriver::SetContext(void* owner, korvani::IImage* target) {
    // Only the pointers are stored, so the target must stay alive until it is replaced or drawing
    // stops.
    m_owner = owner;
    m_target = target;
}

void CQtWBDrawDriver::SetScaleXY(float sx, float sy) {
    m_scaleX = sx;
    m_scaleY = sy;
}

int CQtWBDrawDriver::PixelX(int x) const {
    // At scale 2, 25 gives 12 and -25 gives -12, since the cut is toward zero.
    return Truncate(float(x) / m_scaleX);
}

int CQtWBDrawDriver::PixelY(int y) const {
    return Truncate(float(y) / m_scaleY);
}

// The image's object is cast from void*, so a target must hand out a QPixmap.
template <class F>
void CQtWBDrawDriver::Paint(F&& draw) {
    if (!m_target) return;
    auto* pixmap = static_cast<QPixmap*>(m_target->GetImageObj());
    if (!pixmap || pixmap->isNull()) return;
    QPainter painter(pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
    painter.end();
}

void CQtWBDrawDriver::DrawLine(korvani::Pen_t& pen, int x1, int y1, int x2, int y2) {
    Paint([&](QPainter& p) {
        p.setPen(QtPen(pen));
        p.drawLine(PixelX(x1), PixelY(y1), PixelX(x2), PixelY(y2));
    });
}

void CQtWBDrawDriver::DrawRect(korvani::Pen_t& pen, int x, int y, int w, int h) {
    Paint([&](QPainter& p) {
        const int left = PixelX(x);
        const int top = PixelY(y);
        // A QRect made from two corners includes both, hence the - 1: x 10 and w 20 at scale 2
        // give columns 5 to 14, ten pixels.
        const QRect r(QPoint(left, top), QPoint(left + PixelX(w) - 1, top + PixelY(h) - 1));
        if (pen.fill) {
            p.fillRect(r, QColor(pen.r & 0xFF, pen.g & 0xFF, pen.b & 0xFF, pen.a & 0xFF));
        } else {
            p.setPen(QtPen(pen));
            p.drawRect(r);
        }
    });
}

void CQtWBDrawDriver::DrawRoundRect(korvani::Pen_t&, int, int, int, int, int) {}

void CQtWBDrawDriver::DrawImage(korvani::IImage* image, int x, int y, int w, int h) {
    if (!image) return;
    auto* source = static_cast<QPixmap*>(image->GetImageObj());
    if (!source) return;
    Paint([&](QPainter& p) { p.drawPixmap(QRect(PixelX(x), PixelY(y), PixelX(w), PixelY(h)), *source); });
}

void CQtWBDrawDriver::DrawArc(korvani::Pen_t&, int, int, int, int, int, int) {}
void CQtWBDrawDriver::DrawCircle(korvani::Pen_t&, int, int, int, int) {}

void CQtWBDrawDriver::DrawPath(korvani::Pen_t& pen, std::deque<korvani::Point_t>& points) {
    if (points.empty()) return;
    Paint([&](QPainter& p) {
        QPainterPath path;
        auto it = points.begin();
        // Fractions stay, unlike in PixelX: 5 at scale 2 is 2.5, not 2, which keeps strokes
        // smooth.
        path.moveTo(double(float(it->x) / m_scaleX), double(float(it->y) / m_scaleY));
        for (++it; it != points.end(); ++it)
            path.lineTo(double(float(it->x) / m_scaleX), double(float(it->y) / m_scaleY));
        // Only the pen is set; a new painter has no brush, so the path is not filled.
        p.setPen(QtPen(pen));
        p.drawPath(path);
    });
}

void CQtWBDrawDriver::DrawText(korvani::Pen_t&, const char*, int, int) {}
