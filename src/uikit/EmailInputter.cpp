/*
 * Joins an address field to a floating list of suggestions. Typing reports a tail, which filters
 * the proxy model and shows or hides the list; a click or Return hands the chosen row's text back
 * to the field, and the end of typing clears the tail and hides the list. Key presses, focus loss
 * and clicks on the watched widget arrive through one event filter. The tail and the list's
 * current row are the shared state that decides what the arrow keys and Return do.
 */
#include "uikit/EmailInputter.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "uikit/EMailInputTextEdit.h"
#include "uikit/MailboxFilterProxyModel.h"

namespace {
// The list's height: one row is 27 pixels; more take 22 each plus 22, up to 220.
constexpr int kOneRowHeight = 27;
constexpr int kRowHeight = 22;
constexpr int kMaxListHeight = 220;
}  // namespace

// Holds the widget's state and the list's behaviour. The field, the list and the proxy are created
// in the widget's constructor, so no method here may run before that.
class EmailInputterPrivate {
public:
    explicit EmailInputterPrivate(EmailInputter* q) : q(q) {}

    void onTyping(const QString& tail);
    void showList();
    void hideList();
    bool upDownListView(bool up);
    void watchMoveBy(QWidget* widget);

    EmailInputter* q;
    EMailInputTextEdit* edit = nullptr;
    // The text last reported as being typed; empty once typing has finished, which also turns off
    // the arrow keys.
    QString tail;
    QListView* list = nullptr;
    QStandardItemModel* source = nullptr;
    MailboxFilterProxyModel* proxy = nullptr;
    // Becomes null by itself when the watched widget is deleted, so a later change of widget never
    // touches a dead one.
    QPointer<QWidget> moveBy;
};

void EmailInputterPrivate::onTyping(const QString& typed) {
    tail = typed;
    if (tail.isEmpty()) {
        hideList();
        return;
    }
    // The tail is searched as typed: "+", "." or "(" in an address are characters, not syntax.
    proxy->setFilterText(tail);
    if (proxy->rowCount() > 0) {
        showList();
    } else {
        hideList();
    }
}

void EmailInputterPrivate::showList() {
    const int rows = proxy->rowCount();
    // Three rows give 22 * 3 + 22 = 88 pixels; nine give exactly 220, and from ten on the cap
    // holds.
    const int height = rows == 1 ? kOneRowHeight : std::min(kRowHeight * rows + kRowHeight, kMaxListHeight);
    list->resize(edit->width(), height);
    // The list is a window of its own, so it is placed in screen coordinates, right under the
    // field, and does not follow when the field moves.
    list->move(edit->mapToGlobal(QPoint(0, 0)) + QPoint(0, edit->height()));
    list->show();
}

void EmailInputterPrivate::hideList() {
    list->hide();
    // A hidden list holds no choice, so Return never enters a row the user no longer sees.
    if (list->selectionModel()) list->selectionModel()->clear();
}

bool EmailInputterPrivate::upDownListView(bool up) {
    const int n = proxy->rowCount();
    if (!source || n == 0 || tail.isEmpty()) return false;
    const QModelIndex current = list->currentIndex();
    const int r = current.isValid() ? current.row() : 0;
    // The remainder keeps its sign in C++: with five rows, Down from row 4 gives 5 % 5 = 0, while
    // Up from row 0 gives -1 and needs the correction below to reach 4. With a single row, -1 % 1
    // is already 0.
    int next = (up ? r - 1 : r + 1) % n;
    if (next == -1) next = n - 1;
    const QModelIndex index = proxy->index(next, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    return true;
}

void EmailInputterPrivate::watchMoveBy(QWidget* widget) {
    if (moveBy) moveBy->removeEventFilter(q);
    moveBy = widget;
    if (widget) widget->installEventFilter(q);
}

EmailInputter::EmailInputter(QWidget* parent)
    : QWidget(parent), d(std::make_unique<EmailInputterPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);

    d->edit = new EMailInputTextEdit(this);
    d->edit->setTabChangesFocus(true);
    d->edit->installEventFilter(this);

    d->list = new QListView(this);
    d->list->setObjectName(QStringLiteral("email_listview"));
    d->list->installEventFilter(this);
    d->list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    d->proxy = new MailboxFilterProxyModel(d->list);
    d->proxy->setFilterKeyColumn(0);
    d->proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    d->list->setModel(d->proxy);
    // A click on the list must leave the focus in the field; otherwise the focus-out handling
    // would hide the list and clear its choice before the click arrived.
    d->list->setFocusPolicy(Qt::NoFocus);
    d->list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    d->list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is one line of text; with many suggestions the list need not measure each.
    d->list->setUniformItemSizes(true);
    d->list->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->edit);
    layout->addWidget(d->list);

    connect(d->list, &QListView::clicked, this, [this] {
        d->edit->enterClickFromDDList(d->list->currentIndex().data(Qt::DisplayRole).toString());
    });
    connect(d->edit, &EMailInputTextEdit::startTyping, this,
            [this](const QString& tail) { d->onTyping(tail); });
    connect(d->edit, &EMailInputTextEdit::finishTyping, this, [this] {
        d->tail.clear();
        d->hideList();
    });

    if (parent) d->watchMoveBy(parent);
}

