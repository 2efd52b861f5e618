/*
 * Lets the user move and resize a rectangle drawn over a screen, kept as eight points in clockwise
 * order. A press picks a handle through hitTest, each move shifts the points that handle governs
 * by the mouse's step since the last event, and a release runs keepOnScreen before the change
 * function gets the result. The four corners carry the shape and the edge centres are derived from
 * them, so updateCentres has to follow every change to a corner.
 */
#include "uikit/KVMatchWindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <array>
#include <cmath>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcMatch, "kv.ui.matchwindow")

QRect primaryScreenGeometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}
}  // namespace

class KVMatchWindowPrivate {
public:
    // The handles in clockwise order; Line is the outline itself (move).
    enum PointPos {
        // These values index the points, the rule table in drag and the cursor list in
        // mouseMoveEvent, so their order cannot change in one place alone. Line has no point of
        // its own, and None must never be used as an index.
        None = -1,
        TopLeft = 0,
        TopCenter = 1,
        TopRight = 2,
        RightCenter = 3,
        BottomRight = 4,
        BottomCenter = 5,
        BottomLeft = 6,
        LeftCenter = 7,
        Line = 8,
    };
    // One bit per corner outside the screen.
    enum OutScreenType { OutBottomLeft = 1, OutBottomRight = 2, OutTopRight = 4, OutTopLeft = 8 };

    // The far corners lie at the width and height themselves: a 1920 x 1080 screen gives (1920,
    // 1080), one past the last pixel.
    KVMatchWindowPrivate(KVMatchWindow* q, const QRect& screen) : q(q), screen(screen) {
        const int w = screen.width();
        const int h = screen.height();
        points = {QPoint(0, 0), QPoint(), QPoint(w, 0), QPoint(),
                  QPoint(w, h), QPoint(), QPoint(0, h), QPoint()};
        updateCentres();
    }

    KVMatchWindow* q;
    QRect screen;
    QColor lineColour = QColor(0, 0, 225, 100);
    QColor pointColour = Qt::black;
    int radius = 10;  // handle size and hit radius, pixels
    int minWidth = 96;
    int minHeight = 96;
    // Mouse position at the press or at the last drag step; the next step is measured from it.
    QPoint last;
    // The handle held since the press. It stays set until the release, whatever the pointer passes
    // over meanwhile.
    int dragging = None;
    std::vector<QPoint> points;
    std::function<void(tagRECT&)> changed;

    // A difference of corner coordinates, without the extra pixel QRect counts between its left()
    // and right(): corners at 0 and 96 are 96 apart.
    int width() const { return points[TopRight].x() - points[TopLeft].x(); }
    int height() const { return points[BottomRight].y() - points[TopLeft].y(); }
    void updateCentres();
    int hitTest(const QPoint& p) const;
    QPoint dragOffset(int handle, const QPoint& pos) const;
    void drag(int handle, int dx, int dy);
    // Goes through drag, so the neighbouring corners follow, and a target that would break the
    // minimum size in one direction leaves the corner where it is in that direction.
    void moveCorner(int corner, const QPoint& to) {
        drag(corner, to.x() - points[corner].x(), to.y() - points[corner].y());
    }
    int outScreen() const;
    void keepOnScreen();
    void moveAt(const QPoint& pos);
};

void KVMatchWindowPrivate::updateCentres() {
    auto mid = [](const QPoint& a, const QPoint& b) {
        // Rounds halves upwards for negative sums too: 0 and 5 give 3, -5 and 0 give -2. Corners
        // can be negative while the rectangle hangs over the left or top edge.
        auto half = [](int u, int v) { return int(std::floor((u + v) / 2.0 + 0.5)); };
        return QPoint(half(a.x(), b.x()), half(a.y(), b.y()));
    };
    points[TopCenter] = mid(points[TopLeft], points[TopRight]);
    points[RightCenter] = mid(points[TopRight], points[BottomRight]);
    points[BottomCenter] = mid(points[BottomRight], points[BottomLeft]);
    points[LeftCenter] = mid(points[BottomLeft], points[TopLeft]);
}

