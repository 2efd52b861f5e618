/*
 * Builds and runs a window's title bar on top of the drag handle. build() makes the buttons and
 * labels once, in a container, and wires each button to a hook that is looked up when the click
 * comes. The default hooks minimise, maximise, restore and close the parent window; maximising
 * swaps the maximise button for the restore button and keeps the former geometry in the settings.
 * The layout places the parts, and placeTitle() then centres the title on the whole bar. Until the
 * build the pointers to the parts are null.
 */
#include "uikit/KvTitleBar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <QSettings>
#include <utility>

#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"

namespace {
Q_LOGGING_CATEGORY(lcTitleBar, "kv.ui.titlebar")

const char kGeometryKey[] = "qr_titlebar_layout_geometry";
constexpr int kButtonWidth = 20;
constexpr int kButtonHeight = 13;
constexpr int kLogoSize = 35;
constexpr int kLogoGap = 6;

// The bits of flags() and setFlags().
constexpr long kLogoBit = 0x1;
constexpr long kTitleBit = 0x2;
constexpr long kMinBit = 0x4;
constexpr long kMaxBit = 0x8;
constexpr long kCloseBit = 0x10;
constexpr long kLogoLabelBit = 0x20;
constexpr long kBack1Bit = 0x40;
constexpr long kBack2Bit = 0x80;
constexpr long kBack3Bit = 0x100;
}  // namespace

class KvTitleBarPrivate {
public:
    explicit KvTitleBarPrivate(KvTitleBar* q) : q(q) {}

    KvTitleBar* q;
    bool initialised = false;

    KVPushButton* minBtn = nullptr;
    KVPushButton* restoreBtn = nullptr;
    KVPushButton* maxBtn = nullptr;
    KVPushButton* closeBtn = nullptr;
    KVPushButton* back1Btn = nullptr;
    KVPushButton* back2Btn = nullptr;
    KVPushButton* back3Btn = nullptr;
    KVPushButton* logoBack1Btn = nullptr;

    std::function<void()> minFunc;
    std::function<void()> maxFunc;
    std::function<void()> restoreFunc;
    std::function<void()> back1Func;
    std::function<void()> back2Func;
    std::function<void()> back3Func;
    std::function<void()> logoBack1Func;
    std::function<bool()> closeFunc;

    KVLabel* logo = nullptr;
    KVLabel* logoLabel = nullptr;
    KVLabel* title = nullptr;
    QWidget* container = nullptr;

    bool maxIfDoubleClick = false;
    // The windows' own store: the application names no organisation, and Qt files the
    // default store of none under "Unknown Organization".
    QSettings settings{QStringLiteral("Korvani"), QString()};

    void build();
    KVPushButton* makeButton(const char* objectName, bool windowButton);
    KVPushButton* windowButtons(int i) const {
        KVPushButton* const all[] = {minBtn, maxBtn, restoreBtn, closeBtn};
        return all[i];
    }
    // Null is ruled out first, as it would equal the buttons that are not built yet.
    bool isWindowButton(const QObject* o) const {
        return o && (o == minBtn || o == maxBtn || o == restoreBtn || o == closeBtn);
    }
    void setVisibleWindowButtons(int state, const char* message);
    QString geometryKey() const;
    void maximise();
    void restore();
    // The bit table of flags() and setFlags().
    std::pair<long, QWidget*> part(int i) const {
        const std::pair<long, QWidget*> all[] = {
            {kLogoBit, logo},      {kTitleBit, title},    {kMinBit, minBtn},
            {kMaxBit, maxBtn},     {kCloseBit, closeBtn}, {kLogoLabelBit, logoLabel},
            {kBack1Bit, back1Btn}, {kBack2Bit, back2Btn}, {kBack3Bit, back3Btn},
        };
        return all[i];
    }
    // Must match the number of rows in part(); the loops in flags() and setFlags() run up to it.
    static constexpr int kParts = 9;
};

KVPushButton* KvTitleBarPrivate::makeButton(const char* objectName, bool windowButton) {
    auto* button = new KVPushButton(container);
    button->setObjectName(QLatin1String(objectName));
    if (windowButton) button->setStyleSheet(button->styleSheet() + QStringLiteral(";border:none;"));
    button->setState(0);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->installEventFilter(q);
    return button;
}

