/*
 * Builds a frameless 521 by 301 dialog with a title bar, a drag area and a page stack. The
 * constructor sizes the window first, because the private part takes its first pixmap from that
 * size, then creates the child widgets, applies flags and style, blurs the background and finally
 * installs the title bar functions. The costly blur runs in setWallpaper, so paintEvent merely
 * stretches the stored pixmap and lays a veil over it. Derived windows fill the stack and override
 * uninit and onEnterKey, which close() and the Return key reach through virtual calls.
 */
#include "ui/main/WelcomeBaseDlg.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>

#include "platform/qt/Wallpaper.h"
#include "platform/qt/WindowFlags.h"
#include "ui/main/UiMainShell.h"
#include "ui/main/WelcomeBaseDlgPrivate.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvMovable.h"
#include "uikit/KvTitleBar.h"

namespace {

// Weights in sixteenths, indexed by radius minus one; a smaller weight follows a new pixel more
// slowly and so blurs more.
const int kAlphaTable[17] = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};

// Radius 0 gives 16, which leaves pixels unchanged; radius 3 gives 8, an even mix of old and new;
// anything above 17 gives 1, the strongest blur. The two guards also keep the table index within 0
// to 16.
int blurWeight(int radius) {
    if (radius < 1) return 16;
    if (radius > 17) return 1;
    return kAlphaTable[radius - 1];
}

// One run of the filter over `count` pixels starting at `first`, `step` bytes apart.
void blurLine(uchar* first, int count, ptrdiff_t step, int alpha, int channelFrom, int channelTo) {
    for (int c = channelFrom; c <= channelTo; ++c) {
        uchar* p = first + c;
        // The running value is kept in sixteenths, so a channel of 200 starts as 3200. With weight
        // 8, going from 0 to a pixel of 255 adds 4080 * 8 / 16 = 2040, stored as 127. The value
        // stays between the old state and the new pixel, so it fits a byte.
        int state = int(*p) << 4;
        for (int i = 1; i < count; ++i) {
            p += step;
            state += ((int(*p) << 4) - state) * alpha / 16;
            *p = uchar(state >> 4);
        }
    }
}

QFrame* line(QWidget* parent, const char* name, QRect geometry, QFrame::Shape shape) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(geometry);
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Sunken);
    f->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));
    return f;
}

}  // namespace

WelcomeBaseDlgPrivate::WelcomeBaseDlgPrivate(WelcomeBaseDlg* q) : q(q), background(q->size()) {}

// The rectangle is clipped to the image first, so the pixel addresses below stay inside the
// buffer. An empty overlap returns the converted copy without blurring.
QImage WelcomeBaseDlgPrivate::blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly) {
    if (image.isNull()) return QImage();
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect r = rect.intersected(out.rect());
    if (r.isEmpty() || rect.isEmpty()) return out;
    const int alpha = blurWeight(radius);
    const int from = alphaOnly ? 3 : 0;
    const ptrdiff_t bpl = out.bytesPerLine();
    uchar* bits = out.bits();
    auto at = [&](int x, int y) { return bits + y * bpl + x * 4; };
    const int rows = r.height(), cols = r.width();
    // One pass smears colour in its own direction only; the later pass from the opposite edge
    // evens that out. The negative steps walk the same pixels backwards.
    for (int x = r.left(); x <= r.right(); ++x) blurLine(at(x, r.top()), rows, bpl, alpha, from, 3);
    for (int y = r.top(); y <= r.bottom(); ++y) blurLine(at(r.left(), y), cols, 4, alpha, from, 3);
    for (int x = r.left(); x <= r.right(); ++x) blurLine(at(x, r.bottom()), rows, -bpl, alpha, from, 3);
    for (int y = r.top(); y <= r.bottom(); ++y) blurLine(at(r.right(), y), cols, -4, alpha, from, 3);
    return out;
}

void WelcomeBaseDlgPrivate::setWallpaper() {
    const QString path = platform::desktopWallpaperPath();
    QImage picture(path.isEmpty() ? QStringLiteral(":/new/prefix1/image/skin/StartBackground.png") : path);
    // Radius 90 lies past the table, so the weight is 1.
    background = QPixmap::fromImage(blurred(picture, picture.rect(), 90, false));
}

