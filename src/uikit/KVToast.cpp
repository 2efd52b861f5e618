/*
 * Shows toasts as small top-level labels and removes each one when its timer fires. A toast goes
 * on screen at once if its widget has room, else into that widget's waiting list; the timer event
 * removes the label and brings up the next one. Three maps carry the state: waiting and shown are
 * keyed by widget, with null for the primary screen, and timers leads from a timer id to its
 * toast. When the application object goes, a post routine empties them.
 */
#include "uikit/KVToast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimerEvent>
#include <map>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcToast, "kv.ui.toast")

constexpr int kDefaultDurationMs = 1500;

// A toast without a positive duration would never be removed and would hold up its widget's
// queue for good; it is shown for the default time instead.
int usableDuration(int ms) {
    if (ms > 0) return ms;
    qCDebug(lcToast) << "toast duration" << ms << "is not positive; shown for" << kDefaultDurationMs << "ms";
    return kDefaultDurationMs;
}
}  // namespace

class KVToastPrivate {
public:
    explicit KVToastPrivate(KVToast* q) : q(q) {}

    KVToast* q;
    int maxShown = 1;
    int gap = 5;  // pixels between stacked toasts
    // A key is present only while its list has an entry, so showNextToast() can take front()
    // unchecked.
    std::map<QWidget*, std::vector<ToastInfo>> waiting;
    std::map<QWidget*, std::vector<ToastInfo>> shown;
    // One entry per toast on screen; removeToastBy() starts from here and ignores an id it does
    // not find.
    std::map<int, ToastInfo> timers;

    void pushToast(const ToastInfo& info);
    void showToast(ToastInfo info);
    void showNextToast(QWidget* parent);
    void removeToastBy(int timerId);
    void updateToastPoses(QLabel* label, const ToastInfo& info);
    void updateExistToastPoses(QWidget* parent);
    void removeAll();
};

// Either result pointer may be null. On a 1920 by 1080 screen the centre is (959, 539), so a text
// of 100 by 20 starts at (909, 529).
void ToastInfo::calcPos(QSize size, QPoint* topLeft, QRect* area) const {
    QRect reference;
    if (parent) {
        reference = parent->rect();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        reference = QRect(QPoint(0, 0), screen->size());
    }
    const QPoint c = centre();
    if (topLeft) *topLeft = QPoint(c.x() - size.width() / 2, c.y() - size.height() / 2);
    if (area) *area = reference;
}

QPoint ToastInfo::centre() const {
    if (parent) return parent->mapToGlobal(parent->rect().center());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(QPoint(0, 0), screen->size()).center() : QPoint();
}

void KVToastPrivate::pushToast(const ToastInfo& info) {
    const auto it = shown.find(info.parent);
    if (it != shown.end() && int(it->second.size()) >= maxShown) {
        waiting[info.parent].push_back(info);
        return;
    }
    showToast(info);
}

void KVToastPrivate::showToast(ToastInfo info) {
    // The label has no parent widget, so it does not go with the widget it is shown over;
    // removeToastBy() deletes it.
    auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                          Qt::NoDropShadowWindowHint);
    label->setObjectName(QStringLiteral("toast"));
    label->setText(info.text);
    label->setTextFormat(Qt::PlainText);
    // Placed before it joins shown: updateToastPoses() adds this text's height to the heights of
    // the toasts listed there, and would otherwise count the new one twice.
    updateToastPoses(label, info);
    label->show();
    // Set before the two copies below are made: removeToastBy() takes the window from the copy in
    // timers and matches it by pointer against the one in shown.
    info.label = label;
    shown[info.parent].push_back(info);
    timers[q->startTimer(info.duration, Qt::CoarseTimer)] = info;
}