void KvTitleBarPrivate::setVisibleWindowButtons(int state, const char* message) {
    for (int i = 0; i < 4; ++i) {
        KVPushButton* button = windowButtons(i);
        if (button->isVisible()) button->setState(state);
    }
    qCDebug(lcTitleBar) << message;
}

QString KvTitleBarPrivate::geometryKey() const {
    // One key per window: with a shared key, restoring one window gave it the geometry that
    // another window stored when it was maximised.
    const QWidget* window = q->parentWidget();
    // The object name comes first, then the class name: a window named main gets the key
    // qr_titlebar_layout_geometry/main.
    QString name = window ? window->objectName() : QString();
    if (name.isEmpty() && window) name = QLatin1String(window->metaObject()->className());
    return QLatin1String(kGeometryKey) + QLatin1Char('/') + name;
}

void KvTitleBarPrivate::maximise() {
    maxBtn->hide();
    restoreBtn->show();
    if (QWidget* window = q->parentWidget()) {
        // Stored before the window is resized; afterwards geometry() would give the maximised
        // rectangle and restore() would have nothing to go back to.
        settings.setValue(geometryKey(), window->geometry());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->setGeometry(screen->availableGeometry());
    }
    // A maximised window stays put: a drag would move it while the visible restore button still
    // stood for the maximised state.
    q->setMovable(false);
}

void KvTitleBarPrivate::restore() {
    restoreBtn->hide();
    maxBtn->show();
    if (QWidget* window = q->parentWidget()) window->setGeometry(settings.value(geometryKey()).toRect());
    q->setMovable(true);
}

void KvTitleBarPrivate::build() {
    container = new QWidget(q);
    container->setObjectName(QStringLiteral("container"));
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    // Window buttons: reset the hover state before the hook runs.
    auto windowButton = [this](const char* name, auto hook) {
        KVPushButton* button = makeButton(name, true);
        // The hook is captured as a pointer to member, not as a copy of the function, so this
        // connection sees a hook that is replaced later.
        QObject::connect(button, &QPushButton::clicked, q, [this, hook] {
            // The hook may hide the clicked button, as maximise() hides maxBtn, and a hidden
            // button is passed over by the reset.
            setVisibleWindowButtons(0, "btn focus out");
            if (this->*hook) (this->*hook)();
        });
        return button;
    };
    minBtn = windowButton("mac_minBtn", &KvTitleBarPrivate::minFunc);
    maxBtn = windowButton("mac_maxBtn", &KvTitleBarPrivate::maxFunc);
    restoreBtn = windowButton("mac_restoreBtn", &KvTitleBarPrivate::restoreFunc);
    closeBtn = windowButton("mac_exitBtn", &KvTitleBarPrivate::closeFunc);
    minFunc = [this] {
        if (QWidget* window = q->parentWidget()) window->showMinimized();
    };
    maxFunc = [this] { maximise(); };
    restoreFunc = [this] { restore(); };
    closeFunc = [this] {
        QWidget* window = q->parentWidget();
        return window ? window->close() : false;
    };

    auto plainButton = [this](const char* name, std::function<void()> KvTitleBarPrivate::*hook) {
        KVPushButton* button = makeButton(name, false);
        QObject::connect(button, &QPushButton::clicked, q, [this, hook] {
            if (this->*hook) (this->*hook)();
        });
        return button;
    };
    back1Btn = plainButton("back1Btn", &KvTitleBarPrivate::back1Func);
    back2Btn = plainButton("back2Btn", &KvTitleBarPrivate::back2Func);
    back3Btn = plainButton("back3Btn", &KvTitleBarPrivate::back3Func);
    logoBack1Btn = plainButton("logoBack1Btn", &KvTitleBarPrivate::logoBack1Func);

    // Of the buttons, a new bar shows close and minimise only; the others have to be switched on,
    // maximise for instance with bit 0x8 in setFlags().
    for (KVPushButton* hidden : {back1Btn, back2Btn, back3Btn, logoBack1Btn, maxBtn, restoreBtn})
        hidden->hide();
    // Registered one by one, as dontMoveButtons() looks only at direct children of the handle's
    // parent and these sit in the container.
    for (KVPushButton* button :
         {minBtn, maxBtn, restoreBtn, closeBtn, back1Btn, back2Btn, back3Btn, logoBack1Btn})
        q->dontMove(button);

    logo = new KVLabel(container);
    logo->setObjectName(QStringLiteral("mac_logo"));
    logo->setFixedSize(kLogoSize, kLogoSize);
    title = new KVLabel(container);
    title->setObjectName(QStringLiteral("title"));
    logoLabel = new KVLabel(container);
    logoLabel->setObjectName(QStringLiteral("logoLabel"));
    logoLabel->hide();

    const bool whiteBoard = q->isWhiteBoard();
    // With buttons 20 wide this is 20 / 3 = 6 pixels; the spacing at the far end is 40, or 20 on a
    // whiteboard bar.
    inner->addSpacing(closeBtn->width() / 3);
    for (KVPushButton* button : {closeBtn, minBtn, maxBtn, restoreBtn, back1Btn, back2Btn, back3Btn})
        inner->addWidget(button);
    if (whiteBoard) {
        // Made but never laid out: nothing of the logo and title section shows.
        logo->hide();
        title->hide();
    } else {
        inner->addSpacing(kLogoGap);
        inner->addWidget(logoLabel);
        // The equal stretches on both sides put logo and title in the middle of the free space,
        // which need not be the middle of the bar; placeTitle() moves the title there.
        inner->addStretch(1);
        inner->addWidget(logo);
        inner->addWidget(title);
        inner->addStretch(1);
        inner->addWidget(logoBack1Btn);
    }
    inner->addSpacing(whiteBoard ? closeBtn->width() : 2 * closeBtn->width());
    container->setLayout(inner);

    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(container);
    q->setLayout(outer);
    initialised = true;
}