// Handles win over the outline: a point within reach returns at once, while a hit on a segment is
// only remembered until all eight points have been tried. With radius 10, a handle at (100, 100)
// takes positions from 90 to 110 in both directions; where handles overlap, the lowest index wins.
int KVMatchWindowPrivate::hitTest(const QPoint& p) const {
    bool onLine = false;
    for (int i = 0; i < 8; ++i) {
        const QPoint& a = points[size_t(i)];
        if (std::abs(p.x() - a.x()) <= radius && std::abs(p.y() - a.y()) <= radius) {
            qCDebug(lcMatch) << "in point " << i;
            return i;
        }
        // The segment to the next point, widened by the radius; the remainder joins LeftCenter
        // back to TopLeft. Every segment is horizontal or vertical, so its bounding box is an
        // exact enough test.
        const QPoint& b = points[size_t((i + 1) % 8)];
        const int left = std::min(a.x(), b.x()) - radius;
        const int right = std::max(a.x(), b.x()) + radius;
        const int top = std::min(a.y(), b.y()) - radius;
        const int bottom = std::max(a.y(), b.y()) + radius;
        if (p.x() >= left && p.x() <= right && p.y() >= top && p.y() <= bottom) onLine = true;
    }
    if (onLine) {
        qCDebug(lcMatch) << "in line";
        return Line;
    }
    return None;
}

// An edge centre moves only across its edge. A step of (5, 3) becomes (0, 3) for TopCenter and (5,
// 0) for RightCenter, and stays (5, 3) for a corner or the outline.
QPoint KVMatchWindowPrivate::dragOffset(int handle, const QPoint& pos) const {
    const QPoint delta = pos - last;
    switch (handle) {
        case TopCenter:
        case BottomCenter:
            return QPoint(0, delta.y());
        case RightCenter:
        case LeftCenter:
            return QPoint(delta.x(), 0);
        default:
            return delta;
    }
}

void KVMatchWindowPrivate::drag(int handle, int dx, int dy) {
    // Per handle: the points that follow the mouse, those that follow it in x only and in y
    // only, and how the width and height change with dx and dy.
    struct Rule {
        std::vector<int> both, xOnly, yOnly;
        int widthSign, heightSign;
    };
    // One row per handle, in PointPos order. In the first, TopLeft takes dx and dy, BottomLeft
    // only dx and TopRight only dy, which keeps the sides straight; the signs are -1 because
    // moving that corner right or down shrinks the rectangle.
    static const std::array<Rule, 9> rules = {{
        {{TopLeft}, {BottomLeft}, {TopRight}, -1, -1},
        {{TopLeft, TopCenter, TopRight}, {}, {}, 0, -1},
        {{TopRight}, {BottomRight}, {TopLeft}, 1, -1},
        {{TopRight, RightCenter, BottomRight}, {}, {}, 1, 0},
        {{BottomRight}, {TopRight}, {BottomLeft}, 1, 1},
        {{BottomRight, BottomCenter, BottomLeft}, {}, {}, 0, 1},
        {{BottomLeft}, {TopLeft}, {BottomRight}, -1, 1},
        {{TopLeft, LeftCenter, BottomLeft}, {}, {}, -1, 0},
        {{TopLeft, TopRight, BottomRight, BottomLeft}, {}, {}, 0, 0},
    }};
    if (handle < 0 || handle > Line) return;
    const Rule& rule = rules[size_t(handle)];
    // A dimension never goes below its minimum; the other one still follows the mouse.
    const bool widthOk = width() + rule.widthSign * dx >= minWidth;
    // A step that would go too far is dropped whole, not shortened. Dragging TopLeft of a 100 x
    // 200 rectangle by (10, 10) would leave a width of 90, so x stays, while the height becomes
    // 190.
    const bool heightOk = height() + rule.heightSign * dy >= minHeight;
    const int mx = widthOk ? dx : 0;
    const int my = heightOk ? dy : 0;
    for (int i : rule.both) points[size_t(i)] += QPoint(mx, my);
    for (int i : rule.xOnly) points[size_t(i)] += QPoint(mx, 0);
    for (int i : rule.yOnly) points[size_t(i)] += QPoint(0, my);
    updateCentres();
}

// QRect::contains ends at right() and bottom(), so on a screen 1920 wide that starts at 0, a
// corner at x = 1920 already counts as outside.
int KVMatchWindowPrivate::outScreen() const {
    int type = 0;
    if (!screen.contains(points[TopLeft])) type |= OutTopLeft;
    if (!screen.contains(points[TopRight])) type |= OutTopRight;
    if (!screen.contains(points[BottomRight])) type |= OutBottomRight;
    if (!screen.contains(points[BottomLeft])) type |= OutBottomLeft;
    return type;
}

