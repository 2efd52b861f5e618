#include "uikit/FilterListWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QRegExp>
#include <QScrollBar>

#include <algorithm>

#include "uikit/FilterListCell.h"
#include "uikit/chinesetopinyin.h"

namespace {

constexpr int kTipsWidth = 350;

// The pinyin form of a filter value, read as Latin-1 up to its first zero byte.
QString pinyinOf(const QString& value) {
    return QString::fromLatin1(chinesetopinyin::convert(value.toStdWString()).c_str());
}

// What the list keeps of one of its own rows: whether the last filter matched it (the row is
// hidden exactly when not), and the pinyin form of the filter value it was last made for.
struct RowState {
    QPointer<FilterListCell> cell;
    bool matched = true;
    bool hasPinyin = false;
    // Set when the pinyin form differs from the value, so that the value needs a test of its own.
    bool pinyinDiffers = false;
    QString value;
    QString pinyin;

    void update(const QString& newValue) {
        if (hasPinyin && newValue == value) return;
        value = newValue;
        pinyin = pinyinOf(newValue);
        pinyinDiffers = pinyin != newValue;
        hasPinyin = true;
    }
};

// A row added through the list's own operations carries its record, so that a filter over
// many rows reads it with the row instead of looking it up.
constexpr int kCellRowType = QListWidgetItem::UserType + 0x4B56;

class CellRow : public QListWidgetItem {
public:
    CellRow() : QListWidgetItem(nullptr, kCellRowType) {}
    RowState state;
};

// The record of a row, or null for a row the list did not add itself (copies of a row are
// plain items of the default type).
RowState* stateOf(QListWidgetItem* item) {
    return item && item->type() == kCellRowType ? &static_cast<CellRow*>(item)->state : nullptr;
}

// The typed text as the pattern "*text*" (wildcard syntax, case-insensitive), which a row's
// text must match whole. Without wildcard characters that is a case-insensitive search for the
// text, which is what most typing asks and costs far less than the expression.
class RowPattern {
public:
    explicit RowPattern(const QString& text) : text_(text), literal_(!hasWildcard(text)) {
        if (!literal_)
            regExp_ =
                QRegExp(QLatin1Char('*') + text + QLatin1Char('*'), Qt::CaseInsensitive, QRegExp::Wildcard);
    }

    bool matches(const QString& rowText) const {
        return literal_ ? rowText.contains(text_, Qt::CaseInsensitive) : regExp_.exactMatch(rowText);
    }

private:
    // The characters that mean more than themselves in the wildcard syntax.
    static bool hasWildcard(const QString& text) {
        for (const QChar ch : text) {
            if (ch == QLatin1Char('*') || ch == QLatin1Char('?') || ch == QLatin1Char('[') ||
                ch == QLatin1Char(']'))
                return true;
        }
        return false;
    }

    QString text_;
    bool literal_;
    QRegExp regExp_;
};

}  // namespace

class FilterListWidgetPrivate {
public:
    explicit FilterListWidgetPrivate(FilterListWidget* q) : q(q), tips(new QLabel(q)) {
        tips->setObjectName(QStringLiteral("list_label_tips"));
        tips->setFixedWidth(kTipsWidth);
        tips->setAlignment(Qt::AlignCenter);
        tips->hide();
    }

    void showTips(const QString& text) {
        tips->setText(text);
        // Centred as drawn, in the tips' own font, and never past the list's edges: the label
        // spans at most the list, its text centred in it.
        tips->ensurePolished();
        tips->setFixedWidth(std::min(tipsWidth, q->width()));
        const int x = (q->width() - tips->width()) / 2;
        const int y = q->height() / 2 - tips->fontMetrics().height() / 2;
        tips->move(x, y);
        tips->show();
    }

    // Rows leave the list through its own operations and through the model's (takeItem,
    // deleting an item, QListWidget::clear); the cells' entries follow them either way.
    void forgetRows(int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (const RowState* state = stateOf(q->item(row))) cells.remove(state->cell.data());
        }
    }

    FilterListWidget* q;
    QLabel* tips;
    int tipsWidth = kTipsWidth;
    // The cell of each row the list added, for the cell's cellDeleted().
    QHash<FilterListCell*, QListWidgetItem*> cells;
};

FilterListWidget::FilterListWidget(QWidget* parent)
    : QListWidget(parent), d(std::make_shared<FilterListWidgetPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == verticalScrollBar()->maximum()) onScrollToLastItem();
    });
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { d->forgetRows(first, last); });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { d->cells.clear(); });
}

FilterListWidget::~FilterListWidget() {
    // The base class deletes the rows and resets the scroll bar after this part is gone.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

void FilterListWidget::setEmptyTipsWidth(int width) {
    d->tipsWidth = width;
    d->tips->setFixedWidth(width);
}

void FilterListWidget::addCell(FilterListCell* listCell) {
    insertCell(count(), listCell);
}

void FilterListWidget::insertCell(int row, FilterListCell* listCell) {
    if (!listCell) return;
    auto* item = new CellRow;
    item->state.cell = listCell;
    item->setSizeHint(listCell->size());
    insertItem(row, item);
    setItemWidget(item, listCell);
    d->cells.insert(listCell, item);
    // A cell its owner deletes leaves its row without a widget; the row stays as it is. The
    // cells also go while the base class destroys the list, after this part is gone.
    connect(listCell, &QObject::destroyed, this,
            [part = std::weak_ptr<FilterListWidgetPrivate>(d), listCell] {
                if (const auto alive = part.lock()) alive->cells.remove(listCell);
            });
    connect(listCell, &FilterListCell::cellDeleted, this, &FilterListWidget::deleteCell,
            Qt::UniqueConnection);
}

void FilterListWidget::deleteCell() {
    auto* cell = qobject_cast<FilterListCell*>(sender());
    QListWidgetItem* item = d->cells.value(cell);
    if (!item) return;
    // Taking the row out releases its cell widget (deleted later, so the sender outlives
    // this call) and, through the model, its records.
    delete takeItem(row(item));
    checkEmptyTips();
}

void FilterListWidget::filterItem(QString text) {
    const RowPattern pattern(text);
    for (int row = 0; row < count(); ++row) {
        RowState* state = stateOf(item(row));
        if (!state) continue;
        bool matched = true;
        if (!text.isEmpty()) {
            if (!state->cell) continue;
            state->update(state->cell->getFilterValue());
            // A typed Chinese character finds the row through its value.
            matched =
                pattern.matches(state->pinyin) || (state->pinyinDiffers && pattern.matches(state->value));
        }
        if (matched != state->matched) {
            state->matched = matched;
            setRowHidden(row, !matched);
        }
    }
    checkExistTips();
}

void FilterListWidget::checkEmptyTips() {
    if (count() == 0)
        d->showTips(emptyTips());
    else
        hideTips();
}

void FilterListWidget::checkExistTips() {
    if (count() == 0) return;
    for (int row = 0; row < count(); ++row) {
        const RowState* state = stateOf(item(row));
        if (state && state->matched) {
            hideTips();
            return;
        }
    }
    d->showTips(noExistTips());
}

void FilterListWidget::hideTips() {
    d->tips->hide();
}

void FilterListWidget::clear() {
    QListWidget::clear();
}

void FilterListWidget::retranslate() {
    checkEmptyTips();
    checkExistTips();
}

QString FilterListWidget::emptyTips() const {
    return QString();
}

QString FilterListWidget::noExistTips() const {
    return QString();
}

void FilterListWidget::onScrollToLastItem() {}

void FilterListWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QListWidget::changeEvent(event);
}