EmailInputter::~EmailInputter() {
    // The field and the list outlive the private part by a little, while QWidget deletes its
    // children; nothing they send may reach it then.
    disconnect(d->edit, nullptr, this, nullptr);
    disconnect(d->list, nullptr, this, nullptr);
}

void EmailInputter::setMoveBy(QWidget* widget) {
    if (widget) d->watchMoveBy(widget);
}

void EmailInputter::setDDListData(QStandardItemModel* model) {
    d->source = model;
    d->proxy->setSourceModel(model);
}

void EmailInputter::setHeightOfDDList(int height) {
    d->list->resize(d->list->width(), height);
}

QString EmailInputter::text() const {
    return d->edit->toPlainText();
}

void EmailInputter::clear() {
    d->edit->clearText();
    d->edit->clearContainer();
}

EMailInputTextEdit* EmailInputter::getEMailInputTextEdit() const {
    return d->edit;
}

void EmailInputter::fillSemicolon() {
    if (text().endsWith(QLatin1Char(';'))) return;
    QKeyEvent semicolon(QEvent::KeyPress, Qt::Key_Semicolon, Qt::NoModifier, QString());
    // Handed straight to the field's key handling, not sent as an event, so it does not pass
    // through the event filter here.
    d->edit->keyPress(&semicolon);
}

bool EmailInputter::isContentValid() const {
    QStringList pieces = text().split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // Blank pieces go, except the first, so that an empty text stays one blank piece.
    for (int i = pieces.size() - 1; i >= 1; --i) {
        if (pieces.at(i).trimmed().isEmpty()) pieces.removeAt(i);
    }
    // A block committed with white space around it stands framed by it in the text.
    const QStringList blocks = d->edit->getFormatedEmails();
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                [&](const QString& p) { return blocks.contains(p.trimmed()); }),
                 pieces.end());
    // With blocks "a" and "b", the text "a;b;" leaves nothing and is valid; "a;b;c" leaves "c" and
    // is not.
    return pieces.isEmpty();
}

QStringList EmailInputter::getEmails() const {
    return d->edit->getFormatedEmails();
}

QStringList EmailInputter::getSimpleEmails() const {
    return d->edit->getSimpleEmails();
}

bool EmailInputter::keyPress(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            // Reported as consumed, so the event filter keeps a space key from reaching the field.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QModelIndex current = d->list->selectionModel()->currentIndex();
            // A current row wins over the typed tail; without one the key goes to the field's own
            // handling.
            if (current.isValid()) {
                d->edit->enterClickFromDDList(current.data(Qt::DisplayRole).toString());
            } else {
                d->edit->keyPress(event);
            }
            return true;
        }
        case Qt::Key_Up:
            return d->upDownListView(true);
        case Qt::Key_Down:
            return d->upDownListView(false);
        default:
            return d->edit->keyPress(event);
    }
}

bool EmailInputter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->edit) {
        if (event->type() == QEvent::FocusOut) {
            fillSemicolon();
            d->hideList();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (keyPress(key)) return true;
            // Up and Down are swallowed even when the list has no row to move to, so the field
            // never sees them as cursor moves.
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) return true;
        }
    } else if (watched == d->moveBy && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Showing the list again recomputes its position, which matters when the watched widget
        // was dragged and the field moved with it.
        if (d->list->isVisible()) d->showList();
        fillSemicolon();
    }
    return QWidget::eventFilter(watched, event);
}