KvTitleBar::KvTitleBar(QWidget* parent, bool buildNow)
    : KvMovable(parent), d(std::make_shared<KvTitleBarPrivate>(this)) {
    // Qt hides a window when its flags change, so one that is already on screen has to be shown
    // again after its bar is made.
    if (parent) parent->setWindowFlags(Qt::FramelessWindowHint);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    if (buildNow) handInit();
}

KvTitleBar::~KvTitleBar() = default;

void KvTitleBar::handInit() {
    if (!d->initialised) d->build();
}

bool KvTitleBar::isWhiteBoard() const {
    return false;
}

long KvTitleBar::flags() const {
    long mask = 0;
    for (int i = 0; i < KvTitleBarPrivate::kParts; ++i) {
        const auto part = d->part(i);
        // isVisible() also needs the ancestors to be visible: on a bar whose window is not shown
        // the mask is 0.
        if (part.second && part.second->isVisible()) mask |= part.first;
    }
    return mask;
}

// Has no effect before the build, when there are no parts yet. For example, 0x12 shows the title
// and the close button and hides the other seven parts.
void KvTitleBar::setFlags(long mask) {
    for (int i = 0; i < KvTitleBarPrivate::kParts; ++i) {
        const auto part = d->part(i);
        if (part.second) part.second->setVisible((mask & part.first) != 0);
    }
}

void KvTitleBar::setTitle(const QString& title) {
    if (!d->title) return;
    d->title->setText(title);
    placeTitle();
}

void KvTitleBar::placeTitle() {
    if (!d->title) return;
    // The layout gives the title its width only on its next pass, and a paint may come first:
    // a longer text, as another language brings, was drawn in the old width and cut at both ends.
    KVLabel* title = d->title;
    // The style's font must be in force before the size hint is read, or the width could be
    // measured with another font.
    title->ensurePolished();
    const QSize wanted = title->sizeHint();
    if (title->width() < wanted.width())
        title->resize(wanted.width(), std::max(title->height(), wanted.height()));
    // move() takes coordinates of the title's parent, so the bar's centre is mapped into it. On a
    // 400 by 30 bar the centre is (199, 14), and a title of 101 by 21 goes to (149, 4) when the
    // container fills the bar.
    const QPoint centre = title->parentWidget()->mapFrom(this, rect().center());
    title->move(centre - QPoint((title->width() - 1) / 2, (title->height() - 1) / 2));
}

void KvTitleBar::changeEvent(QEvent* event) {
    KvMovable::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        placeTitle();
}

void KvTitleBar::resizeEvent(QResizeEvent* event) {
    KvMovable::resizeEvent(event);
    placeTitle();
}

void KvTitleBar::setLogo(const QPixmap& logo) {
    if (d->logo) d->logo->setPixmap(logo);
}