void WelcomeBaseDlgPrivate::connectSignals() {
    titleBar->resetMinFunc([this] { q->showMinimized(); });
    // The stored function is looked up at each click, so a later setCloseFunc takes effect without
    // connecting again.
    titleBar->resetClosefunc([this] {
        closeFunc();
        return true;
    });
}

WelcomeBaseDlg::WelcomeBaseDlg(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("WelcomeBaseDlg"));
    resize(521, 301);
    d = std::make_shared<WelcomeBaseDlgPrivate>(this);
    d->titleBar = new KvTitleBar(this);
    d->titleBar->setObjectName(QStringLiteral("titleBar"));
    d->titleBar->setGeometry(1, 1, 519, 30);
    d->titleBar->setMinimumHeight(30);
    d->titleBar->setMaximumHeight(30);
    d->container = new KvMovable(this);
    d->container->setObjectName(QStringLiteral("contianer"));
    d->container->setGeometry(0, 30, 520, 300);
    d->container->setMoveBy(this);
    d->stack = new QStackedWidget(d->container);
    d->stack->setObjectName(QStringLiteral("stackedWidget"));
    d->stack->setGeometry(0, 0, 520, 270);
    // The frame on the dialog's own edges: a line below the dialog's last row never shows.
    line(this, "upline", QRect(0, 0, 520, 1), QFrame::HLine);
    line(this, "downline", QRect(0, 300, 520, 1), QFrame::HLine);
    line(this, "leftline", QRect(0, 0, 1, 301), QFrame::VLine);
    line(this, "rightline", QRect(520, 0, 1, 301), QFrame::VLine);
    retranslate();

    // Clearing comes before connectSignals, which puts in the minimise and close functions this
    // frame uses.
    d->titleBar->clearAllFunc();
    d->titleBar->setFlags(0x14);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Frameless and above the window manager; the platform drops what would keep the keyboard
    // away from the forms.
    setWindowFlags(platform::windowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
    setStyleSheet(uimain::welcomeStyleSheet());
    d->setWallpaper();
    d->connectSignals();
}

WelcomeBaseDlg::~WelcomeBaseDlg() = default;

void WelcomeBaseDlg::setCloseFunc(std::function<void()> func) {
    // An empty function becomes one that does nothing, because the title bar calls closeFunc
    // without a check.
    d->closeFunc = func ? std::move(func) : [] {};
}

QStackedWidget* WelcomeBaseDlg::stackedWidget() {
    return d->stack;
}

void WelcomeBaseDlg::buttonsNotBeTitle(const QVector<QAbstractButton*>& buttons) {
    for (QAbstractButton* b : buttons) d->container->dontMove(b);
}

void WelcomeBaseDlg::showMinBtn(bool show) {
    if (KVPushButton* b = d->titleBar->minButton()) b->setVisible(show);
}

// QWidget::close is not virtual, so this version has to be the one called for uninit to run.
void WelcomeBaseDlg::close() {
    uninit();
    QWidget::close();
}

void WelcomeBaseDlg::activeShow() {
    if (!isVisible()) setVisible(true);
    if (isMinimized()) {
        showNormal();
        activateWindow();
    }
    if (isHidden()) {
        show();
        activateWindow();
    }
    if (!isActiveWindow()) activateWindow();
}

void WelcomeBaseDlg::retranslate() {
    setWindowTitle(QString());
}

// Return stops here; QDialog would otherwise press its default button.
void WelcomeBaseDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onEnterKey();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WelcomeBaseDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), d->background);
    // The three stops are equal, so the veil is an even black at 50 of 255, about a fifth opaque.
    QLinearGradient veil(0, 0, width(), height());
    veil.setColorAt(0, QColor(0, 0, 0, 50));
    veil.setColorAt(0.5, QColor(0, 0, 0, 50));
    veil.setColorAt(1, QColor(0, 0, 0, 50));
    painter.fillRect(rect(), veil);
}

void WelcomeBaseDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
