/*
 * Keeps message boxes in a priority queue and lets one of them be visible at a time. The queuing
 * methods build a hidden box, tie its destroyed() signal to the queue and append an entry;
 * showWidget() then sorts, hides everything and brings up the first box still open. Closing a box
 * leads to its deletion, whose signal removes the entry and runs showWidget() again, so the queue
 * advances without the caller. m_list holds the order and m_shown the visible box, which an
 * application-wide event filter keeps above other windows.
 */
#include "app/messagebox/MessageboxManage.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <algorithm>

#include "app/messagebox/MessageBoxForm.h"
#include "app/shell/Focuser.h"
#include "app/shell/AppServices.h"

namespace {

// A closed box waits for its deletion with WA_DeleteOnClose cleared: Qt clears it when it
// schedules the deletion. Such a box is answered and must not come up again.
bool isClosing(const MeessageBoxCell* box) {
    // The queue therefore relies on an open box carrying the attribute: one without it would be
    // passed over as already closed.
    return !box->testAttribute(Qt::WA_DeleteOnClose);
}

}  // namespace

MessageboxManage* MessageboxManage::instance() {
    static MessageboxManage* queue = new MessageboxManage;
    return queue;
}

MeessageBoxCell* MessageboxManage::build(const QString& title, const QString& text,
                                         MeessageBoxCell::EnterKeyButton enterKey, KV::KVMsgboxType picture) {
    auto* box = new MeessageBoxCell;
    box->setWindowTitle(title);
    box->setText(text);
    box->setEnterKeyButton(enterKey);
    box->setTipsLabelPicture(picture);
    return box;
}

// Queuing can displace the visible box: with a level 5 box up, a new level 2 box sorts ahead and
// is shown, while the other is only hidden and returns once the new one is destroyed.
void MessageboxManage::enqueue(EN_MESSAGEBOX_LEVEL level, MeessageBoxCell* box, QWidget* parent,
                               std::function<void(MessageBoxReply)> reply, QPoint position) {
    ST_MESSAGEBOX_DETAIL entry;
    entry.level = level;
    entry.box = box;
    entry.parent = parent;
    entry.reply = std::move(reply);
    entry.position = position;
    m_list.append(entry);
    qDebug().noquote() << QStringLiteral("messagebox queued, level %1").arg(level);
    showWidget();
}

void MessageboxManage::infomation(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply,
                                  const QString& title, const QString& text,
                                  MeessageBoxCell::EnterKeyButton enterKey, QWidget* parent,
                                  KV::KVMsgboxType picture, QPoint position) {
    MeessageBoxCell* box = build(title, text, enterKey, picture);
    connect(box, &QObject::destroyed, this, &MessageboxManage::onMessageBoxClosed);
    box->setInformationBtn();
    enqueue(level, box, parent, std::move(reply), position);
}

void MessageboxManage::question(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply,
                                const QString& title, const QString& text,
                                MeessageBoxCell::EnterKeyButton enterKey, QWidget* parent,
                                KV::KVMsgboxType picture, QPoint position) {
    MeessageBoxCell* box = build(title, text, enterKey, picture);
    connect(box, &QObject::destroyed, this, &MessageboxManage::onMessageBoxClosed);
    box->setQuestionBtn();
    enqueue(level, box, parent, std::move(reply), position);
}

void MessageboxManage::questionDIY(EN_MESSAGEBOX_LEVEL level, std::function<void(MessageBoxReply)> reply,
                                   const QString& title, const QString& text, const QString& okText,
                                   const QString& cancelText, MeessageBoxCell::EnterKeyButton enterKey,
                                   QWidget* parent, KV::KVMsgboxType picture, QPoint position) {
    MeessageBoxCell* box = build(title, text, enterKey, picture);
    box->setOkText(okText);
    box->setCancelText(cancelText);
    connect(box, &QObject::destroyed, this, &MessageboxManage::onMessageBoxClosed);
    box->setQuestionBtn();
    enqueue(level, box, parent, std::move(reply), position);
}