// Works throughout from the corners found outside at the start. Two of them mean one screen edge:
// 3 bottom, 6 right, 9 left, 12 top. Three mean a screen corner: 7 bottom right, 11 bottom left,
// 13 top left, 14 top right. Other values leave the corners as they are.
void KVMatchWindowPrivate::keepOnScreen() {
    const int ws = screen.width();
    const int hs = screen.height();
    const int type = outScreen();
    // References, so that step 2 measures the corners as step 1 has left them.
    QPoint& tl = points[TopLeft];
    QPoint& br = points[BottomRight];

    // 1. Pull the corners outside back to the screen's edges (the minimum size still holds).
    switch (type) {
        case 3:
            moveCorner(BottomRight, QPoint(br.x(), hs));
            break;
        case 6:
            moveCorner(BottomRight, QPoint(ws, br.y()));
            break;
        case 7:
            moveCorner(BottomRight, QPoint(screen.right(), screen.bottom()));
            break;
        case 9:
            moveCorner(TopLeft, QPoint(0, tl.y()));
            break;
        case 11:
            // TopLeft governs the left edge and BottomRight the bottom one, hence two calls; each
            // passes the corner's present value for the direction it must not change.
            moveCorner(TopLeft, QPoint(0, tl.y()));
            moveCorner(BottomRight, QPoint(br.x(), hs));
            break;
        case 12:
            moveCorner(TopLeft, QPoint(tl.x(), 0));
            break;
        case 13:
            moveCorner(TopLeft, QPoint(0, 0));
            break;
        case 14:
            moveCorner(TopLeft, QPoint(tl.x(), 0));
            moveCorner(BottomRight, QPoint(ws, br.y()));
            break;
        default:
            break;
    }

    // 2. What of the rectangle is on the screen.
    int visibleWidth = width();
    int visibleHeight = height();
    switch (type) {
        case 3:
            visibleHeight = hs - tl.y();
            break;
        case 6:
            visibleWidth = ws - tl.x();
            break;
        case 7:
            visibleWidth = ws - tl.x();
            visibleHeight = hs - tl.y();
            break;
        case 9:
            visibleWidth = br.x();
            break;
        case 11:
            visibleWidth = br.x();
            visibleHeight = hs - tl.y();
            break;
        case 12:
            visibleHeight = br.y();
            break;
        case 13:
            visibleWidth = br.x();
            visibleHeight = br.y();
            break;
        case 14:
            visibleWidth = ws - tl.x();
            visibleHeight = br.y();
            break;
        default:
            break;
    }

    // These helpers write the corners directly, without drag's minimum test or its update of the
    // centres, which is why the centres are computed again at the end.
    auto setX = [this](std::initializer_list<int> corners, int x) {
        for (int i : corners) points[size_t(i)].setX(x);
    };
    auto addX = [this](std::initializer_list<int> corners, int dx) {
        for (int i : corners) points[size_t(i)].rx() += dx;
    };
    auto setY = [this](std::initializer_list<int> corners, int y) {
        for (int i : corners) points[size_t(i)].setY(y);
    };
    auto addY = [this](std::initializer_list<int> corners, int dy) {
        for (int i : corners) points[size_t(i)].ry() += dy;
    };

    // 3. and 4. Bring at least the minimum size onto the screen, on the side it left by.
    bool done = false;
    if (visibleWidth < minWidth) {
        const int d = minWidth - visibleWidth;
        // Needed where step 1 was refused for the minimum size. With the left edge at 1900 on a
        // screen 1920 wide, 20 pixels show, so the left edge moves by 76 to 1824 and the right
        // edge goes to 1920.
        if (type == 6 || type == 7 || type == 14) {
            addX({TopLeft, BottomLeft}, -d);
            setX({TopRight, BottomRight}, ws);
        } else if (type == 9 || type == 11 || type == 13) {
            setX({TopLeft, BottomLeft}, 0);
            addX({TopRight, BottomRight}, d);
        } else {
            done = true;
        }
    } else if (visibleHeight >= minHeight) {
        done = true;
    }
    if (!done && visibleHeight < minHeight) {
        const int d = minHeight - visibleHeight;
        // The same for the height: with the top at 1050 on a screen 1080 high, 30 pixels show, so
        // the top moves up by 66 to 984 and the bottom goes to 1080.
        if (type == 3 || type == 7 || type == 11) {
            addY({TopLeft, TopRight}, -d);
            setY({BottomRight, BottomLeft}, hs);
        } else if (type == 12 || type == 13 || type == 14) {
            setY({TopLeft, TopRight}, 0);
            addY({BottomRight, BottomLeft}, d);
        }
    }

    // 5.
    updateCentres();
    qCDebug(lcMatch) << "move after: " << QVector<QPoint>(points.begin(), points.end());
}