void KvTitleBar::setMaxIfDoubleClick(bool on) {
    d->maxIfDoubleClick = on;
}

KVPushButton* KvTitleBar::closeButton() const {
    return d->closeBtn;
}
KVPushButton* KvTitleBar::minButton() const {
    return d->minBtn;
}
KVPushButton* KvTitleBar::maxButton() const {
    return d->maxBtn;
}
KVPushButton* KvTitleBar::restoreButton() const {
    return d->restoreBtn;
}
KVPushButton* KvTitleBar::back1Button() const {
    return d->back1Btn;
}
KVPushButton* KvTitleBar::back2Button() const {
    return d->back2Btn;
}
KVPushButton* KvTitleBar::back3Button() const {
    return d->back3Btn;
}
KVPushButton* KvTitleBar::logoBack1Button() const {
    return d->logoBack1Btn;
}
KVLabel* KvTitleBar::logo() const {
    return d->logo;
}
KVLabel* KvTitleBar::logoLabel() const {
    return d->logoLabel;
}
KVLabel* KvTitleBar::title() const {
    return d->title;
}

void KvTitleBar::resetMinFunc(std::function<void()> fn) {
    d->minFunc = std::move(fn);
}
// The default hook also swaps the two buttons, stores the geometry and stops dragging; a
// replacement has to do whatever it needs of this itself.
void KvTitleBar::resetMaxFunc(std::function<void()> fn) {
    d->maxFunc = std::move(fn);
}
void KvTitleBar::resetRestoreFunc(std::function<void()> fn) {
    d->restoreFunc = std::move(fn);
}
void KvTitleBar::resetBack1Func(std::function<void()> fn) {
    d->back1Func = std::move(fn);
}
void KvTitleBar::resetBack2Func(std::function<void()> fn) {
    d->back2Func = std::move(fn);
}
void KvTitleBar::resetBack3Func(std::function<void()> fn) {
    d->back3Func = std::move(fn);
}
void KvTitleBar::resetLogoBack1Func(std::function<void()> fn) {
    d->logoBack1Func = std::move(fn);
}
void KvTitleBar::resetClosefunc(std::function<bool()> fn) {
    d->closeFunc = std::move(fn);
}

// After the build the defaults do not come back, as handInit() builds only once; when this is
// called earlier, the build still installs the four window hooks.
void KvTitleBar::clearAllFunc() {
    d->minFunc = nullptr;
    d->maxFunc = nullptr;
    d->restoreFunc = nullptr;
    d->closeFunc = nullptr;
    d->back1Func = nullptr;
    d->back2Func = nullptr;
    d->back3Func = nullptr;
}

bool KvTitleBar::eventFilter(QObject* watched, QEvent* event) {
    if (d->initialised && d->isWindowButton(watched)) {
        // Going from one window button to the next gives a Leave and then an Enter, so the group
        // ends in state 1.
        if (event->type() == QEvent::Enter) d->setVisibleWindowButtons(1, "btn focus");
        if (event->type() == QEvent::Leave) d->setVisibleWindowButtons(0, "btn focus out");
    }
    return KvMovable::eventFilter(watched, event);
}

void KvTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (d->initialised && event->button() == Qt::LeftButton && d->maxIfDoubleClick) {
        // Goes through click(), so the hover reset and a replaced hook apply here too. The else
        // matters: maximising makes restoreBtn visible, and a second plain test would undo it at
        // once.
        if (d->maxBtn->isVisible())
            d->maxBtn->click();
        else if (d->restoreBtn->isVisible())
            d->restoreBtn->click();
    }
    // Qt's default handler calls mousePressEvent(), so the handle's press step runs after the
    // click, with the movable setting that the click left.
    QWidget::mouseDoubleClickEvent(event);
}

// The layout may have moved the title since the last call, so it is put back before it is drawn.
void KvTitleBar::paintEvent(QPaintEvent*) {
    placeTitle();
}

// Builds from its own constructor, where isWhiteBoard() already resolves to the override below; in
// the base constructor it would not.
WhiteBoardTitlebar::WhiteBoardTitlebar(QWidget* parent) : KvTitleBar(parent, false) {
    handInit();
}

bool WhiteBoardTitlebar::isWhiteBoard() const {
    return true;
}