void KVToastPrivate::updateToastPoses(QLabel* label, const ToastInfo& info) {
    const QSize text = label->fontMetrics().size(Qt::TextSingleLine, info.text);
    QPoint start;
    info.calcPos(text, &start, nullptr);
    int count = 0;
    int heights = 0;
    const auto it = shown.find(info.parent);
    if (it != shown.end()) {
        for (const ToastInfo& other : it->second) {
            ++count;
            heights += other.label->height();
        }
    }
    int y = start.y() - (heights + text.height() + gap * count) / 2;
    if (it != shown.end()) {
        for (const ToastInfo& other : it->second) {
            other.label->move(other.label->x(), y);
            y += other.label->height() + gap;
        }
    }
    label->move(start.x(), y);
}

void KVToastPrivate::updateExistToastPoses(QWidget* parent) {
    const auto it = shown.find(parent);
    if (!parent || it == shown.end()) return;
    const QPoint c = parent->mapToGlobal(parent->rect().center());
    int heights = 0;
    // With the centre at y 300, two labels 20 high and a gap of 5, y starts at 300 - (40 + 10) / 2
    // = 275 and the second label goes to 300.
    for (const ToastInfo& info : it->second) heights += info.label->height();
    int y = c.y() - (heights + gap * int(it->second.size())) / 2;
    for (const ToastInfo& info : it->second) {
        info.label->move(info.label->x(), y);
        y += info.label->height() + gap;
    }
}

void KVToastPrivate::showNextToast(QWidget* parent) {
    const auto it = waiting.find(parent);
    if (it == waiting.end()) {
        updateExistToastPoses(parent);
        return;
    }
    const ToastInfo next = it->second.front();
    it->second.erase(it->second.begin());
    if (it->second.empty()) waiting.erase(it);
    showToast(next);
}

void KVToastPrivate::removeToastBy(int timerId) {
    const auto found = timers.find(timerId);
    if (found == timers.end()) return;
    // A copy, because the map entry is erased next while info is needed to the end of the method.
    const ToastInfo info = found->second;
    timers.erase(found);
    if (info.label) {
        const auto it = shown.find(info.parent);
        if (it != shown.end()) {
            auto& list = it->second;
            // Counts down so that an erase shifts only entries already looked at.
            for (auto i = list.size(); i-- > 0;) {
                if (list[i].label == info.label) list.erase(list.begin() + long(i));
            }
            if (list.empty()) shown.erase(it);
        }
        info.label->close();
        delete info.label;
    }
    showNextToast(info.parent);
}

void KVToastPrivate::removeAll() {
    // Nothing waiting may come up while the shown toasts go.
    waiting.clear();
    while (!timers.empty()) {
        const int id = timers.begin()->first;
        q->killTimer(id);
        removeToastBy(id);
    }
}

KVToast::KVToast() : d(std::make_unique<KVToastPrivate>(this)) {
    // Toast windows must go while the application object still exists: the service itself is
    // destroyed after it, at process exit, when widgets can no longer be deleted.
    qAddPostRoutine([] { KVToast::instance()->d->removeAll(); });
}

KVToast::~KVToast() {
    d->removeAll();
}

KVToast* KVToast::instance() {
    static KVToast service;
    return &service;
}

void KVToast::showInScreen(const QString& text, int ms) {
    ToastInfo info;
    info.duration = usableDuration(ms);
    info.text = text;
    d->pushToast(info);
}

void KVToast::showInWidget(QWidget* widget, const QString& text, int ms) {
    if (!widget) {
        showInScreen(text, ms);
        return;
    }
    // Qt keeps one registration per filter object, so repeated toasts for a widget do not deliver
    // its events twice.
    widget->installEventFilter(this);
    ToastInfo info;
    info.duration = usableDuration(ms);
    info.text = text;
    info.parent = widget;
    d->pushToast(info);
}

bool KVToast::eventFilter(QObject* watched, QEvent* event) {
    // The pointer serves only as a map key here and is not dereferenced. A toast already on screen
    // stays until its timer fires.
    if (event->type() == QEvent::Destroy) d->waiting.erase(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}

void KVToast::timerEvent(QTimerEvent* event) {
    // Qt timers repeat until killed; this one must fire once.
    killTimer(event->timerId());
    d->removeToastBy(event->timerId());
}
