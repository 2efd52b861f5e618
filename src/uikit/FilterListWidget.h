// The base of the list pages: a list whose rows are FilterListCell widgets, filtered by a
// typed text that matches a row's value or its pinyin form, with a centred tip when the list
// is empty or nothing matches, and a hook for loading more rows when it is scrolled to the
// bottom. Main thread only.
#pragma once

#include <QListWidget>
#include <QString>
#include <memory>

#include "uikit/ITranslator.h"

class FilterListCell;
class FilterListWidgetPrivate;

class FilterListWidget : public QListWidget, public ITranslator {
    Q_OBJECT

public:
    explicit FilterListWidget(QWidget* parent = nullptr);
    ~FilterListWidget() override;

    // Fixed width of the tip label (350 at first).
    void setEmptyTipsWidth(int width);

    // Shows the empty-list tip when the list has no rows, hides the tip otherwise.
    void checkEmptyTips();
    // With rows: hides the tip while a row of the list's own is visible, else shows the
    // no-match tip. Without rows it does nothing.
    void checkExistTips();
    void hideTips();

    // Removes every row (the cells go with them); the tip stays as it is until a check runs.
    void clear();

    // Shows the tips again in the current language.
    void retranslate() override;
    // The tip texts; subclasses give their translated texts.
    virtual QString emptyTips() const;
    virtual QString noExistTips() const;
    // Called when the list has been scrolled to its last row (to load the next page).
    virtual void onScrollToLastItem();

public slots:
    // Shows the rows whose value or pinyin form contains `text` (a case-insensitive wildcard
    // pattern: *, ? and [...] work as such); an empty text shows every row.
    void filterItem(QString text);
    void addCell(FilterListCell* listCell);
    // Inserts the cell's row at `row`; it starts as matched. The tips are not updated.
    void insertCell(int row, FilterListCell* listCell);
    // For a cell's cellDeleted(): takes the sender's row out, then checks the empty tip.
    void deleteCell();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class FilterListWidgetPrivate;
    std::shared_ptr<FilterListWidgetPrivate> d;
};