KVMatchWindow::KVMatchWindow(QWidget* parent) : KVMatchWindow(primaryScreenGeometry(), parent) {}

KVMatchWindow::KVMatchWindow(const QRect& screen, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      d(std::make_shared<KVMatchWindowPrivate>(this, screen)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends move events only while a button is held, and the hover cursors
    // would not appear.
    setMouseTracking(true);
    setGeometry(screen);
}

KVMatchWindow::~KVMatchWindow() = default;

// Takes the corners as given, without a check of order, minimum size or screen, and does not call
// the change function.
void KVMatchWindow::setRange(QPoint topLeft, QPoint bottomRight) {
    auto& p = d->points;
    p[KVMatchWindowPrivate::TopLeft] = topLeft;
    p[KVMatchWindowPrivate::TopRight] = QPoint(bottomRight.x(), topLeft.y());
    p[KVMatchWindowPrivate::BottomRight] = bottomRight;
    p[KVMatchWindowPrivate::BottomLeft] = QPoint(topLeft.x(), bottomRight.y());
    d->updateCentres();
    update();
}

void KVMatchWindow::getRect(tagRECT& rect) {
    const QPoint& tl = d->points[KVMatchWindowPrivate::TopLeft];
    const QPoint& br = d->points[KVMatchWindowPrivate::BottomRight];
    rect.left = tl.x();
    rect.top = tl.y();
    rect.right = br.x();
    rect.bottom = br.y();
}

void KVMatchWindow::setChangeFunc(std::function<void(tagRECT&)> fn) {
    d->changed = std::move(fn);
}

void KVMatchWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(d->lineColour, d->radius, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    for (size_t i = 0; i < 8; ++i) painter.drawLine(d->points[i], d->points[(i + 1) % 8]);
    // The painter keeps its own copy of the pen, so the new colour counts only once it is set
    // again. The handles are drawn last to lie on top of the outline.
    pen.setColor(d->pointColour);
    painter.setPen(pen);
    for (size_t i = 0; i < 8; ++i) painter.drawPoint(d->points[i]);
}

void KVMatchWindow::mousePressEvent(QMouseEvent* event) {
    const int hit = d->hitTest(event->pos());
    if (hit == KVMatchWindowPrivate::None) {
        qCDebug(lcMatch) << "press out of widget";
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (hit == KVMatchWindowPrivate::Line) setCursor(Qt::ClosedHandCursor);
    d->dragging = hit;
    d->last = event->pos();
}

void KVMatchWindow::mouseMoveEvent(QMouseEvent* event) {
    const int hit = d->hitTest(event->pos());
    // A drag under way goes on even when the pointer is off the rectangle, as happens when the
    // minimum size holds an edge back.
    if (hit == KVMatchWindowPrivate::None && d->dragging == KVMatchWindowPrivate::None) {
        qCDebug(lcMatch) << "move out of widget";
        unsetCursor();
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if (d->dragging == KVMatchWindowPrivate::None) {
        // Indexed by the hit in PointPos order; None cannot get here, since without a drag it has
        // returned above.
        static const Qt::CursorShape shapes[] = {
            Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
            Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
            Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::OpenHandCursor};
        setCursor(shapes[hit]);
        return;
    }
    const QPoint offset = d->dragOffset(d->dragging, event->pos());
    d->drag(d->dragging, offset.x(), offset.y());
    d->last = event->pos();
    update();
}

void KVMatchWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (d->dragging == KVMatchWindowPrivate::None && d->hitTest(event->pos()) == KVMatchWindowPrivate::None) {
        qCDebug(lcMatch) << "release out of widget";
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Comes before the change function, so that the owner is told the corrected rectangle. A click
    // on a handle without any movement passes through here as well.
    d->keepOnScreen();
    d->dragging = KVMatchWindowPrivate::None;
    setCursor(Qt::ArrowCursor);
    update();
    if (d->changed) {
        tagRECT rect;
        getRect(rect);
        d->changed(rect);
    }
}