void MessageboxManage::clearAll() {
    // Iterating over a copy keeps the loop valid even if closing a box changes m_list.
    const QVector<ST_MESSAGEBOX_DETAIL> copy = m_list;
    for (const ST_MESSAGEBOX_DETAIL& entry : copy) entry.box->close();
}

void MessageboxManage::showWidget() {
    // The count includes boxes that are closed but still wait for their deletion.
    if (AppServices* app = AppServices::running()) app->messageBoxCountChange(m_list.size());
    sortList();
    hideAllWidget();
    m_shown.clear();
    // A box queued between an answer and the deletion of the answered box leads here with that old
    // box possibly still first, so it has to be skipped.
    const auto front = std::find_if(m_list.cbegin(), m_list.cend(),
                                    [](const ST_MESSAGEBOX_DETAIL& entry) { return !isClosing(entry.box); });
    if (front == m_list.cend()) return;
    if (!m_watching && qApp) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
    place(*front);
    qDebug() << "messagebox pos:" << front->box->pos();
    front->box->setCallback(front->reply);
    // Qt applies a change of modality only when a window is shown, so this comes while the box is
    // hidden.
    front->box->setModal(true);
    m_shown = front->box;
    Focuser(front->box).show();
}

bool MessageboxManage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::ZOrderChange) return false;
    // The filter sits on the application and sees events of objects that are not widgets, so the
    // type is checked before the cast below.
    if (!m_shown || !m_shown->isVisible() || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    // Leaving out the box itself also stops a loop, since its own raise would otherwise schedule
    // another one.
    if (!window->isWindow() || window == m_shown.data()) return false;
    // Menus and tool tips open over the box on purpose; a later modal window (a blocking box,
    // a chooser run with exec) takes the input from this one and must stay reachable.
    const Qt::WindowType kind = window->windowType();
    if (kind == Qt::Popup || kind == Qt::ToolTip || window->windowModality() != Qt::NonModal) return false;
    raiseShownBoxLater();
    return false;
}

// Several windows coming up before the timer fires share one raise.
void MessageboxManage::raiseShownBoxLater() {
    if (m_raisePending) return;
    m_raisePending = true;
    // Show and ZOrderChange come before the window reaches the screen: raise after it.
    QTimer::singleShot(0, this, [this] {
        m_raisePending = false;
        if (m_shown && m_shown->isVisible()) m_shown->raise();
    });
}

// The box has to have its final size here, because the corner is derived from it. In a parent 800
// wide the centre is 799 / 2 = 399, and a box 300 wide starts at 399 - 150 = 249 in the parent's
// coordinates.
void MessageboxManage::place(const ST_MESSAGEBOX_DETAIL& entry) {
    MeessageBoxCell* box = entry.box;
    const int w = box->width();
    const int h = box->height();
    if (QWidget* parent = entry.parent.data()) {
        const QPoint centre =
            parent->mapToGlobal(QPoint((parent->width() - 1) / 2, (parent->height() - 1) / 2));
        box->move(centre - QPoint(w / 2, h / 2));
    } else if (!entry.position.isNull()) {
        box->move(entry.position - QPoint((w - 1) / 2, (h - 1) / 2));
    } else {
        box->move(msgbox::screenCentred(box->size()));
    }
}

void MessageboxManage::sortList() {
    std::stable_sort(
        m_list.begin(), m_list.end(),
        [](const ST_MESSAGEBOX_DETAIL& a, const ST_MESSAGEBOX_DETAIL& b) { return a.level < b.level; });
}

void MessageboxManage::hideAllWidget() {
    for (const ST_MESSAGEBOX_DETAIL& entry : m_list) entry.box->hide();
}

void MessageboxManage::onMessageBoxClosed(QObject* box) {
    // The box is gone already: its address is compared, never converted. QDialog is its first
    // base, so the QObject the signal names starts where the box did.
    const auto it = std::find_if(m_list.begin(), m_list.end(), [box](const ST_MESSAGEBOX_DETAIL& entry) {
        return static_cast<const void*>(entry.box) == static_cast<const void*>(box);
    });
    // The entry must go before showWidget() runs, which would otherwise call hide() through a
    // pointer to the destroyed box.
    if (it != m_list.end()) m_list.erase(it);
    showWidget();
}
