#include "ui/common/FilterListWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QRegExp>
#include <QScrollBar>

#include "ui/common/FilterListCell.h"
#include "ui/common/UiCommonShell.h"
#include "ui/common/chinesetopinyin.h"

namespace {

constexpr int kTipsWidth = 350;
// English tips are moved this far left of the centred place.
constexpr int kEnglishTipsShift = 20;

// What the list keeps of one of its own rows: whether the last filter matched it, and the
// pinyin form of the filter value it was last computed for.
struct RowState {
    FilterListCell* cell = nullptr;
    bool matched = true;
    bool hasPinyin = false;
    QString value;
    QString pinyin;
};

// The typed text as the pattern "*text*" (wildcard syntax, case-insensitive), which a row's
// text must match whole.
class RowPattern {
public:
    explicit RowPattern(const QString& text)
        : regExp_(QLatin1Char('*') + text + QLatin1Char('*'), Qt::CaseInsensitive, QRegExp::Wildcard) {}

    bool matches(const QString& rowText) const { return regExp_.exactMatch(rowText); }

private:
    QRegExp regExp_;
};

// The pinyin form of a filter value, read as Latin-1 up to its first zero byte.
QString pinyinOf(const QString& value) {
    return QString::fromLatin1(chinesetopinyin::convert(value.toStdWString()).c_str());
}

}  // namespace

class FilterListWidgetPrivate {
public:
    explicit FilterListWidgetPrivate(FilterListWidget* q) : q(q), tips(new QLabel(q)) {
        tips->setObjectName(QStringLiteral("list_label_tips"));
        tips->setFixedWidth(kTipsWidth);
        tips->hide();
    }

    void showTips(const QString& text) {
        tips->setText(text);
        const QFontMetrics metrics = q->fontMetrics();
        int x = q->width() / 2 - metrics.horizontalAdvance(text) / 2;
        const int y = q->height() / 2 - metrics.height() / 2;
        if (kvuicommon::UiCommonShell::currentLanguage() == kvuicommon::UiCommonShell::English)
            x -= kEnglishTipsShift;
        tips->move(x, y);
        tips->show();
    }

    // Rows leave the list through its own operations and through the model's (takeItem,
    // deleting an item, QListWidget::clear); the records follow them either way.
    void forgetRows(int first, int last) {
        for (int row = first; row <= last; ++row) {
            const auto found = items.find(q->item(row));
            if (found == items.end()) continue;
            cells.remove(found->cell);
            items.erase(found);
        }
    }

    void forgetAll() {
        items.clear();
        cells.clear();
    }

    FilterListWidget* q;
    QLabel* tips;
    QHash<QListWidgetItem*, RowState> items;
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
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { d->forgetAll(); });
}

FilterListWidget::~FilterListWidget() {
    // The base class deletes the rows and resets the scroll bar after this part is gone.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
}

void FilterListWidget::setEmptyTipsWidth(int width) {
    d->tips->setFixedWidth(width);
}

void FilterListWidget::addCell(FilterListCell* listCell) {
    insertCell(count(), listCell);
}

void FilterListWidget::insertCell(int row, FilterListCell* listCell) {
    if (!listCell) return;
    auto* item = new QListWidgetItem;
    item->setSizeHint(listCell->size());
    insertItem(row, item);
    setItemWidget(item, listCell);
    RowState state;
    state.cell = listCell;
    d->items.insert(item, state);
    d->cells.insert(listCell, item);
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
        QListWidgetItem* item = this->item(row);
        const auto found = d->items.find(item);
        if (found == d->items.end()) continue;
        RowState& state = *found;
        bool matched = true;
        if (!text.isEmpty()) {
            auto* cell = qobject_cast<FilterListCell*>(itemWidget(item));
            if (!cell) continue;
            const QString value = cell->getFilterValue();
            if (!state.hasPinyin || value != state.value) {
                state.value = value;
                state.pinyin = pinyinOf(value);
                state.hasPinyin = true;
            }
            // A typed Chinese character finds the row through its value.
            matched = pattern.matches(state.pinyin) || pattern.matches(value);
        }
        state.matched = matched;
        if (item->isHidden() == matched) item->setHidden(!matched);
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
        QListWidgetItem* item = this->item(row);
        if (d->items.contains(item) && !item->isHidden()) {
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
    d->forgetAll();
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
